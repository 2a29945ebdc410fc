// COxaFilter's frame: the filter key, the entry points, the normal chain's order and its dumps,
// the results for the driver and the per-page reset.
#include "virtualscan/filter/OxaFilter.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "virtualscan/filter/FilterSteps.h"
#include "virtualscan/image/DeviceGamma.h"
#include "virtualscan/image/GrayLine.h"
#include "virtualscan/image/ResCon.h"
#include "virtualscan/imagelib/Binalize.h"
#include "virtualscan/imagelib/DetectColorOrGray.h"
#include "virtualscan/imagelib/DetectSize.h"
#include "virtualscan/imagelib/Edge.h"
#include "virtualscan/imagelib/EraseBackPage.h"
#include "virtualscan/imagelib/ReduceMoire.h"
#include "virtualscan/log/COxaLog.h"
#include "virtualscan/settings/RegistryValues.h"

namespace {

// Runs each piece of a page through the derived class's special chain and then through the table
// of steps below, stopping at the first step that returns false. All steps share one raster, so
// each works on what the step before it left. The cancel and debug switches are sampled at a
// page's first piece and remembered per side, so the pieces of a page have to arrive in order. The
// size and colour answers come from per-side detectors and are refused while the side has none.
struct NormalStep {
  // Called through the object, so an override in a derived class runs in place of the base step.
  COxaFilter::Step step;
  const char* label;
  // Has to hold exactly one integer conversion, as Dump passes only the number.
  const char* dump;
};

// The normal chain, in order; each step's dump carries the chain's debug number.
const NormalStep kNormalChain[] = {
    {.step = &COxaFilter::CutOut, .label = "CutOut", .dump = "Packing1Image%03d.bmp"},
    {.step = &COxaFilter::DetectColorOrGray, .label = "DetectColorOrGray", .dump = "DetectColorOrGrayImage%03d.bmp"},
    {.step = &COxaFilter::ResolutionConvert, .label = "ResolutionConvert", .dump = "ResolutionConvertImage%03d.bmp"},
    {.step = &COxaFilter::EraseBackPage, .label = "EraseBackPage", .dump = "EraseBackPageImage%03d.bmp"},
    {.step = &COxaFilter::DropOutColor, .label = "DropOutColor", .dump = "DropOutColorImage%03d.bmp"},
    {.step = &COxaFilter::EmphasisColor, .label = "EmphasisColor", .dump = "EmphasisColorImage%03d.bmp"},
    {.step = &COxaFilter::ColorToGray, .label = "ColorToGray", .dump = "ColorToGrayImage%03d.bmp"},
    {.step = &COxaFilter::DetectSize, .label = "DetectSize", .dump = "DetectSizeImage%03d.bmp"},
    {.step = &COxaFilter::GRC, .label = "GRC", .dump = "GRCImage%03d.bmp"},
    {.step = &COxaFilter::Edge, .label = "Edge", .dump = "EdgeImage%03d.bmp"},
    {.step = &COxaFilter::GrayToBinary, .label = "GrayToBinary", .dump = "GrayToBinaryImage%03d.bmp"},
    {.step = &COxaFilter::InvertBinary, .label = "End", .dump = "EndImage%03d.bmp"},
};

}  // namespace

// The setting is kept as a plain pointer and not owned, so it has to outlive the filter.
COxaFilter::COxaFilter(COxaSetting* setting) : m_Setting(setting) {
  m_FilterKey.Open(VsRegistryKeyPath(VsRegistryKey::Filter, OwnModuleTitle()));
}

// Defined here because the header only forward-declares the classes behind its unique_ptr members.
// Destroying them needs the full types from the includes above.
COxaFilter::~COxaFilter() = default;

uint32_t COxaFilter::FilterValue(const char* name) const {
  return ReadVsRegistryValue(m_FilterKey, VsRegistryKey::Filter, name);
}

// Only a first or complete piece reads the key; other pieces get the stored answer. A step that
// does not ask on the first piece would later get the answer of an earlier page, so it has to ask
// there too.
bool COxaFilter::IsCancelled(CancelSwitch which, VSImageStatus status, VSSide side) {
  // In CancelSwitch's order.
  static constexpr const char* kNames[] = {"CancelCutOff", "CancelColorGap", "CancelSRGB", "CancelGamma",
                                           "CancelEdge"};
  // Catches a missing or extra name, but not two names in the wrong order.
  static_assert(std::size(kNames) == static_cast<size_t>(CancelSwitch::Count));
  const size_t index = static_cast<size_t>(which);
  // A registry read costs more than most steps' work on a piece.
  bool& cancelled = m_Cancelled[side & 1][index];
  if (status == FIRST_IMAGE || status == COMPLETE_IMAGE) cancelled = FilterValue(kNames[index]) != 0;
  return cancelled;
}

uint32_t COxaFilter::DebugValue(DebugSwitch which, VSImageStatus status, VSSide side) {
  // In DebugSwitch's order.
  static constexpr const char* kNames[] = {"DebugFilteringImage", "DebugFilteringImageLight", "RawImage"};
  static_assert(std::size(kNames) == static_cast<size_t>(DebugSwitch::Count));
  const size_t index = static_cast<size_t>(which);
  bool& debugging = m_Debugging[side & 1][index];
  const bool pageStart = status == FIRST_IMAGE || status == COMPLETE_IMAGE;
  // When the value was 0 at the page's start, later pieces get 0 without a registry read.
  if (!pageStart && !debugging) return 0;
  const uint32_t value = FilterValue(kNames[index]);
  // Only the page's start changes the flag. A value that goes from 5 to 6 mid-page is returned as
  // 6, because the flag stays set and the key is read again.
  if (pageStart) debugging = value != 0;
  return value;
}

void COxaFilter::SetFilterValue(const char* name, uint32_t value) { m_FilterKey.SetDWord(name, value); }

// Number 7 turns "EdgeImage%03d.bmp" into "EdgeImage007.bmp".
void COxaFilter::Dump(COxaImageRaster& image, const char* pattern, uint32_t number) {
  if (number == 0) return;
  char name[96];
  std::snprintf(name, sizeof name, pattern, number);
  COxaImageRaster::WriteBitmap(name, image);
}

bool COxaFilter::Filter(COxaImageRaster& image, VSImageStatus status, VSSide side) {
  return GuardedStep([&] {
    Log().WriteLine("COxaFilter::Filter start");
    if (!SpecialFilter(image, status, side)) return false;
    RawImageDump(image, status, side);
    if (!NormalFilter(image, status, side)) return false;
    // Added only after both chains succeed, with the height that is left: a piece of 100 lines cut
    // down to 60 counts as 60.
    m_FilteredLines[side & 1] += image.Info().Height;
    Log().WriteLine("COxaFilter::Filter end");
    return true;
  });
}

// The normal chain is not entered when the special one fails. This path takes no raw dump and does
// not add to the line counts.
bool COxaFilter::Filter(COxaImageRaster& front, COxaImageRaster& back, VSImageStatus status) {
  return GuardedStep([&] {
    Log().WriteLine("COxaFilter::Filter(2) start");
    if (!SpecialFilter(front, back, status) || !NormalFilter(front, back, status)) return false;
    Log().WriteLine("COxaFilter::Filter(2) end");
    return true;
  });
}

// Collects the side's pieces as they stand between the special and the normal chain, and writes
// them as one bitmap at the last piece.
void COxaFilter::RawImageDump(COxaImageRaster& image, VSImageStatus status, VSSide side) {
  const uint32_t n = DebugValue(DebugSwitch::RawImage, status, side);
  if (n == 0) return;
  COxaImageRaster& raw = m_RawImage[side & 1];
  if (status == FIRST_IMAGE) raw.SetSize(0);
  if (image.GetSize() != 0) {
    // PutContent is handed a copy, since the normal chain goes on working with the image itself.
    COxaImageRaster copy(image);
    raw.PutContent(copy);
  }
  if (status != LAST_IMAGE) return;
  char name[64];
  std::snprintf(name, sizeof name, "rawImage%s[%02d].bmp", SideText(side), static_cast<int>(n));
  if (raw.GetSize() != 0) COxaImageRaster::WriteBitmap(name, raw);
  raw.SetSize(0);
  // Moves the number on so that the next dump does not overwrite this one: after
  // "rawImageFront[03].bmp" the key holds 4.
  SetFilterValue("RawImage", n + 1);
}

// Leaves both rasters untouched and reports success; a class that needs the steps on this path has
// to override it.
bool COxaFilter::NormalFilter(COxaImageRaster&, COxaImageRaster&, VSImageStatus) { return true; }

bool COxaFilter::NormalFilter(COxaImageRaster& image, VSImageStatus status, VSSide side) {
  return raw_NormalFilter(image, status, SCANNER, DRIVER, side);
}

bool COxaFilter::raw_NormalFilter(COxaImageRaster& image, VSImageStatus status, VSDirection source,
                                  VSDirection destination, VSSide side) {
  Log().WriteLine("COxaFilter::raw_NormalFilter start");
  // The light value dumps just the two ends of the chain, while the other one dumps after each
  // step.
  const uint32_t light = DebugValue(DebugSwitch::FilteringImageLight, status, side);
  // The chain never changes the dump number, so one read serves all its steps.
  const uint32_t number = DebugValue(DebugSwitch::FilteringImage, status, side);
  Dump(image, "NormalFilterStartImage%03d.bmp", light);
  for (const NormalStep& row : kNormalChain) {
    // A failing step ends the chain before its own log line and dump, so the last dump shows the
    // input of the step that failed.
    if (!(this->*row.step)(image, status, source, destination, side)) return false;
    const VSImageInfo& info = image.Info();
    Log().Write("raw_NormalFilter[%s]%sImage width=%d,length=%d", row.label, SideText(side),
                static_cast<int>(info.Width), static_cast<int>(info.Height));
    Dump(image, row.dump, number);
  }
  Dump(image, "NormalFilterEndImage%03d.bmp", light);
  Log().WriteLine("COxaFilter::raw_NormalFilter end");
  return true;
}

bool COxaFilter::ArrayCollect(COxaImageRaster&) { return true; }

// Splits byte by byte: 10 20 11 21 leaves 10 11 in image and puts 20 21 into back. With an odd
// size the last byte belongs to neither side.
bool COxaFilter::Separate(COxaImageRaster& image, COxaImageRaster& back) {
  Log().WriteLine("COxaFilter::Separate Start");
  const uint32_t size = image.GetSize();
  uint8_t* bytes = size ? image.GetBuffer() : nullptr;
  if (size && !bytes) return false;
  if (!back.SetSize(size / 2)) return false;
  VSImageInfo info = image.Info();
  info.Sync /= 2;
  // The header is copied from the front, so its image pointer and size must not be carried over to
  // back.
  info.Image = nullptr;
  info.Size = size / 2;
  back.MutableInfo() = info;
  uint8_t* out = back.GetBuffer();
  for (uint32_t i = 0; i < size / 2; ++i) {
    out[i] = bytes[2 * i + 1];
    // Packing in place works because the write index i never passes the read index 2i, and the odd
    // byte has been copied out just before.
    bytes[i] = bytes[2 * i];
  }
  image.MutableInfo().Sync = info.Sync;
  image.AllocateImage();
  Log().WriteLine("COxaFilter::Separate End");
  return true;
}

// Drops only the resolution converters; the other per-side objects and the remembered switches
// stay.
void COxaFilter::ResetBatch() {
  for (auto& converter : m_ResCon) converter.reset();
}

void COxaFilter::SetPaperSizeResult(uint32_t, uint32_t, int32_t, uint32_t) {
  Log().WriteLine("SetPaperSizeResult is not implement");
}

void COxaFilter::SetMarginResult(int32_t, int32_t, int32_t, int32_t, uint32_t) {
  Log().WriteLine("SetMarginResult is not implement.");
}

// The detector reports unsigned values, so they pass through locals. On failure the caller's
// variables keep their old values.
bool COxaFilter::GetAutoSizeResult(int32_t& x, int32_t& y, int32_t& width, int32_t& length, uint32_t side) {
  if (side > 1 || !m_DetectSize[side]) return false;
  uint32_t ux = 0, uy = 0, uw = 0, ul = 0;
  if (!m_DetectSize[side]->GetAutoSizeResult(ux, uy, uw, ul, m_Setting->GetMUD())) return false;
  x = static_cast<int32_t>(ux);
  y = static_cast<int32_t>(uy);
  width = static_cast<int32_t>(uw);
  length = static_cast<int32_t>(ul);
  return true;
}

bool COxaFilter::GetDetectColorOrGrayResult(uint32_t& result, uint32_t& colorLines, uint32_t side) {
  // Cleared before the check, so a refused call still leaves zeros, unlike GetAutoSizeResult.
  result = 0;
  colorLines = 0;
  if (side > 1 || !m_DetectColorOrGray[side]) return false;
  result = static_cast<uint32_t>(m_DetectColorOrGray[side]->Record().Result);
  colorLines = m_DetectColorOrGray[side]->ColorLines();
  Log().Write("COxaDetectColorOrGray::GetDetectColorOrGrayResult(%d, %d)", static_cast<int>(result),
              static_cast<int>(colorLines));
  Log().Write("COxaFilter::GetDetectColorOrGrayResult(%d, %d)", static_cast<int>(result),
              static_cast<int>(colorLines));
  // Both values have to be read before this. A second call returns false until the side has a new
  // detector.
  m_DetectColorOrGray[side].reset();
  return true;
}

// Returns true without filling in the points, so a caller has to initialise them itself.
bool COxaFilter::GetDetectSlantResult(RorUzPoint&, RorUzPoint&, RorUzPoint&, RorUzPoint&, RorUzPoint&, uint32_t) {
  return true;
}

// The leading :: picks the free function; without it the method would call itself without end.
uint8_t COxaFilter::BrightnessToSliceLevel(uint8_t brightness) { return ::BrightnessToSliceLevel(brightness); }

uint32_t COxaFilter::GetDetectSizeParameter(uint32_t) { return 0; }

// Without a detector the levels are dropped silently, so the call has to fall between the
// detector's creation and the fetching of its result.
void COxaFilter::SetDetectColorOrGrayThreshold(uint32_t side, uint32_t level1, uint32_t level2) {
  if (side > 1 || !m_DetectColorOrGray[side]) return;
  m_DetectColorOrGray[side]->SetThresholdLevels(level1, level2);
}

bool COxaFilter::BuildDetectColorOrGrayThreshold(uint32_t side, COxaDetectColorOrGrayThresholdBuilder& builder) {
  if (side > 1 || !m_DetectColorOrGray[side]) return false;
  // The builder works directly on the detector's own table, and the detector is switched to that
  // table only when the build succeeds.
  if (!builder.Build(m_DetectColorOrGray[side]->ThresholdTable(), 256)) return false;
  m_DetectColorOrGray[side]->UseThresholdTable();
  return true;
}
