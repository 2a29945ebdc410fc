// The driver's answers to its tag classes: the device's document sources and units, the orientation
// codes, the dialog mode and the result a setter that changed other tags reports.
#include "driver/core/DriverTagValues.h"
#include "driver/core/OxaDriverC.h"
#include "driver/panel/VedAvaviC.h"
#include "driver/tags/behaviours/SourceBehaviours.h"
#include "framework/caps/SDKCapsIds.h"

namespace {

constexpr int32_t kSourceFlatbed = 1 << 0;
constexpr int32_t kSourceFeeder = 1 << 2;

// DataOrientation's values and the orientation codes, in pairs.
struct OrientationCodeC {
  int32_t code;
  int32_t dataOrientation;
};
constexpr OrientationCodeC kOrientationCodes[] = {
    {.code = 2, .dataOrientation = 4},
    {.code = 3, .dataOrientation = 3},
    {.code = 4, .dataOrientation = 2},
};

constexpr int32_t kUprightCode = 1;
constexpr int32_t kUpright = 1;
constexpr int32_t kClockwise = 2;
constexpr int32_t kCounterClockwise = 4;

// The settings dialogs by kind (the dialogs register themselves).
constexpr int32_t kMoreSettingsKinds[] = {7, 34};
constexpr int32_t kDialogModeMore = 2;

// The scan states proper: the low ten bits of the scanner state word.
constexpr uint32_t kScanStates = 0x3FF;

constexpr int32_t kTagSetDone = 3;
constexpr int32_t kTagSetPartial = 2;

}  // namespace

int32_t OxaDriverC::GetDocumentSources(bool* feeder, bool* flatbed, bool checkSpreadSize) {
  const int32_t caps = GetCapsLong(SDK_CAP_SOURCES, 0);
  bool hasFlatbed = (caps & kSourceFlatbed) != 0;
  if (hasFlatbed && IsDeviceOpen()) {
    try {
      if (GetDeviceInfo().FlatbedUnit == 0) hasFlatbed = false;
    } catch (int32_t) {
      // A device that cannot be asked keeps what its capabilities say.
    }
  }
  if (hasFlatbed && checkSpreadSize && TagOn(*this, "TagSpreadSize")) hasFlatbed = false;
  if (feeder) *feeder = (caps & kSourceFeeder) != 0;
  if (flatbed) *flatbed = hasFlatbed;
  return caps;
}

DeviceInfoRecord OxaDriverC::GetDeviceInfo() {
  DeviceInfoRecord info;
  const uint8_t installed = GetVendorInquiry(false).InstalledOption;
  for (int32_t unit = 0; unit < 4; ++unit) info.OptionUnit[unit] = (installed >> unit) & 1;
  info.FlatbedUnit = (GetCapsLong(SDK_CAP_SOURCES, 0) & kSourceFlatbed) != 0 ? 1 : 0;
  return info;
}

int32_t OxaDriverC::GetDataOrientationCode() {
  const int32_t value = TagLong(*this, "DataOrientation", kUpright);
  for (const OrientationCodeC& pair : kOrientationCodes) {
    if (pair.dataOrientation == value) return pair.code;
  }
  return kUprightCode;
}

void OxaDriverC::SetDataOrientationCode(int32_t code) {
  int32_t value = kUpright;
  for (const OrientationCodeC& pair : kOrientationCodes) {
    if (pair.code == code) value = pair.dataOrientation;
  }
  if (SDKTagBaseC* const tag = m_Tags.Find("DataOrientation")) tag->SetLong(0, value);
}

int32_t OxaDriverC::ApplyBackSideOrientation(int32_t value) {
  if (pM->m_FrontSideFlag != 0 || TagLong(*this, "DuplexOrientation") != 1) return value;
  if (value == kClockwise) return kCounterClockwise;
  if (value == kCounterClockwise) return kClockwise;
  return value;
}

int32_t OxaDriverC::GetTagSetResult(bool set) {
  if (set) pM->m_TagSetResult.store(pM->m_PartialTagResult != 0 ? kTagSetPartial : kTagSetDone);
  return pM->m_TagSetResult.load();
}

bool OxaDriverC::IsMoreDialogOpen() const {
  if (pM->m_DialogMode == kDialogModeMore) return true;
  for (int32_t kind : kMoreSettingsKinds) {
    if (m_OpenDialogs.IsOpen(kind)) return true;
  }
  return false;
}

bool OxaDriverC::IsScanningOnScanThread() const {
  return pM->m_Spine.m_PageLoopRunning.load() && (pM->m_ScannerState & kScanStates) == 0 && IsScanThread();
}

bool OxaDriverC::IsPageLoadInProgress() const {
  if (pM->m_Spine.m_PageLoadedRunning.load()) return true;
  const VedAvaviC* const panel = Panel();
  return panel && panel->IsPrescanRunning();
}
