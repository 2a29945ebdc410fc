/*
 * Sharpens a page that may arrive in pieces, with a session behind the record's handle carrying
 * the state between calls. Start and Whole open a run unless a fresh one is waiting; Continue and
 * Finish need a handle. Strength is fixed by the run's first call, width and samples per pixel by
 * its first piece with lines. Finish and Whole also flush the window and close the session.
 */
#include "makerlibs/roruz/Edge.h"

#include <algorithm>
#include <optional>

#include "makerlibs/roruz/Failure.h"
#include "makerlibs/roruz/Handles.h"
#include "makerlibs/roruz/ImageRows.h"
#include "makerlibs/roruz/LineWindow.h"
#include "makerlibs/roruz/SharpenKernel.h"

namespace roruz {

namespace {

class EdgeRun : public Session {
 public:
  bool started = false;
  uint32_t width = 0, spp = 0;
  int32_t strength = 0;
  // Empty until a piece with lines arrives, because the line size is not known earlier.
  std::optional<LineWindow> window;
};

int32_t StrengthOf(const RorUzEdgeRecord& record) {
  uint32_t intensity = record.Intensity;
  // An Intensity equal to the bias gives strength 0.
  if (intensity >= kEdgeColorBias) intensity -= kEdgeColorBias;
  return static_cast<int32_t>(std::min<uint32_t>(intensity, 255));
}

}  // namespace

void CreateEdgeRun(RorUzEdgeRecord& record) {
  // The old session must be closed before its handle is overwritten, or nothing could reach it
  // again.
  if (record.Handle != 0) ReleaseEdgeRun(record);
  record.Handle = OpenSession(std::make_unique<EdgeRun>());
}

void EmphasizeEdges(EdgeCall call, RorUzImageInfo* dst, const RorUzImageInfo* src, RorUzEdgeRecord& record) {
  const ImageRows in(src, RowFormat::Any8);
  const ImageRows out(dst, RowFormat::Any8);
  if (call == EdgeCall::Start || call == EdgeCall::Whole) {
    // A handle made for this page by CreateEdgeFuncHandle is taken as it is; any other is a run
    // of an earlier page that never finished.
    if (record.Handle != 0 && SessionOf<EdgeRun>(record.Handle).started) ReleaseEdgeRun(record);
    if (record.Handle == 0) CreateEdgeRun(record);
  } else if (record.Handle == 0) {
    Fail(kRorUzBadPhase);
  }
  EdgeRun& run = SessionOf<EdgeRun>(record.Handle);
  if (!run.started) {
    run.started = true;
    run.strength = StrengthOf(record);
  }
  if (in.Height() != 0) {
    if (!run.window) {
      run.width = in.Width();
      run.spp = in.Spp();
      run.window.emplace(in.LineBytes(), 1);
    } else if (in.Width() != run.width || in.Spp() != run.spp) {
      Fail(kRorUzBadImage);
    }
  }
  const bool last = call == EdgeCall::Finish || call == EdgeCall::Whole;
  // The output lines are counted before the window is fed, so a destination too small is refused
  // before any line is written.
  const uint64_t lines = !run.window ? 0 : last ? run.window->OutOfFlush(in.Height()) : run.window->OutOfFeed(in.Height());
  if (lines > out.Height() || (lines != 0 && (out.Width() != run.width || out.Spp() != run.spp))) {
    Fail(kRorUzBadImage);
  }
  // Shared by Feed and Flush, so the flushed line lands right after the fed ones.
  uint32_t written = 0;
  const auto emit = [&](const uint8_t* const* rows) {
    SharpenLine(rows, out.Row(written++), run.width, run.spp, run.strength);
  };
  if (in.Height() != 0) run.window->Feed(in.Row(0), in.Stride(), in.Height(), emit);
  if (last && run.window) run.window->Flush(emit);
  dst->Height = written;
  if (last) ReleaseEdgeRun(record);
}

void ReleaseEdgeRun(RorUzEdgeRecord& record) {
  // A zero handle is accepted, so releasing twice does nothing the second time.
  if (record.Handle != 0 && !CloseSession(record.Handle)) Fail(kRorUzBadHandle);
  record.Handle = 0;
}

}  // namespace roruz
