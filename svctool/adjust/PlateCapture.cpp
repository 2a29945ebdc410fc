// The plate adjustment's captures with the feeder: the plate fed, idle captures, black and near
// white per mode, the plate ejected, far white per mode; then the entries at both resolutions.

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <iterator>
#include <string>

#include "platform/folders/Folders.h"
#include "platform/time/Clock.h"
#include "platform/time/WallSeconds.h"
#include "platform/ui/MessageBox.h"
#include "svctool/adjust/AdjustSupport.h"
#include "svctool/adjust/LightRecord.h"
#include "svctool/adjust/PlateAdjustment.h"
#include "svctool/common/AppProfile.h"
#include "svctool/common/ToolLog.h"
#include "svctool/scanner/Scanner.h"

namespace brisko::adjust {

namespace {

// The highest raw near level still accepted: 3799 passes, 3800 is an error.
constexpr uint32_t kNearSaturation = 3799;
constexpr int kNearCaptures = 2;
constexpr int kFarCaptures = 10;
constexpr int kErrorNoPlateListEntry = 8;
constexpr uint16_t kPlateResolutions[] = {300, 600};
constexpr uint16_t kCaptureResolution = 300;
constexpr int32_t kPlateCompositionGray = 2;
constexpr int32_t kPlateCompositionColour = 5;

struct PlateMode {
  const char* name;
  uint16_t samplesPerPixel;
  uint8_t dropout;
  uint8_t emphasis;
};
// The position in this table is the index m that ties together the light record, black, near and
// far sums of a mode. The first mode also serves the idle captures.
constexpr PlateMode kFeedModes[] = {
    {"Gray", 1, 0, 0},
    {"Color", 3, 0, 0},
    {"GrayRedEmpha", 1, 0, 1},
};
constexpr size_t kModeCount = std::size(kFeedModes);
// The prompt form's modes; its logs call the gray ones "BW".
constexpr PlateMode kPromptModes[] = {
    {"BW", 1, 0, 0},
    {"Color", 3, 0, 0},
    {"BW", 1, 0, 1},
};
constexpr const char* kInsertPlate = "白板を入れて";
constexpr const char* kClearPath = "搬送路をクリアにして";

int32_t PlateProfile(const char* key, int32_t def) { return GetToolProfile().GetProfileInt(kPlateProfileSection, key, def); }

// Gives both sides the same dropout and emphasis. It runs before captures and also before
// GetMaxWidth is asked for a mode's width.
void SetPlateMode(CScanner& s, const PlateMode& mode, uint16_t resolution) {
  s.SetResolution(resolution, resolution);
  s.samplesPerPixel = mode.samplesPerPixel;
  s.composition = mode.samplesPerPixel == 3 ? kPlateCompositionColour : kPlateCompositionGray;
  s.dropoutFront = s.dropoutBack = mode.dropout;
  s.emphasisFront = s.emphasisBack = mode.emphasis;
  s.bitsPerSample = 8;
}

// The format must fit the call: folder, mode and dpi, plus a fourth number only when `number` is 0
// or more. The folder text ends in a separator, so the formats join the name straight onto it.
void SavePlateLog(bool logging, const CSumBuf& sums, const char* format, const char* mode, int dpi, int number = -1) {
  if (!logging) return;
  const std::string folder = (platform::folders::TempDir() / "").string();
  char name[512];
  if (number < 0) std::snprintf(name, sizeof name, format, folder.c_str(), mode, dpi);
  else std::snprintf(name, sizeof name, format, folder.c_str(), mode, dpi, number);
  sums.SaveText(name);
}

// Per plane the front and the back half, each stretched or shrunk to the width (0: as captured), the
// back reversed.
void PlateEntryData(const CSumBuf& sums, uint16_t spp, size_t width, CSumBuf& out) {
  // Works on halves because each plane holds the front columns and then the back ones. For three
  // planes the result is front 0, back 0, front 1, back 1, front 2, back 2, which at a width of w
  // makes 6w elements.
  CSumBuf planes[3];
  const int count = spp == 3 ? 3 : 1;
  if (count == 3) sums.SplitPlanar3(planes[0], planes[1], planes[2]);
  else planes[0] = sums;
  // The callers reuse `out` from entry to entry, so it must be emptied before the halves are
  // joined to it.
  out.SetSize(0);
  for (int p = 0; p < count; ++p) {
    CSumBuf front, back;
    planes[p].SplitPlanar2(front, back);
    if (width != 0) {
      // Each half is resized on its own, so columns at the seam are not averaged across the two
      // sides.
      front.Resize(width, CSumBuf::kShrinkAverage);
      back.Resize(width, CSumBuf::kShrinkAverage);
    }
    back.Reverse();
    out.Join(out, front);
    out.Join(out, back);
  }
}

// `retries` counts the attempts after the first: 3 allows four feeds, and 0 or less allows one.
// Only a CCmdError is retried; other exceptions pass straight on.
void FeedPlate(CScanner& scanner, int32_t retries) {
  for (;;) {
    try {
      scanner.FeedPaper();
      return;
    } catch (const CCmdError&) {
      if (--retries < 0) throw CCmdError("No paper");
    }
  }
}

// Measures near and far under the same light: each mode's lamp is adjusted once with the plate in
// the path, and its record is put back after the plate has left. The black taken during the near
// pass serves both. Failures leave as exceptions, which CapturePlateByFeed handles.
int CapturePlate(CScanner& s, PlateLamp& lamp, CLCAInfoHeaderList& nearList, CLCAInfoHeaderList& farList) {
  s.duplex = 1;
  const bool logging = PlateProfile("DokotaiWriteLog", 0) != 0;
  const int32_t retries = PlateProfile("DokotaiRetryFeed", 3);
  const int32_t idle = PlateProfile("KarayomiScan", 4);
  FeedPlate(s, retries);

  CSumBuf scratch;
  // These captures are thrown away; a profile value of 0 or less skips them.
  for (int32_t i = 0; i < idle; ++i) {
    SetPlateMode(s, kFeedModes[0], kCaptureResolution);
    s.sideCode = kSideWhite;
    s.ScanForAdjust(scratch);
  }

  LightRecordBytes lights[kModeCount];
  CSumBuf black[kModeCount], near[kModeCount], far[kModeCount];
  CSumBuf capture;
  for (size_t m = 0; m < kModeCount; ++m) {
    const PlateMode& mode = kFeedModes[m];
    SetPlateMode(s, mode, kCaptureResolution);
    lights[m] = lamp.Adjust(s);
    s.sideCode = kSideDark;
    s.ScanPlainToSumBuf(black[m]);
    s.ScanPlainToSumBuf(black[m]);
    // Each round takes one capture into `scratch`, which is not used, and then the one that
    // counts.
    for (int i = 0; i < kNearCaptures; ++i) {
      s.sideCode = kSideWhite;
      s.ScanPlainToSumBuf(scratch);
      s.ScanForAdjust(capture);
      // Tested on every single capture before black is subtracted, since averaging or subtraction
      // could bring a saturated column back under the limit.
      if (capture.GetMax() > kNearSaturation) {
        throw CCmdError("Saturation error: the white plate reads above " + std::to_string(kNearSaturation) + ".");
      }
      near[m].Add(capture);
      SavePlateLog(logging, capture, "%sShadNear_%s_%ddpi_%d.log", mode.name, s.xResolution, i);
    }
    // The sum of two captures has to be brought back to the scale of one before a black from a
    // single capture is subtracted.
    near[m].Normalize();
    near[m].SubtractFloor(black[m], 0);
    SavePlateLog(logging, near[m], "%sShadNear_%s_%ddpi.log", mode.name, s.xResolution);
  }

  // Has to stand between the two loops: the far levels are those of the empty path.
  s.PaperOut();

  for (size_t m = 0; m < kModeCount; ++m) {
    const PlateMode& mode = kFeedModes[m];
    SetPlateMode(s, mode, kCaptureResolution);
    // The stored record is applied instead of adjusting again, because a new adjustment would
    // change the light and near and far could no longer be compared.
    lamp.Apply(s, lights[m]);
    for (int i = 0; i < kFarCaptures; ++i) {
      s.sideCode = kSideWhite;
      s.ScanPlainToSumBuf(scratch);
      s.ScanPlainToSumBuf(capture);
      far[m].Add(capture);
      SavePlateLog(logging, capture, "%sShadFar_%s_%ddpi_%d.log", mode.name, s.xResolution, i);
    }
    far[m].Normalize();
    far[m].SubtractFloor(black[m], 0);
    SavePlateLog(logging, far[m], "%sShadFar_%s_%ddpi.log", mode.name, s.xResolution);
  }

  int entries = 0;
  CSumBuf data;
  // Nothing is captured here. Both resolutions are made from the 300 dpi sums, and the mode is set
  // only so that GetMaxWidth answers for resolution r.
  for (const uint16_t r : kPlateResolutions) {
    for (size_t m = 0; m < kModeCount; ++m) {
      const PlateMode& mode = kFeedModes[m];
      SetPlateMode(s, mode, r);
      // A negative width becomes 0 before the unsigned conversion; PlateEntryData then keeps the
      // captured width.
      const uint32_t width = static_cast<uint32_t>(std::max(0, s.GetMaxWidth()));
      tagLCAINFOHEADER header;
      header.wSpp = mode.samplesPerPixel;
      header.maxWidth = width;
      header.resolution = r;
      header.dDropout = mode.dropout;
      header.dEmphasis = mode.emphasis;
      PlateEntryData(near[m], mode.samplesPerPixel, width, data);
      // Add gives 0 when memory runs out, which becomes an error here so that the near and far
      // lists do not drift apart unnoticed.
      if (!nearList.Add(header, data, lights[m])) throw CCmdError(kErrorNoPlateListEntry);
      PlateEntryData(far[m], mode.samplesPerPixel, width, data);
      if (!farList.Add(header, data, lights[m])) throw CCmdError(kErrorNoPlateListEntry);
      // One near and one far entry per round: 2 resolutions x 3 modes x 2 = 12.
      entries += 2;
    }
  }
  return entries;
}

// Unlike the feeder's way, this captures at each resolution itself and takes a fresh black in both
// passes. The near pass must come first, because the far pass reads its light records from
// nearList. That list must be empty on entry, since the records are looked up from index 0.
int CapturePlateWithPrompts(CScanner& s, PlateLamp& lamp, CLCAInfoHeaderList& nearList, CLCAInfoHeaderList& farList) {
  s.duplex = 1;
  const std::string folder = (platform::folders::TempDir() / "").string();
  int entries = 0;
  CSumBuf white, black, data;
  for (const bool nearPass : {true, false}) {
    platform::ui::MessageBoxA(nullptr, nearPass ? kInsertPlate : kClearPath, "", platform::ui::MB_OK);
    CLCAInfoHeaderList& list = nearPass ? nearList : farList;
    // Counts resolutions and modes in the same order in both passes, so index 4 is the colour mode
    // at 600 dpi in either list.
    size_t number = 0;
    for (const uint16_t r : kPlateResolutions) {
      for (const PlateMode& mode : kPromptModes) {
        SetPlateMode(s, mode, r);
        LightRecordBytes light{};
        if (nearPass) {
          light = lamp.Adjust(s);
        } else {
          light = nearList.GetLightRecord(number);
          lamp.Apply(s, light);
        }
        ++number;
        const char* kind = mode.samplesPerPixel == 3 ? "Color" : "BW";
        const char* pass = nearPass ? "Near" : "Far";
        char name[512];
        s.sideCode = kSideWhite;
        white.SetSize(0);  // sized by the mode's first capture
        white.SetLineCount(0);
        // Ten captures in the near pass as well, despite the constant's name.
        for (int i = 0; i < kFarCaptures; ++i) {
          s.ScanPlainToSumBuf(data);
          white.Add(data);
        }
        white.Normalize();
        std::snprintf(name, sizeof name, "%s%d_%s_%s_%s.log", folder.c_str(), r, kind, "W", pass);
        white.SaveText(name);
        s.sideCode = kSideDark;
        s.ScanPlainToSumBuf(black);
        white.SubtractFloor(black, 0);
        std::snprintf(name, sizeof name, "%s%d_%s_%s_%s.log", folder.c_str(), r, kind, "B", pass);
        white.SaveText(name);

        tagLCAINFOHEADER header;
        header.wSpp = mode.samplesPerPixel;
        header.maxWidth = static_cast<uint32_t>(std::max(0, s.GetMaxWidth()));
        header.resolution = r;
        // Width 0 keeps the columns as captured; they are already at resolution r.
        PlateEntryData(white, mode.samplesPerPixel, 0, data);
        if (!list.Add(header, data, light)) throw CCmdError(kErrorNoPlateListEntry);
        ++entries;
      }
    }
  }
  return entries;
}

}  // namespace

int CapturePlateByPrompt(CScanner& scanner, PlateLamp& lamp, CLCAInfoHeaderList& nearList,
                         CLCAInfoHeaderList& farList) {
  try {
    return CapturePlateWithPrompts(scanner, lamp, nearList, farList);
  } catch (...) {
    // The queues are emptied first, then the same exception goes on to the caller.
    scanner.ClearQueues();
    throw;
  }
}

int CapturePlateByFeed(CScanner& scanner, PlateLamp& lamp, CLCAInfoHeaderList& nearList, CLCAInfoHeaderList& farList) {
  try {
    return CapturePlate(scanner, lamp, nearList, farList);
  } catch (...) {
    scanner.ClearQueues();
    throw;
  }
}

// A null `form` counts as 0 and selects the feeder. The lists live only for this call, and an
// exception from capturing ends it before anything is built or stored.
int RunPlateAdjustment(CScanner& scanner, PlateLamp& lamp, const int* form) {
  CLCAInfoHeaderList nearList, farList;
  const int count = form && *form != 0 ? CapturePlateByPrompt(scanner, lamp, nearList, farList)
                                       : CapturePlateByFeed(scanner, lamp, nearList, farList);
  if (count == 0) return 0;
  // Stamped by the process clock, as every time the tool keeps.
  const PlateFiles files =
      BuildPlateFiles(nearList, farList, static_cast<uint32_t>(platform::WallSeconds(platform::GetClock())));
  StorePlateFiles(scanner, files);
  return 0;
}

LightRecordBytes ScannerLamp::Adjust(CScanner& scanner) {
  // Its outcome is not consulted here: the captures after it judge the light.
  scanner.AdjustLampAnapro();
  // Read right after the adjustment, while the scanner still holds the values of this mode.
  const tagLIGHTRECORD record = scanner.GetLightRecord();
  LightRecordBytes bytes{};
  // The byte copy is only valid while the struct and the array have the same size, so a changed
  // field size stops the build. Apply relies on this as well.
  static_assert(sizeof record == std::tuple_size_v<LightRecordBytes>);
  std::memcpy(bytes.data(), &record, bytes.size());
  return bytes;
}

void ScannerLamp::Apply(CScanner& scanner, const LightRecordBytes& bytes) {
  tagLIGHTRECORD record;
  std::memcpy(&record, bytes.data(), bytes.size());
  scanner.SetLightRecord(record);
}

void DokotaiAdjustment(CScanner& scanner) {
  ScannerLamp lamp;
  DokotaiAdjustment(scanner, lamp);
}

// The completion text appears only on success, since an exception leaves before it.
void DokotaiAdjustment(CScanner& scanner, PlateLamp& lamp) {
  ReportLocalised(scanner, "Dokotai Adjustment ...");
  const int feeder = 0;
  RunPlateAdjustment(scanner, lamp, &feeder);
  ReportLocalised(scanner, "Dokotai Adjustment Completed");
}

}  // namespace brisko::adjust
