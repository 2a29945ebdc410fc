// Finding the model and connecting its device, and the cached pointers of the standard tags.
#include <strings.h>

#include <cstring>
#include <string>

#include "framework/SDKErrors.h"
#include "framework/device/SDKDevC.h"
#include "framework/dialogs/SDKModuleName.h"
#include "framework/driver/SDKDriverBaseC.h"
#include "framework/settings/Setscan.h"
#include "framework/stdtags/StdDeviceTags.h"
#include "framework/tags/SDKTagBaseC.h"
#include "platform/time/Clock.h"

namespace {

constexpr uint32_t kHourMs = 3600000;
constexpr const char kOn[] = " on ";
// Errors of the connection that end the search at once.
constexpr int32_t kConnectionRefused = -4646;
constexpr int32_t kConnectionGone = -4640;
constexpr size_t kModelSize = 128;
constexpr size_t kConnectionSize = 64;

// Keeps what a char array of this size could hold beside its terminator: 128 leaves 127
// characters. The size must not be 0, as size - 1 would wrap and cut nothing.
std::string Cut(const std::string& text, size_t size) { return text.substr(0, size - 1); }

}  // namespace

SDKDriverBaseC::SDKDriverBaseC() : m_Device(std::make_unique<SDKDevC>()) { m_Device->SetUserPointer(this); }

// Runs while the members still exist, so the windows are gone before the device and the tags are.
SDKDriverBaseC::~SDKDriverBaseC() { ForgetDialogWindows(); }

// Takes ownership and destroys the previous device, so references from an earlier GetDevice()
// dangle afterwards. Null is refused before anything changes. Clearing the prepared flag makes the
// next PrepareDevice() initialize the new device.
void SDKDriverBaseC::SetDevice(std::unique_ptr<SDKDevC> device) {
  if (!device) IsisThrow(ERR_BAD_ARGUMENT);
  m_Device = std::move(device);
  m_Device->SetUserPointer(this);
  m_DevicePrepared = false;
}

// Works once per device. The flag is set last, so a throw on the way leaves the preparation to be
// done again by the next call.
void SDKDriverBaseC::PrepareDevice() {
  if (m_DevicePrepared) return;
  m_Device->Initialize(0);
  m_Device->SetTimeout(ModelCaps().GetLong(12003, 1000));
  m_DevicePrepared = true;
}

bool SDKDriverBaseC::CheckDevice(const char*) { return true; }

void SDKDriverBaseC::SetEnumerating(bool on) noexcept {
  m_Enumerating.store(on);
  m_Device->SetBuildingDeviceList(on);
}

void SDKDriverBaseC::ForgetDeviceList() {
  // The cast gives null both for an undeclared tag and for one of another class; then there is no
  // list to forget.
  if (auto* config = dynamic_cast<SDKStdConfig1C*>(StdTag(SDKStdTagId::kConfig1))) config->ForgetList();
}

// ---- OpenDevice ----

void SDKDriverBaseC::OpenDevice() {
  // Time measured from this tick starts at one hour instead of zero.
  m_EmptyFeederTick = platform::GetClock().TickCount() - kHourMs;
  int32_t remembered = 0;
  // The first pass uses the stored choice, the second what the dialog left behind. An error thrown
  // by TryOpenDevice skips the dialog and the second pass.
  for (int pass = 0; pass < 2; ++pass) {
    if (TryOpenDevice(pass == 1, &remembered)) return;
    ForgetDeviceList();
    if (pass == 0) ShowDeviceSelection();
  }
  // A selection error of the first pass survives a second pass that fails without one, and is
  // reported in place of the general code.
  IsisThrow(remembered ? remembered : ERR_NO_DEVICE);
}

// False means the search may go on; a throw ends it. Only a selection error is written to
// remembered.
bool SDKDriverBaseC::TryOpenDevice(bool secondPass, int32_t* remembered) {
  SDKTagBaseC* scannerId = FindTag(ISIS_TAG_SCANNER_ID);
  std::string model = scannerId ? scannerId->GetAscii() : "";
  std::string connection;
  const std::string section = SDKGetModuleName();
  // Config_1's own text: reading its validated value would list the devices.
  SDKTagBaseC* config = FindTag(ISIS_TAG_CONFIG_1);
  const std::string configText = config ? config->GetAsciiRaw() : "";
  // The search starts at index 1 so that the model has at least one character. "M1 on usb" is
  // split at index 2 into "M1" and "usb".
  const size_t on = configText.size() > 1 ? configText.find(kOn, 1) : std::string::npos;
  if (on != std::string::npos) {
    model = configText.substr(0, on);
    connection = configText.substr(on + std::strlen(kOn));
  } else {
    // On the second pass the stored model replaces the tag's, which may still name the model that
    // just failed.
    if (model.empty() || secondPass) model = GetSetscanString(section.c_str(), "Model", "");
    connection = GetSetscanString(section.c_str(), "Connection", "");
  }
  model = Cut(model, kModelSize);
  connection = Cut(connection, kConnectionSize);
  if (model.empty() || connection.empty()) return false;

  // Model names lie under consecutive ids; the first id without a text ends the list, so a gap
  // would hide the models after it. The first name that matches decides: no later one is tried.
  for (uint32_t set = SDK_CAPS_SET_M470;; ++set) {
    const char* name = GetStringResource(set);
    if (!name && set == static_cast<uint32_t>(SDK_CAPS_SET_M470)) name = GetStringResource(131);
    if (!name) return false;
    if (strcasecmp(Cut(name, kModelSize).c_str(), model.c_str()) != 0) continue;

    PrepareDevice();
    const int32_t selected = IsisGuard([&] { m_Device->SelectDevice(connection); });
    if (selected == kConnectionRefused || selected == kConnectionGone) IsisThrow(selected);
    if (selected < 0) {
      *remembered = selected;
      return false;
    }
    // Built for the candidate set alone; the driver's own set changes only once the device has
    // proved to match.
    const SDKCapsC caps(static_cast<int32_t>(set), GetCapabilities());
    const char* identity = caps.GetString(12001, "");
    if (m_Device->Match(identity, caps.GetString(12002, ""), caps.GetLong(12000, 36)) &&
        (m_Device->IsSimulated() || CheckDevice(identity))) {
      SetCapsSet(static_cast<int32_t>(set));
      if (scannerId) scannerId->SetAscii(model.c_str());
      return true;
    }
    // The selection succeeded but the device is another model, so it is closed before the next
    // attempt.
    m_Device->CloseDevice();
    return false;
  }
}

void SDKDriverBaseC::ShowDeviceSelection() {
  // The dialog answers cancel when nobody is there to choose; a chosen device is written to
  // setscan.ini, where the second pass finds it.
  ConfigureDialog(GetWindow());
}

// ---- Standard tags ----

SDKTagBaseC* SDKDriverBaseC::StdTag(SDKStdTagId id) const {
  const auto k = static_cast<size_t>(id);
  if (k >= static_cast<size_t>(kSDKStdTagCount)) return nullptr;
  // The acquire pairs with the release store below: a thread that sees the flag also sees the
  // pointer. A missing tag is cached as null too, and stays so until ForgetStdTags().
  if (m_StdTagFound[k].load(std::memory_order_acquire)) return m_StdTags[k].load(std::memory_order_relaxed);
  const SDKStdTagKey& key = kSDKStdTagKeys[k];
  SDKTagBaseC* tag = nullptr;
  if (key.name) {
    tag = FindTagByName(key.name);
  } else {
    for (int32_t i = 0; i < GetTagCount() && !tag; ++i) {
      if (GetTagEntry(i).m_Tag->GetNumber() == key.number) tag = GetTagEntry(i).m_Tag;
    }
  }
  m_StdTags[k].store(tag, std::memory_order_relaxed);
  m_StdTagFound[k].store(true, std::memory_order_release);
  return tag;
}

int32_t SDKDriverBaseC::StdLong(SDKStdTagId id, int32_t missing, int32_t index) {
  SDKTagBaseC* tag = StdTag(id);
  return tag ? tag->GetValidLong(index, false) : missing;
}

void SDKDriverBaseC::ForgetStdTags() noexcept {
  // Clearing the flags is enough, since StdTag() reads a pointer only when its flag is set.
  for (auto& found : m_StdTagFound) found.store(false);
}

void SDKDriverBaseC::FindFrameworkTags() {
  ForgetStdTags();
  using enum SDKStdTagId;
  // What the framework cannot work without.
  static constexpr SDKStdTagId kRequiredNames[] = {kWindow, kMode, kUnits, kXPositionInch, kYPositionInch,
                                                   kImageWidthInch, kImageLengthInch, kBrightnessAuto,
                                                   kBrightnessManual, kContrastAuto, kContrastManual};
  static constexpr uint16_t kRequiredNumbers[] = {256, 257, 258, 259, 262, 277, 282, 283, 286, 287, 1281, 1282, 1294};
  for (SDKStdTagId id : kRequiredNames) {
    if (!StdTag(id)) IsisThrow(ERR_TAG_NOT_FOUND);
  }
  for (uint16_t number : kRequiredNumbers) GetTag(number);
  // Looks up the optional tags as well, so that later StdTag() calls are answered from the cache,
  // null included.
  for (int32_t k = 0; k < kSDKStdTagCount; ++k) StdTag(static_cast<SDKStdTagId>(k));
}
