// Start and end of the device connection: the device-exclusion locks, the STI thread, the transfer
// limits and timers from the settings, the virtual scanner binding and the keep-alive timer.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "driver/OxaClassLib/CRegistryKey.h"
#include "driver/OxaClassLib/SharedFilesLoader.h"
#include "driver/core/OxaDriverC.h"
#include "framework/settings/SafeName.h"
#include "driver/core/TraceLog.h"
#include "driver/dialogs/COxaHelp.h"
#include "driver/dialogs/DialogExports.h"
#include "driver/dialogs/PixProfileC.h"
#include "driver/panel/VedAvaviC.h"
#include "framework/SDKErrors.h"
#include "framework/dialogs/SDKModuleName.h"
#include "framework/tags/SDKTagBaseC.h"
#include "host/isis/IsisErrorBoundary.h"
#include "host/isis/runtime/Dv1.h"
#include "platform/folders/Folders.h"
#include "platform/memory/PageMappings.h"
#include "platform/ui/Help.h"
#include "wire/StiEscape.h"

namespace {

constexpr int32_t kDefaultLockTimeoutMs = 10000;
constexpr uint32_t kSimulatedMaxTransfer = 0x10000;
constexpr uint32_t kTransferReserve = 32;
constexpr int32_t kDefaultNoDefinitionTransfer = 0x100000;
constexpr int32_t kDefaultNoPageTimerMs = 2000;
constexpr int32_t kDefaultManualFeedWaitMs = 10000;
constexpr int32_t kDefaultJpegQuality = 75;
constexpr uint32_t kKeepAliveMs = 300000;
constexpr uint32_t kStiSenseLength = 14;
constexpr const char kJobLinkLibrary[] = "Velgrin.dll";
constexpr const char kJobLinkModel[] = "M-470";
constexpr const char kMakerKey[] = "Software\\Tarvo Electronics Inc.\\";
constexpr int32_t kCapsFeatureFlags[] = {1001, 1101, 1201};
constexpr int32_t kCapsFeatureValueA = 4000;
constexpr int32_t kCapsFeatureValueB = 4002;
constexpr int32_t kPanelReasonStart = 7;
constexpr int32_t kAnyDialog = -1;
// WM_COMMAND with IDCANCEL: each open dialog closes as if its Cancel button were pressed.
constexpr uint32_t kWmCommandCancel = 0x0111;

}  // namespace

// StartDriver passes 0 and EndDriver passes 1. A library that is not installed, or one that has
// neither export, is passed over silently, so this step cannot stop the driver from starting or
// closing.
void OxaDriverC::NotifyJobLink(int32_t flag) {
  platform::library::Library library = LoadSharedFilesDll(kJobLinkLibrary);
  if (!library.Loaded()) return;
  using Velgrin3Fn = int(int, const char*, int);
  using VelgrinFn = int(const char*, int);
  // The three-argument export is preferred and receives the flag both before and after the model;
  // the two-argument one is a fallback.
  if (auto* notify3 = library.Resolve<Velgrin3Fn>("Velgrin3")) {
    notify3(flag, kJobLinkModel, flag);
  } else if (auto* notify = library.Resolve<VelgrinFn>("Velgrin")) {
    notify(kJobLinkModel, flag);
  }
}

// One nonzero capability is enough to switch on both flags, and the later ids are then not
// queried. The values fall back to 255 and 128 when the featured device does not supply them, and
// both are 0 when the feature is absent.
void OxaDriverC::TakeAutoBrightnessFeatures() {
  bool featured = false;
  for (int32_t id : kCapsFeatureFlags) featured = featured || GetCapsLong(id, 0) != 0;
  pM->m_CapsFeatureFlags[0] = pM->m_CapsFeatureFlags[1] = featured;
  pM->m_CapsFeatureValues[0] = featured ? GetCapsLong(kCapsFeatureValueA, 255) : 0;
  pM->m_CapsFeatureValues[1] = featured ? GetCapsLong(kCapsFeatureValueB, 128) : 0;
}

// Name 1 covers the whole profile, while any other value adds one device to it. A filter id of 3
// and a real target of 3 give the same suffix "_3", so a filtered and an unfiltered driver for
// that device compete for the same lock.
std::string OxaDriverC::DeviceMutexName(int32_t which) {
  const std::string profile = SafeProfileName(GetProfileName());
  if (which == 1) return "OXA_MUTEX_" + profile;
  if (pM->m_DeviceIdFilterOn) return "OXA_MUTEX_" + profile + "_" + std::to_string(pM->m_DeviceIdFilter);
  if (StiDevice().IsSimulated()) return "OXA_MUTEX_" + profile + "_None";
  return "OXA_MUTEX_" + profile + "_" + std::to_string(StiDevice().GetAddress().target);
}

// Takes the profile lock and then the device lock, or throws the busy error. With the id filter
// on, the profile lock is skipped, so drivers filtered to different ids of one profile do not
// exclude each other.
void OxaDriverC::TakeDeviceLocks() {
  if (pM->m_DeviceLocks[0].Held() || pM->m_DeviceLocks[1].Held()) {
    WriteTraceLogF("OxaDriverCommon.cpp(61) : throw %d", ZIZ_ERR_DRIVERBUSY);
    IsisThrow(ZIZ_ERR_DRIVERBUSY);
  }
  // Locks are taken only while the open-instance count is exactly 1 and the multi-start check is
  // on; otherwise the start goes on without them.
  if (OpenDriverInstances().load() != 1 || !IsMultiStartChecked()) return;
  const std::string names[2] = {DeviceMutexName(1), DeviceMutexName(2)};
  // Callers rely on this not returning: after a failed acquire, the Take that follows would
  // otherwise run on an empty result.
  auto busy = [&](const std::string& name, int line) {
    if (IsTraceLogOn()) WriteTraceLogF("ZIZ_ERR_DRIVERBUSY: mutex %s", name.c_str());
    WriteTraceLogF("OxaDriverCommon.cpp(%d) : throw %d", line, ZIZ_ERR_DRIVERBUSY);
    IsisThrow(ZIZ_ERR_DRIVERBUSY);
  };
  if (!pM->m_DeviceIdFilterOn) {
    platform::lock::LockResult first = platform::lock::DeviceLock::TryAcquire(names[0]);
    if (!first) busy(names[0], 89);
    pM->m_DeviceLocks[0] = first.Take();
  }
  platform::lock::LockResult second = platform::lock::DeviceLock::TryAcquire(names[1]);
  if (!second) {
    // Without this release the profile lock would stay held after the throw, and the next attempt
    // by this driver would fail at the first test above.
    pM->m_DeviceLocks[0].Release();
    busy(names[1], 108);
  }
  pM->m_DeviceLocks[1] = second.Take();
}

// ReopenStiDevice calls this too, after selecting the device again, so the same transport settings
// apply to the reopened connection. The sense length is set for other transports as well.
void OxaDriverC::PrepareStiTransport() {
  if (IsStiDevice()) {
    // Large transfers on; a transport that does not know the request keeps its own size.
    auto value = wire::StiEncodeValue(1);
    uint32_t returned = 0;
    StiDevice().Escape(wire::kStiEscapeLargeTransferSet, value.data(), static_cast<uint32_t>(value.size()),
                       nullptr, 0, &returned);
  }
  StiDevice().SetSenseLength(kStiSenseLength);
}

// A missing tag, or one without choices, leaves the stored maximum as it was.
void OxaDriverC::StoreMaxResolutions() {
  const std::pair<const char*, SDKRatC*> targets[] = {{"XResolution", &pM->m_MaxXResolution},
                                                       {"YResolution", &pM->m_MaxYResolution}};
  for (auto [name, out] : targets) {
    SDKTagBaseC* tag = FindTagByName(name);
    if (!tag) continue;
    SDKChoicePtrC choices = tag->GetChoices();
    if (choices) *out = choices->GetRat(0xFFFE);
  }
}

// Brings the connection up in a fixed order: framework, host settings, device locks, transport,
// limits, STI thread, scanner, and last the panel with everything that needs a started driver.
// Settings are read from the profile section named after the module, each with a built-in default.
void OxaDriverC::StartDriver() {
  WriteTraceLog("StartDriver Start");
  const std::string section = SDKGetModuleName();
  const char* module = section.c_str();
  PixProfileC& profile = PixProfile();
  StiDevice().SetLockTimeout(static_cast<uint32_t>(profile.GetInt(module, "LockTimeout", kDefaultLockTimeoutMs)));
  NotifyJobLink(0);

  {
    // The scan engine's notifications stay out while the framework starts.
    const bool busy = SetTagBusy(false);
    SDKDriverBaseC::StartDriver();
    SetTagBusy(busy);
  }
  ApplyHostSettings();
  BuildWindowIndexedTags();
  SendSettingsToPanel(0, kPanelReasonStart);

  // A busy device ends the start here, before the transport, the STI thread and the scanner
  // initialization are touched.
  TakeDeviceLocks();
  PrepareStiTransport();

  const uint32_t deviceMaximum =
      StiDevice().IsSimulated() ? kSimulatedMaxTransfer : GetMaxTransferBytes(StiDevice().GetAddress().adapter);
  // Guards the unsigned subtraction, which would wrap to a huge size for a maximum below 32. The
  // simulated device gets 65536 - 32 = 65504.
  const uint32_t fallback = deviceMaximum > kTransferReserve ? deviceMaximum - kTransferReserve : 0;
  const int32_t configured = profile.GetInt(module, "MaxTransferBytes", static_cast<int32_t>(fallback));
  // At least 1, because the next line divides by it.
  const uint32_t granularity = std::max<uint32_t>(pM->m_TransferGranularity, 1);
  // Rounds down to whole units: 65504 with a granularity of 512 gives 127 * 512 = 65024. A
  // configured size smaller than one unit becomes 0.
  pM->m_MaxTransferBytes = static_cast<uint32_t>(configured) / granularity * granularity;
  pM->m_DefaultTransferBytes =
      static_cast<uint32_t>(profile.GetInt(module, "NoDefinitionTransferBytes", kDefaultNoDefinitionTransfer));
  WriteTraceLogF("m_MaxTransferBytes = %d", static_cast<int32_t>(pM->m_MaxTransferBytes));

  InitVirtualScan();

  TakeAutoBrightnessFeatures();

  pM->m_ScannerSeparation.SetNone();
  pM->m_ReSampling.Clear();
  pM->m_PendingSides.Reset();
  pM->m_PageInfo.Reset();

  const int32_t noPageMs = profile.GetInt(module, "NoPageTimer", kDefaultNoPageTimerMs);
  pM->m_NoPageTimer.SetTimeout(static_cast<uint32_t>(noPageMs));
  WriteTraceLogF("m_NoPageTimer.TimerSet(%d)", noPageMs);
  const int32_t manualFeedMs = profile.GetInt(module, "ManualFeedPaneWaitTimer", kDefaultManualFeedWaitMs);
  pM->m_ManualFeedPanelWait.SetTimeout(static_cast<uint32_t>(manualFeedMs));
  WriteTraceLogF("m_ManualFeedPanelWait.TimerSet(%d)", manualFeedMs);

  pM->m_JpegQuality = profile.GetInt(module, "JPEG_CompressionArgument", kDefaultJpegQuality);
  if (SDKTagBaseC* jpeg = FindTagByName("JpegCompressionFactor")) jpeg->SetLong(0, pM->m_JpegQuality);

  StartStiThread();
  StoreMaxResolutions();
  InitializeScannerAtStart();
  InitializeVariables();
  // RestartDriver returns at once while this flag is set, so it has to be cleared before device
  // changes can lead to a reconnection.
  pM->m_Ending.store(false);
  // The panel's requests and its creation need a started driver; a start that fails from here on
  // leaves neither the flag nor the panel behind.
  SetDriverStarted(true);
  try {
    if (VedAvaviC* panel = Panel()) {
      panel->UnlockRequests();
      // The simulated device has no address.
      const bool simulated = StiDevice().IsSimulated();
      panel->SetScannerInfoParams(0, simulated ? 0 : static_cast<uint8_t>(StiDevice().GetAddress().target), 0,
                                  IsStiDevice() ? 1 : 0);
      CreateScanPanel(0);
    }

    WriteTraceLog("StartDriver m_bUseAdditionalFilterThread = true");
    pM->m_UseAdditionalFilterThread = true;
    ScanOptions().firstCustomStage = true;

    OpenGeneralKey();
    platform::DWORD timeout = 0;
    // A missing, unreadable or zero value leaves the device's timeout unchanged.
    if (pM->m_GeneralKey && pM->m_GeneralKey->ReadDword(timeout, "SCSI Timeout") == platform::ERROR_SUCCESS &&
        timeout != 0) {
      GetDevice().SetTimeout(static_cast<int32_t>(timeout));
    }

    // The service data twice: the device reports some values only from the second read on.
    GetServiceData(&pM->m_ServiceInfo);
    // Named by the profile: the panel keeps its own settings file by the module's name.
    const std::string prescanFile = "~" + SafeProfileName(GetProfileName()) + "_vedavavi.ini";
    pM->m_PrescanSettingsPath = (platform::folders::TempDir() / prescanFile).string();
    // The object can be started again after EndDriver, so cancel and stop state from an earlier
    // session is cleared here along with the page counters.
    ClearScanCancelRequest();
    SetScanStopRequest(false);
    pM->m_StopWords[0] = pM->m_StopWords[1] = 0;
    for (const char* counter : {"TagScannedPageCount", "TagFeedCount"}) {
      if (SDKTagBaseC* tag = FindTagByName(counter)) tag->SetLong(0, 0);
    }
    StartTimer(kKeepAliveMs, false);
    GetServiceData(&pM->m_ServiceInfo);

    std::string file(260, '\0');
    const int32_t restore = profile.GetInt(module, "RestoreSettings", 0);
    // The returned length cuts the 260-byte buffer down to the name itself. Settings are restored
    // only if the switch is nonzero and a name was found.
    file.resize(profile.GetString(module, "SettingFileName", "", file.data(), static_cast<uint32_t>(file.size())));
    if (restore != 0 && !file.empty()) TagRestoreFile(module, file.c_str());

    pM->m_PendingSides.Reset();
    bool imprinter = false;
    try {
      // An inquiry that throws an error code counts as no imprinter and does not end the start.
      imprinter = GetVendorInquiry(false).Imprinter != 0;
    } catch (int32_t) {
    }
    // The Others page's option group: the simulated device has every option, a scanner the
    // imprinter it reports.
    pM->m_OptionFlag = StiDevice().IsSimulated() || imprinter ? 1 : 0;
  } catch (...) {
    // The panel goes while the started flag is still set, the same order as in EndDriver; the
    // exception then travels on unchanged.
    if (Panel()) DestroyScanPanel();
    SetDriverStarted(false);
    throw;
  }
  WriteTraceLog("StartDriver End");
}

// An error code from the scanner is logged and dropped, so the driver still starts; exceptions of
// other types pass through to StartDriver.
void OxaDriverC::InitializeScannerAtStart() {
  try {
    InitializeScanner();
  } catch (int32_t code) {
    WriteTraceLogF("InitializeScanner throw %d at StartDriver", code);
  }
}

// Opens the per-user "General" key below the profile's name and replaces a key kept from an
// earlier start. Only a failed allocation throws here.
void OxaDriverC::OpenGeneralKey() {
  auto key = std::unique_ptr<CRegistryKey>(new (std::nothrow) CRegistryKey());
  if (!key) {
    WriteTraceLogF("OxaDriverCommon.cpp(345) : throw %d", ZIZ_ERR_NOMEM);
    IsisThrow(ZIZ_ERR_NOMEM);
  }
  const std::string path = std::string(kMakerKey) + SafeProfileName(GetProfileName()) + "\\General";
  key->Create(platform::HKEY_CURRENT_USER, path.c_str());
  pM->m_GeneralKey = std::move(key);
}

// Takes the connection down so that the object can be started again. Error codes from the last
// device commands are dropped, while one from the framework's own end is held back until
// everything else has been released.
void OxaDriverC::EndDriver() {
  WriteTraceLog("EndDriver Start");
  EndMaintenanceWatch(*this);
  OxaDeviceUnlock();
  ReleaseBatchHold();
  // The exchange makes the decrement happen once per counted open, even if EndDriver runs twice.
  // TakeDeviceLocks depends on this count.
  if (std::exchange(m_CountedOpen, false)) --OpenDriverInstances();

  // Set before the scan and the timer are stopped, so that a device-change notice arriving
  // meanwhile does not make RestartDriver reconnect. It stays set until the end of this method.
  pM->m_Ending.store(true);
  if (IsScanning()) SetScanStop();
  EndDriverScanWaitProc();

  StopTimer();
  // A closed driver holds no page memory.
  platform::memory::TrimKeptMappings();
  HookSendToDialogs(kAnyDialog, kWmCommandCancel, false);
  pM->m_DeviceLocks[0].Release();
  pM->m_DeviceLocks[1].Release();

  // Gives back the saved runtime language, and makes the call only when the current one differs.
  if (Dv1GetLanguage() != pM->m_SavedLanguage) Dv1SetLanguage(pM->m_SavedLanguage);

  // Sends commands to the scanner, so it needs both a started driver and an open device.
  if (IsDriverStarted() && IsDeviceOpen()) {
    try {
      if (SDKTagBaseC* tag = FindTagByName("NotSeparateButton")) {
        SetLongForWindows(tag, 0, tag->GetLongDefault(0), kAllWindows);
      }
      SetStartLED(0);
    } catch (int32_t) {
      // The device may be gone already; the connection still ends.
    }
  }

  WriteTraceLog("EndHookDriver start");
  TermVirtualScan();
  WriteTraceLog("EndHookDriver end");

  // Whatever fails below, the rest is still given back.
  int32_t error = 0;
  try {
    SDKDriverBaseC::EndDriver();
  } catch (int32_t code) {
    error = code;
  }
  // The panel object stays with the driver: a driver started again uses it again.
  if (Panel()) {
    // Tells Windows Help that the panel's help file is no longer needed.
    OxaHelp().WinHelp(nullptr, Panel()->GetHelpFile().c_str(), platform::ui::HELP_QUIT, 0);
    DestroyScanPanel();
  }
  StopStiThread();
  ClearPageBuffers(true, true);
  pM->m_GeneralKey.reset();
  NotifyJobLink(1);
  SetDriverStarted(false);
  pM->m_Ending.store(false);
  WriteTraceLog("EndDriver End");
  // Thrown only now, when the panel, thread, buffers and registry key are released and both state
  // flags are reset, so the caller gets the error from an object that is already closed.
  if (error != 0) IsisThrow(error);
}
