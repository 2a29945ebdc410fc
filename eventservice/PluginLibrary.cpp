// The plug-in's entry points for the device event service: its load and unload, the thresholds
// from the device key (and the messenger's log-on entry), the counters at each arrival, and the
// poll of the operator panel. The messenger's entry points (Messenger.h) run in a desktop process.

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstdint>
#include <mutex>
#include <string>
#include <type_traits>

#include "eventservice/JobPipeServer.h"
#include "eventservice/Messenger.h"
#include "eventservice/MessengerAbi.h"
#include "eventservice/RunEntry.h"
#include "eventservice/ServiceTrace.h"
#include "eventservice/SharedCounters.h"
#include "host/eventsvc/EventServiceAbi.h"
#include "host/sti/scsi/StiEscapeScsi.h"
#include "platform/registry/Registry.h"
#include "wire/Bytes.h"
#include "wire/PanelPage.h"
#include "wire/ServiceDataPage.h"

// Keeps the exports under their plain C names and visible, because they are looked up by name at
// run time.
#define SVC_EXPORT extern "C" __attribute__((visibility("default")))

namespace svc {

namespace {

using platform::HKEY;
using sti::StiEscapeScsi;
using sti::StiScsiFailure;
using platform::HKEY_LOCAL_MACHINE;

// The defaults stand in when the registry value is missing; a stored 0 is a value and is used as
// it is.
constexpr uint32_t kDefaultRollerThreshold = 100000;
constexpr uint32_t kDefaultPadThreshold = 10000;
constexpr int32_t kDefaultIgnoreCount = 5;
constexpr int kPanelReads = 5;
constexpr int kDrainReads = 4;
constexpr const char* kServiceSettingsKey = "SOFTWARE\\Tarvo Electronics Inc.\\M470CSVC";

constexpr uint8_t kTestUnitReadyCdb[6] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
// The fifth byte is the allocation length: 0x24 is 36, so it must stay equal to kInquirySize.
constexpr uint8_t kInquiryCdb[6] = {0x12, 0x00, 0x00, 0x00, 0x24, 0x00};
// The transfer length sits in bytes 6 to 8, high byte first: 128 bytes here and 8 in the panel
// command below. It has to agree with the page buffer that is passed along.
constexpr uint8_t kReadServiceDataCdb[10] = {0x28, 0x00, wire::kDataTypeServiceData, 0x00, 0x00, 0x00, 0x00, 0x00,
                                             0x80, 0x00};
constexpr uint8_t kReadPanelCdb[10] = {0x28, 0x00, wire::kDataTypePanel, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00};
constexpr size_t kInquirySize = 36;
// Standard INQUIRY data holds the product identification in bytes 16 to 31, padded with spaces.
constexpr size_t kProductOffset = 16;
constexpr size_t kProductSize = 16;

// What the library holds for its process.
struct PluginState {
  // Guards the block, the key and the arrived flag. The ignore count is atomic instead, since
  // Notification polls without taking this lock.
  std::mutex lock;
  SharedCounters block;
  HKEY deviceData = nullptr;
  bool arrived = false;
  std::atomic<int32_t> ignoreCount{0};
};

// The function-local static is built on first use. g_Lifetime's constructor makes that first call,
// so the state is complete before g_Lifetime is and is destroyed after it.
PluginState& State() {
  static PluginState state;
  return state;
}

// Lowers the count by one but never below 0. When another thread changes it first, the failed
// exchange reloads count and the loop tests it again.
void LowerIgnoreCount() {
  int32_t count = State().ignoreCount.load();
  while (count > 0 && !State().ignoreCount.compare_exchange_weak(count, count - 1)) {
  }
}

int32_t IgnoreCountSetting() {
  const std::optional<platform::DWORD> value = platform::registry::GetDword(HKEY_LOCAL_MACHINE, kServiceSettingsKey, "ignore_count");
  // Unsigned in the registry: a value past the counter's range ignores as many presses as it can.
  return value ? static_cast<int32_t>(std::min<platform::DWORD>(*value, INT32_MAX)) : kDefaultIgnoreCount;
}

// Reads the eight-byte panel page once. A failed command leaves as StiScsiFailure, which the
// callers handle.
wire::PanelPage ReadPanel(IStiDevice* device) {
  wire::PanelPage page;
  StiEscapeScsi(device, kReadPanelCdb, page.Bytes(), wire::StiDirection::In);
  const auto& b = page.Bytes();
  SvcTrace("001 : ReadCDB byBuff = %02X %02X %02X %02X %02X %02X %02X %02X", b[0], b[1], b[2], b[3], b[4], b[5], b[6],
           b[7]);
  return page;
}

// The panel's event, or nothing (the reads ended without one, or failed).
std::optional<wire::PanelPage> PollPanel(IStiDevice* device) {
  // Reads again only while the panel is busy without an event, five times at most. A job number of
  // 0 ends the poll before the event is even looked at.
  for (int i = 0; i < kPanelReads; ++i) {
    const wire::PanelPage page = ReadPanel(device);
    if (page.JobNumber() == 0) {
      SvcTrace("113");
      return std::nullopt;
    }
    if (page.HasEvent()) return page;
    if (page.Busy() == 0) {
      SvcTrace("1111 3");
      return std::nullopt;
    }
    SvcTrace("1111 2");
  }
  return std::nullopt;
}

// Reads on until a page carries no event, four times at most, so that the press just taken is less
// likely to be found again by the next poll. A failure only ends the draining: the caller already
// holds its event.
void DrainPanel(IStiDevice* device) {
  try {
    for (int i = 0; i < kDrainReads; ++i) {
      if (!ReadPanel(device).HasEvent()) return;
    }
  } catch (const StiScsiFailure&) {
  }
}

// One poll. A reported press sets the ignore count, and each later poll that reaches the panel
// lowers it by one, with or without an event. With a setting of 5, presses found in the next five
// such polls are dropped and the sixth can report again.
StiEventGuid Notification(IStiDevice* device) {
  SvcTrace("GetNotificationForPemby start");
  // The servers come first because the job number is handed over through one of them. Without them
  // the panel is not read and the ignore count stays as it was.
  if (!StartJobPipeServers()) return kStiNoEvent;
  CJobPipeServerBetweenServiceAndQuorvel* quorvel = QuorvelServer();
  if (!quorvel) return kStiNoEvent;
  if (quorvel->get_DisableSVC()) {
    SvcTrace("Svc is locked.");
    SvcTrace("g_pJobPipeServer->get_DisableSVC() == TRUE");
    // While disabled the panel is left unread. Clearing the count lets the first press after
    // enabling count at once.
    State().ignoreCount.store(0);
    return kStiNoEvent;
  }
  std::optional<wire::PanelPage> event;
  try {
    event = PollPanel(device);
  } catch (const StiScsiFailure&) {
    // A failed read is treated as a poll without an event, so it lowers the ignore count too.
    event.reset();
  }
  if (!event) {
    LowerIgnoreCount();
    return kStiNoEvent;
  }
  SvcTrace("1111 1");
  // Draining comes before the ignore test, so an ignored press is taken off the panel as well.
  DrainPanel(device);
  if (State().ignoreCount.load() > 0) {
    SvcTrace("115 No sss");
    LowerIgnoreCount();
    return kStiNoEvent;
  }
  SvcTrace("115");
  // The job number is set before the event is returned, so it is in place when the service acts on
  // the event.
  quorvel->set_JobNumber(event->JobNumber());
  SvcTrace("SCAN_TO_PC");
  State().ignoreCount.store(IgnoreCountSetting());
  return kStiEventScanToPc;
}

// Fills the shared block for the messenger, holding the lock through the device commands. The name
// and the counters are read in separate try blocks, so a failure of one does not cost the other.
void Arrival(IStiDevice* device) {
  PluginState& state = State();
  std::lock_guard g(state.lock);
  state.block.Set(CounterField::DevicePresent, 1);
  // Remembered so that the unload clears the present flag only in a process that set it.
  state.arrived = true;
  try {
    std::array<uint8_t, kInquirySize> inquiry{};
    StiEscapeScsi(device, kInquiryCdb, inquiry, wire::StiDirection::In);
    std::string product(inquiry.begin() + kProductOffset, inquiry.begin() + kProductOffset + kProductSize);
    while (!product.empty() && (product.back() == ' ' || product.back() == '\0')) product.pop_back();
    state.block.SetProductName(product);
  } catch (const StiScsiFailure&) {
  }
  try {
    try {
      // Its failure is swallowed on its own, so the service data is still asked for.
      StiEscapeScsi(device, kTestUnitReadyCdb, {}, wire::StiDirection::None);
    } catch (const StiScsiFailure&) {
    }
    wire::ServiceDataPage page;
    // If this read throws, none of the counter fields below is touched and the block keeps its
    // earlier values.
    StiEscapeScsi(device, kReadServiceDataCdb, page.Bytes(), wire::StiDirection::In);
    using wire::ServiceField;
    state.block.Set(CounterField::RollerCount, page.CountSinceBase(ServiceField::RollerBaseCount));
    state.block.Set(CounterField::RollerResetTime, page.GetSigned(ServiceField::RollerResetTime));
    // Each pending flag is written after the count and reset time it belongs to.
    state.block.Set(CounterField::RollerPending, 1);
    state.block.Set(CounterField::PadCount, page.CountSinceBase(ServiceField::PadBaseCount));
    // The cast makes the word signed before it is widened to the 64-bit field: 0xFFFFFFFF is
    // stored as -1.
    state.block.Set(CounterField::PadResetTime, static_cast<int32_t>(page.Get(ServiceField::PadResetTime)));
    state.block.Set(CounterField::PadPending, 1);
  } catch (const StiScsiFailure&) {
  }
}

// Can run more than once: the key of an earlier call is closed first. Without a device key or its
// DeviceData subkey the default thresholds are published.
void Initialize(HKEY key) {
  PluginState& state = State();
  std::lock_guard g(state.lock);
  uint32_t roller = kDefaultRollerThreshold;
  uint32_t pad = kDefaultPadThreshold;
  if (state.deviceData) {
    platform::RegCloseKey(state.deviceData);
    state.deviceData = nullptr;
  }
  HKEY data = nullptr;
  if (key && platform::RegOpenKeyExA(key, "DeviceData", 0, platform::KEY_READ, &data) ==
                 platform::ERROR_SUCCESS) {
    state.deviceData = data;
    if (auto value = platform::registry::GetDword(data, "", "RollerWarnCount")) roller = *value;
    if (auto value = platform::registry::GetDword(data, "", "PadWarnCount")) pad = *value;
  }
  state.block.Set(CounterField::RollerThreshold, roller);
  state.block.Set(CounterField::PadThreshold, pad);
  // The result is not used: a missing messenger or a registry error does not undo the thresholds.
  InstallMessengerRunEntry();
}

// Process attach and detach: the library's load and unload. What it uses is made while it loads,
// so that it is still there when the library goes.
struct PluginLifetime {
  PluginLifetime() {
    PluginState& state = State();
    StopJobPipeServers();
    state.block.Open();
  }
  ~PluginLifetime();
};

PluginLifetime::~PluginLifetime() {
  PluginState& state = State();
  {
    // The lock is released at the end of this scope, before the pipe servers are stopped.
    std::lock_guard g(state.lock);
    if (state.deviceData) platform::RegCloseKey(state.deviceData);
    state.deviceData = nullptr;
    // m470-messenger loads this library too; its unload must not clear a flag that the service's
    // process set.
    if (state.arrived) {
      state.block.Set(CounterField::DevicePresent, 0);
      state.arrived = false;
    }
  }
  StopJobPipeServers();
  state.block.Close();
}

// Its construction and destruction are the load and unload hooks of the library.
PluginLifetime g_Lifetime;

}  // namespace

}  // namespace svc

// No exception may cross the C boundary, so each export catches everything. This one reports 1
// even when the work failed.
SVC_EXPORT int32_t Initialize(void*, platform::HKEY deviceKey) {
  try {
    svc::Initialize(deviceKey);
  } catch (...) {
  }
  return 1;
}

SVC_EXPORT int32_t DeviceArrival(IStiDevice* device) {
  try {
    svc::Arrival(device);
  } catch (...) {
  }
  return 1;
}

// Any exception becomes "no event", so the service simply polls again.
SVC_EXPORT StiEventGuid GetNotification(IStiDevice* device) {
  try {
    return svc::Notification(device);
  } catch (...) {
    return kStiNoEvent;
  }
}

SVC_EXPORT int32_t EntryPointUserMessage(platform::ui::HWND owner, platform::ui::HINSTANCE, const char*, int) {
  try {
    return svc::RunUserMessage(owner);
  } catch (...) {
    return 0;
  }
}

SVC_EXPORT int32_t EntryPointUserMessageDisplay(platform::ui::HWND owner, platform::ui::HINSTANCE, const char*, int) {
  try {
    return svc::RunUserMessageDisplay(owner);
  } catch (...) {
    return 0;
  }
}

SVC_EXPORT int32_t EntryPointUserMessageShutDown(platform::ui::HWND, platform::ui::HINSTANCE, const char*, int) {
  try {
    svc::RequestMessengerShutdown();
  } catch (...) {
  }
  return 0;
}

SVC_EXPORT int32_t EntryPointInst(platform::ui::HWND, platform::ui::HINSTANCE, const char*, int) {
  try {
    return svc::InstallAndStartMessenger();
  } catch (...) {
    return 0;
  }
}

// The messenger finds these by name and calls them through MessengerEntryPoint. C names carry no
// types, so a changed signature would still resolve; these checks stop the build instead.
static_assert(std::is_same_v<decltype(EntryPointUserMessage), MessengerEntryPoint>);
static_assert(std::is_same_v<decltype(EntryPointUserMessageDisplay), MessengerEntryPoint>);
static_assert(std::is_same_v<decltype(EntryPointUserMessageShutDown), MessengerEntryPoint>);
static_assert(std::is_same_v<decltype(EntryPointInst), MessengerEntryPoint>);
