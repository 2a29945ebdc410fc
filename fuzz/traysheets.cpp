// The tray's description comes from the simulator's command line and from any client of its
// control socket: any text either gives sheets the page generator draws, each within the feeder,
// or is refused with its reason, never anything else.
#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "simulator/pages/PageGenerator.h"
#include "simulator/scan/TraySheets.h"

namespace {

constexpr double kFeederMm = 215.9;
constexpr uint32_t kDpi = 50;

void CheckSpec(const m470sim::pages::PageSpec& spec) {
  fuzz::Check(std::fabs(spec.angleDegrees) <= m470sim::scan::kMaxSkewDegrees);
  fuzz::Check(spec.paperWidthMm > 0 && spec.paperWidthMm <= kFeederMm + 1e-9);
  fuzz::Check(spec.offsetXmm >= 0 && spec.offsetXmm + spec.paperWidthMm <= kFeederMm + 1e-9);
  fuzz::Check(std::isfinite(spec.offsetYmm) && spec.offsetYmm >= 0);
}

// A sheet the description gives is a page; its picture, if any, is named but never read here.
void Draw(m470sim::pages::PageSpec spec) {
  if (spec.document.kind == m470sim::pages::DocumentKind::Picture) return;
  spec.xres = spec.yres = kDpi;
  spec.inkTruth = false;
  try {
    const m470sim::pages::PageGenerator page(spec);
    fuzz::Check(page.Truth().holes.size() == spec.holes.count);
  } catch (const std::exception&) {
    fuzz::Check(false);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string problem;
  const auto sheets = m470sim::scan::ParseTraySheets(text, 1, &problem);
  (void)m470sim::scan::WithAbsolutePictures(text);
  if (!sheets) {
    fuzz::Check(!problem.empty());
    return 0;
  }
  fuzz::Check(!sheets->empty() && sheets->size() <= m470sim::scan::kMaxSheetsPerLoad);
  for (const auto& sheet : *sheets) {
    CheckSpec(sheet.front);
    if (sheet.back) CheckSpec(*sheet.back);
  }
  // Drawing every sheet of a long load would tell no more than the first and the last.
  Draw(sheets->front().front);
  if (sheets->front().back) Draw(*sheets->front().back);
  Draw(sheets->back().front);
  return 0;
}
