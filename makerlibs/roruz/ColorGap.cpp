/*
 * Runs the colour gap correction over a page that arrives in pieces. A session keeps the line
 * window between calls, so that a line at the end of one piece can still be corrected with the
 * first line of the next. Each call checks its sizes, feeds its lines through the window to the
 * kernel, and on the last call flushes and closes the run.
 */
#include "makerlibs/roruz/ColorGap.h"

#include <memory>

#include "makerlibs/roruz/ColorGapKernel.h"

#include "makerlibs/roruz/Failure.h"
#include "makerlibs/roruz/Handles.h"
#include "makerlibs/roruz/ImageRows.h"
#include "makerlibs/roruz/LineWindow.h"

namespace roruz {

namespace {

class ColorGapRun : public Session {
 public:
  explicit ColorGapRun(uint32_t width) : width(width), window(width * 3, 1) {}
  uint32_t width;
  LineWindow window;
};

}  // namespace

void CorrectColorGap(RorUzImageInfo* dst, const RorUzImageInfo* src, RorUzColorGapRecord& record) {
  const ImageRows in(src, RowFormat::Rgb8);
  const ImageRows out(dst, RowFormat::Rgb8);
  const bool last = record.LastCall != 0;
  // A new run is opened only once the call is known to be good.
  std::unique_ptr<ColorGapRun> opening;
  if (record.Handle == 0) {
    if (in.Height() == 0) {
      // A run without a line: nothing to open, nothing to give back.
      dst->Height = 0;
      record.HeldLines = 0;
      return;
    }
    opening = std::make_unique<ColorGapRun>(in.Width());
  }
  ColorGapRun& run = opening ? *opening : SessionOf<ColorGapRun>(record.Handle);
  if (in.Height() != 0 && in.Width() != run.width) Fail(kRorUzBadImage);
  // The output is counted before any line is fed or a new handle given out, so a destination that
  // is too small is refused first.
  const uint64_t lines = last ? run.window.OutOfFlush(in.Height()) : run.window.OutOfFeed(in.Height());
  if (lines > out.Height() || (lines != 0 && out.Width() != run.width)) Fail(kRorUzBadImage);
  // Only the pointer moves; the object stays where it is, so run still refers to it.
  if (opening) record.Handle = OpenSession(std::move(opening));
  uint32_t written = 0;
  const auto emit = [&](const uint8_t* const* rows, uint8_t* keep) {
    CorrectColorGapLine(rows, out.Row(written++), run.width, keep);
  };
  if (in.Height() != 0) run.window.FeedThrough(in.Row(0), in.Stride(), in.Height(), emit);
  if (last) run.window.Flush(emit);
  dst->Height = written;
  record.HeldLines = run.window.Held();
  // This comes last because closing the session ends the life of run.
  if (last) ReleaseColorGap(record);
}

void ReleaseColorGap(RorUzColorGapRecord& record) {
  if (record.Handle != 0 && !CloseSession(record.Handle)) Fail(kRorUzBadHandle);
  record.Handle = 0;
  record.HeldLines = 0;
}

}  // namespace roruz
