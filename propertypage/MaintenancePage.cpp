// The scanner's "Maintenance" property page: the total page count and the pages fed since the last
// roller and pad replacement, read from the device's counters bank, and the reset of either
// counter. Every exchange with the device holds the still-image lock for its own duration only.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "host/propsheet/PropertyPageAbi.h"
#include "host/sti/Sti.h"
#include "host/sti/scsi/StiEscapeScsi.h"
#include "platform/debug/DebugOutput.h"
#include "platform/process/OsVersion.h"
#include "platform/time/Clock.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "propertypage/PageResources.h"
#include "propertypage/Windows2000Access.h"
#include "wire/ServiceDataPage.h"

#define CPL_EXPORT extern "C" __attribute__((visibility("default")))

namespace cpl {

namespace {

using namespace platform;
using namespace platform::ui;
using wire::ServiceDataPage;
using wire::ServiceField;
using wire::StiDirection;
using sti::StiEscapeScsi;
using sti::StiScsiFailure;

constexpr uint32_t kLockTimeoutMs = 60000;
constexpr uint32_t kEscapeAskMode = 2;
constexpr uint32_t kEscapeSetMode = 3;

constexpr uint8_t kTestUnitReadyCdb[6] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
constexpr uint8_t kInquiryCdb[6] = {0x12, 0x00, 0x00, 0x00, 0x24, 0x00};
constexpr size_t kInquirySize = 36;
constexpr uint8_t kReadBank0Cdb[10] = {0x28, 0x00, wire::kDataTypeServiceData, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00};
constexpr uint8_t kReadBank1Cdb[10] = {0x28, 0x00, wire::kDataTypeServiceData, 0x00, 0x00, 0x01, 0x00, 0x00, 0x80, 0x00};
constexpr uint8_t kSendBank0Cdb[10] = {0x2A, 0x00, wire::kDataTypeServiceData, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00};

// What the page holds for its process.
struct PageState {
  IStillImageW* sti = nullptr;
  IStiDevice* device = nullptr;
  const StiDeviceInformation* info = nullptr;
  bool settingsChanged = false;
  bool accessTaken = false;
  Windows2000Access windows2000;
};

PageState& State() {
  static PageState state;
  return state;
}

bool IsWindows2000() {
  const process::OsVersion v = process::GetOsVersion();
  return v.major == 5 && v.minor == 0;
}

// The still-image lock around one exchange; false (and nothing done) when it cannot be had. Device
// errors end the exchange, never the page.
template <class Exchange>
bool UnderLock(Exchange&& exchange, bool* unlocked = nullptr) {
  IStiDevice* device = State().device;
  if (!device || device->LockDevice(kLockTimeoutMs) != wire::kStiOk) return false;
  exchange(device);
  const bool released = device->UnLockDevice() == wire::kStiOk;
  if (unlocked) *unlocked = released;
  return true;
}

void TestUnitReady(IStiDevice* device) {
  uint8_t none = 0;
  try {
    StiEscapeScsi(device, kTestUnitReadyCdb, std::span<uint8_t>(&none, 0), StiDirection::None);
  } catch (const StiScsiFailure&) {
  }
}

bool ReadBank(IStiDevice* device, std::span<const uint8_t, 10> cdb, ServiceDataPage& page) {
  try {
    StiEscapeScsi(device, cdb, page.Bytes(), StiDirection::In);
    return true;
  } catch (const StiScsiFailure&) {
    return false;
  }
}

void SetCount(HWND page, int field, uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%u", value);
  SetDlgItemTextA(page, field, text);
}

void ShowCounters(HWND page) {
  ServiceDataPage bank;
  bool read = false;
  UnderLock([&](IStiDevice* device) {
    TestUnitReady(device);
    read = ReadBank(device, kReadBank0Cdb, bank);
  });
  if (!read) return;
  SetCount(page, kTotalField, bank.Get(ServiceField::PaperSupply));
  SetCount(page, kRollerField, bank.CountSinceBase(ServiceField::RollerBaseCount));
  SetCount(page, kPadField, bank.CountSinceBase(ServiceField::PadBaseCount));
}

// Seconds since 1970 by the process clock, low 32 bits.
uint32_t CurrentTime() {
  std::tm local{};
  int ms = 0;
  GetClock().LocalTime(&local, &ms);
  return static_cast<uint32_t>(static_cast<int64_t>(std::mktime(&local)));
}

void ResetCounter(HWND page, bool roller) {
  const std::string question = PageString(kConfirmReset);
  const std::string caption = PageString(kConfirmCaption);
  if (MessageBoxA(GetActiveWindow(), question.c_str(), caption.c_str(), MB_YESNO | MB_ICONEXCLAMATION) != IDYES) {
    return;
  }
  bool failed = false;
  bool unlocked = false;
  const bool locked = UnderLock(
      [&](IStiDevice* device) {
        ServiceDataPage bank;
        if (!ReadBank(device, kReadBank0Cdb, bank)) {
          failed = true;
          return;
        }
        const uint32_t total = bank.Get(ServiceField::PaperSupply);
        const uint32_t now = CurrentTime();
        bank.RecordReplacement(roller ? wire::ReplacedPart::Roller : wire::ReplacedPart::Pad, now);
        bank.Set(ServiceField::ThirdReplacementCount, total);
        bank.Set(ServiceField::FurtherCounter, now);
        try {
          StiEscapeScsi(device, kSendBank0Cdb, bank.Bytes(), StiDirection::Out);
        } catch (const StiScsiFailure&) {
          failed = true;
        }
      },
      &unlocked);
  if (!locked) return;
  // The box comes after the lock is given back, so that nobody waits on the device while it stands.
  if (failed) {
    const std::string text = PageString(kCannotReset);
    const std::string errorCaption = PageString(kErrorCaption);
    MessageBoxA(page, text.c_str(), errorCaption.c_str(), MB_OK | MB_ICONERROR);
  }
  if (unlocked) ShowCounters(page);
}

// The device's mode: escape 2 answers it, and a device in mode 1 is set to 1 again by escape 3.
// Both in the pointer form: the answer's address as in-buffer, the value in place of an address.
bool SettleDeviceMode(IStiDevice* device) {
  if (device->LockDevice(kLockTimeoutMs) != wire::kStiOk) return false;
  uint32_t answer = 0;
  device->Escape(kEscapeAskMode, &answer, 0, nullptr, 0, nullptr);
  if (answer == 1) device->Escape(kEscapeSetMode, reinterpret_cast<void*>(uintptr_t{1}), 0, nullptr, 0, nullptr);
  return device->UnLockDevice() == wire::kStiOk;
}

bool HasTerminatedName(const StiDeviceInformation* info) {
  return info && std::memchr(info->internalName, 0, sizeof info->internalName) != nullptr;
}

bool Initialise(HWND page, LPARAM param) {
  PageState& s = State();
  if (StiCreateInstanceW(nullptr, STI_VERSION, &s.sti, nullptr) != wire::kStiOk) {
    s.sti = nullptr;
    return false;
  }
  const auto* record = reinterpret_cast<const PROPSHEETPAGEA*>(param);
  s.info = record ? reinterpret_cast<const StiDeviceInformation*>(record->lParam) : nullptr;
  SetWindowLongPtrA(page, DWLP_USER, reinterpret_cast<LONG_PTR>(s.info));
  if (!HasTerminatedName(s.info)) {
    s.info = nullptr;
    return false;
  }
  if (IsWindows2000()) {
    if (!s.windows2000.Take()) return false;
    s.accessTaken = true;
  }
  IStiDevice* device = nullptr;
  if (s.sti->CreateDevice(s.info->internalName, STI_DEVICE_MODE_STATUS_AND_DATA, &device, nullptr) != wire::kStiOk ||
      !device) {
    return false;
  }
  s.device = device;
  if (!SettleDeviceMode(device)) return false;
  s.settingsChanged = false;
  UnderLock([](IStiDevice* d) {
    TestUnitReady(d);
    uint8_t inquiry[kInquirySize] = {};
    try {
      StiEscapeScsi(d, kInquiryCdb, inquiry, StiDirection::In);
    } catch (const StiScsiFailure&) {
    }
  });
  ShowCounters(page);
  // The settings bank is read as the page always did; nothing on the page shows it.
  UnderLock([](IStiDevice* d) {
    TestUnitReady(d);
    ServiceDataPage settings;
    ReadBank(d, kReadBank1Cdb, settings);
  });
  return true;
}

void CleanUp() {
  PageState& s = State();
  if (s.device) {
    s.device->UnLockDevice();
    s.device->Release();
    s.device = nullptr;
  }
  // Access taken is given back even when the device never opened, so the driver is not kept out.
  if (s.accessTaken) {
    s.windows2000.GiveBack();
    s.accessTaken = false;
  }
  if (s.sti) {
    s.sti->Release();
    s.sti = nullptr;
  }
  s.info = nullptr;
}

INT_PTR PageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      OutputDebugLine("OnInitDialog in");
      if (!Initialise(page, lParam)) {
        EnableWindow(GetDlgItem(page, kResetRollerButton), FALSE_);
        EnableWindow(GetDlgItem(page, kResetPadButton), FALSE_);
        return FALSE_;
      }
      OutputDebugLine("OnInitDialog out TRUE");
      return TRUE_;
    }
    case WM_COMMAND:
      if (HIWORD(wParam) != BN_CLICKED) return FALSE_;
      if (LOWORD(wParam) == kResetRollerButton) ResetCounter(page, true);
      else if (LOWORD(wParam) == kResetPadButton) ResetCounter(page, false);
      else return FALSE_;
      return TRUE_;
    case WM_NOTIFY: {
      const auto* notify = reinterpret_cast<const NMHDR*>(lParam);
      if (!notify) return FALSE_;
      if (notify->code == PSN_APPLY) {
        if (!State().info || !State().sti) return FALSE_;
        SetWindowLongPtrA(page, DWLP_MSGRESULT, PSNRET_NOERROR);
        return TRUE_;
      }
      if (notify->code == PSN_RESET) {
        State().settingsChanged = false;
        return TRUE_;
      }
      return FALSE_;
    }
    case WM_DESTROY:
      CleanUp();
      return FALSE_;
    default:
      return FALSE_;
  }
}

}  // namespace

}  // namespace cpl

CPL_EXPORT platform::BOOL EnumStiPropPages(StiDeviceInformation* device, LPFNADDPROPSHEETPAGE addPage,
                                           platform::LPARAM data) {
  using namespace platform::ui;
  PROPSHEETPAGEA record;
  record.dwFlags = PSP_DEFAULT;
  record.hInstance = cpl::PageModule();
  record.pszTemplate = MAKEINTRESOURCEA(cpl::kMaintenancePage);
  record.pfnDlgProc = cpl::PageProc;
  record.lParam = reinterpret_cast<platform::LPARAM>(device);
  const HPROPSHEETPAGE page = CreatePropertySheetPageA(&record);
  if (!page) return platform::FALSE_;
  if (!addPage || !addPage(page, data)) {
    DestroyPropertySheetPage(page);
    return platform::FALSE_;
  }
  return platform::TRUE_;
}

// The resources are registered when the library is loaded, as a module's are.
__attribute__((constructor)) static void RegisterPageResources() { cpl::PageModule(); }
