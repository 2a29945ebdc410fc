// The framework's bodies of the driver's lifecycle: open, start and end; a maker's driver calls
// these bodies from its own.
#include <strings.h>

#include <atomic>
#include <utility>

#include "framework/SDKErrors.h"
#include "framework/dialogs/SDKModuleName.h"
#include "framework/dialogs/SDKPropertySheet.h"
#include "framework/device/SDKDevC.h"
#include "framework/driver/AreaResetHold.h"
#include "framework/driver/SDKDriverBaseC.h"
#include "framework/tags/SDKLocaleScopeC.h"
#include "framework/driver/SDKVersionText.h"
#include "framework/stdtags/SDKStdTagC.h"
#include "framework/tags/SDKTagBaseC.h"
#include "host/isis/runtime/Dv1.h"

namespace {

// The barcode types to search for, one value each.
constexpr int32_t kTagBarcodeSymbologies = 1692;

// The framework's own tags: NewDriver prepares these, StartDriver all others.
constexpr const char* kFrameworkTagNames[] = {
    "ScannerID",
    "Configurations",
    "Rescan",
    "Config_1",
    "Config_2",
    "Config_3",
    "Config_4",
    "DefaultPageSize",
    "CopyrightInfo",
    "SelectedDeviceText",
    "NetworkConnectionInfo",
    "NetworkYieldProc",
    "NetworkYieldProcParam",
    "NetworkSocketHandle",
    "NetworkSocketTimeout",
    "NetworkNetworkConfig",
    "NetworkLocalConfig",
    "NetworkSharedConfig",
    "NetworkLocalSelected",
    "NetworkSharedSelected",
    "NetworkNetworkSelected",
    "NetworkAddServerType",
    "NetworkAddServerName",
    "NetworkAddServerIP",
    "NetworkAddServerPort",
    "NetworkAddShareName",
    "NetworkAddUserName",
    "NetworkAddTimeout",
    "NetworkPortNumberText",
    "NetworkIPText",
    "NetworkDisableNetworking",
    "NetworkDisableNetworkingDialog",
    "ProfileUseAdvancedConfig",
    "SupportsCitrix",
    "NotUsingCitrix",
    "WiaHandle",
};

// Tags StartDriver leaves at their values: the scanner's identity and the device selection.
bool KeepsValueAtStart(const SDKTagBaseC* tag) {
  const uint16_t number = tag->GetNumber();
  if (number == ISIS_TAG_SCANNER_ID || (number >= 1536 && number <= 1540) || number == 0x7FFF) return true;
  return strcasecmp(tag->GetName(), "Rescan") == 0;
}

// Sets the tag busy flag for a scope and puts the previous value back.
struct TagBusyScope {
  SDKDriverBaseC* driver;
  bool previous;
  explicit TagBusyScope(SDKDriverBaseC* d) : driver(d), previous(d->SetTagBusy(true)) {}
  ~TagBusyScope() { driver->SetTagBusy(previous); }
};

}  // namespace

bool SDKDriverBaseC::IsFrameworkTagName(const char* name) {
  if (!name) return false;
  for (const char* own : kFrameworkTagNames) {
    if (strcasecmp(own, name) == 0) return true;
  }
  return false;
}

void SDKDriverBaseC::NewDriver() {
  std::string module;
  {
    SDKLocaleScopeC scope(this);
    module = SDKGetModuleName();
  }
  ReadHelpSettings();
  OnDriverReady();
  // The driver's translations, when it has any; a missing file is no error.
  Dv1LoadLocalization((module + ".loc").c_str());
  for (int32_t i = 0; i < GetTagCount(); ++i) {
    SDKTagBaseC* tag = GetTagEntry(i).m_Tag;
    if (!IsFrameworkTagName(tag->GetName())) continue;
    tag->InitValues();
    NumberTag(i);
    tag->ResetAllToDefault();
  }
  ForgetStdTags();
  m_DeviceOpen = false;
}

void SDKDriverBaseC::StartDriver() {
  OpenDevice();
  m_IPManager = std::make_unique<CIPManager>(this);
  GetDevice().SetTimeout(ModelCaps().GetLong(12004, 25000));
  DeriveFeatures();
  ConfigureIPManager();
  for (int32_t i = 0; i < GetTagCount(); ++i) {
    if (!IsFrameworkTagName(GetTagEntry(i).m_Tag->GetName())) NumberTag(i);
  }
  FindFrameworkTags();
  {
    TagBusyScope busy(this);
    for (int32_t i = 0; i < GetTagCount(); ++i) {
      SDKTagBaseC* tag = GetTagEntry(i).m_Tag;
      if (!IsFrameworkTagName(tag->GetName())) tag->InitValues();
    }
  }
  for (int32_t i = 0; i < GetTagCount(); ++i) {
    SDKTagBaseC* tag = GetTagEntry(i).m_Tag;
    if (!KeepsValueAtStart(tag)) tag->ResetAllToDefault();
  }
  if (SDKTagBaseC* window = GetWindowTag()) {
    SDKChoicePtrC choices = window->GetChoices();
    m_SeveralWindows = choices && choices->GetCount() > 1;
  }
  ReadHelpSettings();
  OnDriverReady();
  m_DeviceOpen = true;
  m_ReleaseAfterMessage = true;
  try {
    AddDeviceReference();
  } catch (...) {
    // The device part gave the count back already; no release follows the message.
    m_ReleaseAfterMessage = false;
    throw;
  }
}

void SDKDriverBaseC::EndDriver() {
  CloseModelessDialog();
  // Panels added for a sheet that never opened are not the next start's.
  SDKPanelList::Instance().Clear();
  // A scan still running ends before anything it uses goes.
  if (m_ScanState != 0 || !IsScanIdle()) AbortScan();
  EndStatusCallback();
  if (m_DevicePrepared) {
    if (m_DeviceOpen) AbortScan();
    GetDevice().Terminate();
    m_DevicePrepared = false;
  }
  m_IPManager.reset();
  GetDevice().CloseDevice();
  m_DeviceOpen = false;
}

void SDKDriverBaseC::ConfigureIPManager() {
  const SDKFeaturesC& f = m_Features;
  if (f.m_ImageProcessing != 0 || f.m_ImageProcessingVariant != 0) {
    m_IPManager->SetEngineOnly(f.m_EngineOnly == 1);
    if (f.m_ImageProcessingVariant != 0) m_IPManager->SetEngineVariant(f.m_EngineVariant);
  }
  m_IPManager->SetOption(static_cast<uint8_t>((f.m_ImageProcessingVariant >> 1) & 1));
}

void SDKDriverBaseC::LoadBarcodeSymbologies() {
  SDKTagBaseC* const types = FindTag(kTagBarcodeSymbologies);
  if (!types || !m_IPManager) return;
  m_IPManager->ClearSymbologies();
  const int32_t count = types->GetValueCount();
  for (int32_t i = 0; i < count; ++i) {
    const int32_t value = types->GetLong(i);
    // The list keeps the first that fit.
    if (value != 0 && value != 8 && !m_IPManager->AddSymbology(value)) break;
  }
}

void SDKDriverBaseC::ReadHelpSettings() {
  const SDKCapsC caps = ModelCaps();
  m_HelpFile = caps.GetString(14011, "");
  m_HelpFlags = caps.GetLong(14010, 0);
}

void SDKDriverBaseC::RequireChoice(SDKTagBaseC* tag, int32_t value) {
  if (!tag) return;
  SDKChoicePtrC choices = tag->GetChoices();
  if (!SDKStdOffers(choices, value)) IsisThrow(ERR_BAD_ARGUMENT);
}

namespace {
// The driver whose area resets this thread holds, and whether one was asked for meanwhile.
thread_local SDKDriverBaseC* t_AreaResetHeld = nullptr;
thread_local bool t_AreaResetPending = false;
std::atomic<uint64_t> g_AreaResets{0};
}  // namespace

SDKAreaResetHoldC::SDKAreaResetHoldC(SDKDriverBaseC& driver)
    : m_Driver(t_AreaResetHeld ? nullptr : &driver) {
  if (!m_Driver) return;
  t_AreaResetHeld = m_Driver;
  t_AreaResetPending = false;
}

SDKAreaResetHoldC::~SDKAreaResetHoldC() {
  if (!m_Driver) return;
  t_AreaResetHeld = nullptr;
  if (!std::exchange(t_AreaResetPending, false)) return;
  try {
    m_Driver->ResetAreaTags();
  } catch (...) {
    // A reset failing half way keeps what it reached, as one done at once would.
  }
}

uint64_t SDKAreaResetCount() noexcept { return g_AreaResets.load(std::memory_order_relaxed); }

void SDKDriverBaseC::ResetAreaTags() {
  if (t_AreaResetHeld == this) {
    t_AreaResetPending = true;
    return;
  }
  g_AreaResets.fetch_add(1, std::memory_order_relaxed);
  using enum SDKStdTagId;
  for (SDKStdTagId id : {kXPositionInch, kYPositionInch, kImageWidthInch, kImageLengthInch}) {
    if (SDKTagBaseC* tag = StdTag(id)) tag->ResetAllToDefault();
  }
}

void SDKDriverBaseC::OnDriverReady() {}

void SDKDriverBaseC::SetPermissions(const char* text, intptr_t) {
  if (!text || !*text) return;
  if (SDKTagBaseC* scannerId = FindTag(ISIS_TAG_SCANNER_ID)) scannerId->SetAscii(text);
}

int32_t SDKDriverBaseC::GetCounters(intptr_t, intptr_t) { IsisThrow(ERR_BAD_ARGUMENT); }

int32_t SDKDriverBaseC::SetCounters(intptr_t) { IsisThrow(ERR_BAD_ARGUMENT); }

const char* SDKGetVersionText() noexcept { return "Drelvik Version 1.0.10905.13001"; }
