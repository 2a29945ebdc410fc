// The level check that closes the sensor adjustment ("Bit Adjustment"): black with every LED off
// and white with the adjusted values must lie in the profile's windows; the black-corrected white
// becomes the per-column white gain table.

#include "svctool/adjust/LevelCheck.h"

#include <algorithm>
#include <string>

#include "platform/folders/Folders.h"
#include "svctool/adjust/AdjustSupport.h"
#include "svctool/common/ToolLog.h"
#include "svctool/scan/LineSamples.h"
#include "svctool/scanner/Scanner.h"

using namespace brisko::adjust;

namespace {

struct LevelWindow {
  bool check;
  uint32_t min;
  uint32_t max;
};

// A profile window; a negative bound from the profile is no level at all: 0.
LevelWindow ReadWindow(const char* checkKey, const char* minKey, int32_t minDefault, const char* maxKey) {
  const auto level = [](int32_t v) { return static_cast<uint32_t>(v < 0 ? 0 : v); };
  return {.check = ProfileValue(checkKey, 1) != 0,
          .min = level(ProfileValue(minKey, minDefault)),
          .max = level(ProfileValue(maxKey, 8190))};
}

// A part of a capture checked against a window; the localised error when it fails.
void Check(const LevelWindow& window, const CSumBuf& part, int32_t start, const char* error) {
  if (!CheckRange(window.max, -1, start, part, window.min)) ThrowLocalised(error);
}

// With the tool log on, a work buffer as a text file in the private temporary folder.
void Dump(const CScanner& scanner, const CSumBuf& sums, const char* name) {
  if (scanner.m_WriteLog == 0) return;
  const std::string path = (platform::folders::TempDir() / name).string();
  WriteToolLog("Dump Text %s\n", path.c_str());
  sums.SaveText(path);
}

}  // namespace

int CheckRange(uint32_t maximum, int length, int start, const CSumBuf& sums, uint32_t minimum) {
  WriteToolLog("Check Range Min = %u, Max = %u, Start = %d, Length = %d\n", minimum, maximum, start, length);
  const uint32_t high = sums.GetMaxIn(start, length);
  if (high > maximum) {
    WriteToolLog("Check Range - Max Error = %u\n", high);
    return 0;
  }
  const uint32_t low = sums.GetMinIn(start, length);
  if (low < minimum) {
    WriteToolLog("Check Range - Min Error = %u\n", low);
    return 0;
  }
  return 1;
}

void CScanner::BitAdjustment() {
  ClearScanModeBit();
  PrepareCapture(*this, kSideDark);
  dropoutFront = dropoutBack = emphasisFront = emphasisBack = thirdColourFront = thirdColourBack = 0;
  const LevelWindow black = ReadWindow("BlackDataLevelCheck", "BlackDataLevelCheckMin", 1, "BlackDataLevelCheckMax");
  const LevelWindow white = ReadWindow("WhiteDataLevelCheck", "WhiteDataLevelCheckMin", 100, "WhiteDataLevelCheckMax");
  // A negative count would start the window outside the data and let every level pass.
  const int32_t ignoreFront = std::max(ProfileValue("IgnorePixelsFront", 0), 0);
  const int32_t ignoreBack = std::max(ProfileValue("IgnorePixelsBack", 0), 0);
  const uint32_t whiteTarget = static_cast<uint32_t>(ProfileValue("WhiteTargetVal", 4094));
  const bool flatbed = sourceType == kSourceFlatbed;

  sideCode = kSideDark;
  ClearLEDs();
  setGain() = gain[kGroupAdjusted];
  ScanToSumBuf(m_BlackCapture, true, 0);
  Dump(*this, m_BlackCapture, "Black.txt");
  m_BlackCopy.Copy(m_BlackCapture);
  if (black.check) {
    CSumBuf parts[3];
    if (!flatbed) {
      m_BlackCapture.SplitPlanar2(parts[0], parts[1]);
      Check(black, parts[0], ignoreFront, "Black Level Error - Front");
      Check(black, parts[1], ignoreBack, "Black Level Error - Back");
    } else if (samplesPerPixel == 3) {
      m_BlackCapture.SplitInterleaved3(parts[0], parts[1], parts[2]);
      Check(black, parts[0], ignoreFront, "Black Level Error - Red");
      Check(black, parts[1], ignoreFront, "Black Level Error - Green");
      Check(black, parts[2], ignoreFront, "Black Level Error - Blue");
    } else {
      m_BlackCapture.SplitInterleaved2(parts[0], parts[1]);
      Check(black, parts[0], ignoreFront, "Black Level Error - Even");
      Check(black, parts[1], ignoreFront, "Black Level Error - Odd");
    }
  }

  setGain() = gain[kGroupAdjusted];
  setOffset() = offset[kGroupAdjusted];
  led[kLedCurrent] = led[kLedAdjusted];
  sideCode = kSideWhite;
  ScanToSumBuf(m_WhiteGainTable, true, 0);
  Dump(*this, m_WhiteGainTable, "Shading.txt");
  m_WhiteCopy.Copy(m_WhiteGainTable);
  m_WhiteGainTable.Subtract(m_BlackCapture);

  for (CSumBuf& plane : m_WhitePlanes) plane.Clear();
  int planes = 1;
  if (samplesPerPixel == 3) {
    planes = 3;
    if (flatbed) {
      m_WhiteGainTable.SplitInterleaved3(m_WhitePlanes[0], m_WhitePlanes[1], m_WhitePlanes[2]);
    } else {
      m_WhiteGainTable.SplitPlanar3(m_WhitePlanes[0], m_WhitePlanes[1], m_WhitePlanes[2]);
    }
  } else if (flatbed) {
    m_WhiteGainTable.SplitInterleaved2(m_WhitePlanes[0], m_WhitePlanes[1]);
  } else {
    m_WhitePlanes[0].Copy(m_WhiteGainTable);
  }
  if (white.check) {
    for (int p = planes - 1; p >= 0; --p) {
      const CSumBuf& plane = m_WhitePlanes[p];
      if (sourceType == kSourceFeeder) {
        CSumBuf front, back;
        plane.SplitPlanar2(front, back);
        Check(white, front, ignoreFront, "White Level Error - Front");
        Check(white, back, ignoreBack, "White Level Error - Back");
      } else {
        Check(white, plane, ignoreFront, "White Level Error - Front");
      }
    }
  }

  brisko::MakeGainTable(m_WhiteGainTable.Elements(), whiteTarget);
  Dump(*this, m_WhiteGainTable, "whiteR.txt");
  dropoutFront = dropoutBack = emphasisFront = emphasisBack = 0;
}
