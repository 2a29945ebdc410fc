#include "makerlibs/roruz/Edge.h"

#include <algorithm>
#include <optional>

#include "makerlibs/roruz/Failure.h"
#include "makerlibs/roruz/Handles.h"
#include "makerlibs/roruz/ImageRows.h"
#include "makerlibs/roruz/LineWindow.h"

namespace roruz {

namespace {

class EdgeRun : public Session {
 public:
  bool started = false;
  uint32_t width = 0, spp = 0;
  int32_t strength = 0;
  std::optional<LineWindow> window;
};

int32_t StrengthOf(const RorUzEdgeRecord& record) {
  uint32_t intensity = record.Intensity;
  if (intensity >= kEdgeColorBias) intensity -= kEdgeColorBias;
  return static_cast<int32_t>(std::min<uint32_t>(intensity, 255));
}

void SharpenLine(const uint8_t* const* rows, uint8_t* out, uint32_t width, uint32_t spp, int32_t strength) {
  const uint8_t *above = rows[0], *line = rows[1], *below = rows[2];
  const uint32_t n = width * spp;
  for (uint32_t i = 0; i < n; ++i) {
    const int32_t left = line[i >= spp ? i - spp : i];
    const int32_t right = line[i + spp < n ? i + spp : i];
    const int32_t c = line[i];
    const int32_t detail = 4 * c - left - right - above[i] - below[i];
    const int32_t v = c + (strength * detail + (detail >= 0 ? 128 : -128)) / 256;
    out[i] = static_cast<uint8_t>(std::clamp(v, 0, 255));
  }
}

}  // namespace

void CreateEdgeRun(RorUzEdgeRecord& record) {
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
  const uint64_t lines = !run.window ? 0 : last ? run.window->OutOfFlush(in.Height()) : run.window->OutOfFeed(in.Height());
  if (lines > out.Height() || (lines != 0 && (out.Width() != run.width || out.Spp() != run.spp))) {
    Fail(kRorUzBadImage);
  }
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
  if (record.Handle != 0 && !CloseSession(record.Handle)) Fail(kRorUzBadHandle);
  record.Handle = 0;
}

}  // namespace roruz
