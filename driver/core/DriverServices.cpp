// Common services of the driver: capability readers, error texts and the error box, the host
// program's settings file and the settings read through the accessor.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>

#include "driver/core/OxaDriverC.h"
#include "driver/core/SupportLibrary.h"
#include "driver/dialogs/PixProfileC.h"
#include "framework/dialogs/SDKModuleName.h"
#include "host/isis/runtime/Dv1.h"
#include "platform/process/HostProgram.h"
#include "platform/ui/MessageBox.h"

namespace {
constexpr int32_t kImprinterError = -4791;
constexpr int32_t kHardwareProblem = -4431;
constexpr size_t kHardwareTextBytes = 256;
constexpr int32_t kHostPathUnreadable = -4433;
constexpr size_t kErrorTextBytes = 2048;
constexpr uint32_t kTitleResource = 129;
}  // namespace

// Gives null instead of throwing when memory runs out, so callers have to check the pointer, as
// GetCapsString does.
std::unique_ptr<SDKCapsC> OxaDriverC::CreateCapsReader() const {
  return std::unique_ptr<SDKCapsC>(new (std::nothrow) SDKCapsC(GetCapsSet(), GetCapabilities()));
}

// The memo receives the current capability set with each request, because MatchSTI can change that
// set between calls.
int32_t OxaDriverC::GetCapsLong(int32_t id, int32_t def) const {
  return m_CapsMemo.GetLong(GetCapabilities(), GetCapsSet(), id, def);
}

const char* OxaDriverC::GetCapsString(int32_t id, const char* def) const {
  const std::unique_ptr<SDKCapsC> reader = CreateCapsReader();
  return reader ? reader->GetString(id, def) : def;
}

const char* OxaDriverC::FindPairName(const char*) const { return nullptr; }

bool OxaDriverC::FindPageSizeByName(const char*, SDKRatC*, SDKRatC*) const { return false; }

bool OxaDriverC::IsStiDevice() const {
  const OxaDeviceC& device = StiDevice();
  return !device.IsSimulated() && !device.IsAspiSelected();
}

bool OxaDriverC::HasHostValue() const {
  // The runtime's markers for "no value".
  constexpr uint16_t kNoValue = 0x7FFF;
  constexpr uint16_t kNoValueEither = 0x7FFE;
  // Preset to the marker, so a call that reports success without writing a value still reads as
  // "no value".
  uint16_t value = kNoValue;
  if (Dv1GetHostValue(GetInstanceBlock(), &value) != 0) return false;
  return value != kNoValue && value != kNoValueEither;
}

bool OxaDriverC::GetImprinterErrorText(char*, size_t) { return false; }

// Tries the special sources first and ends at the first that supplies a text; GetString is the
// last resort and gets the code as passed in, not the reduced one. Codes from -65536 to -1 are
// taken as they are, others by their high half: -290390016 becomes -4431, the hardware problem.
void OxaDriverC::GetErrorText(int32_t code, char* buffer, size_t size) {
  if (!buffer || size == 0) return;
  buffer[0] = '\0';
  // An ISIS result carries the code in its high half.
  const int32_t plain =
      (code >= -65536 && code <= -1) ? code : static_cast<int16_t>(static_cast<uint32_t>(code) >> 16);
  if (plain == kImprinterError && GetImprinterErrorText(buffer, size)) return;
  if (GetVirtualScannerErrorText(plain, buffer, size)) return;
  // The hardware text needs a recorded diagnostic above zero; without one the code falls through
  // to the general string.
  if (plain == kHardwareProblem && pM->m_HardwareDiagnostic > 0) {
    char text[kHardwareTextBytes];
    GetHardwareErrorText(pM->m_HardwareDiagnostic, text);
    // Cuts the text to the caller's size and ends it with a null character, since the caller's
    // buffer may be smaller than the local one.
    std::snprintf(buffer, size, "%s", text);
    return;
  }
  GetString(code, buffer, size);
}

// A null window means the driver's own window. A null caption means the title resource, or an
// empty title if that is lacking.
int32_t OxaDriverC::ShowErrorBox(platform::ui::HWND window, int32_t code, const char* caption, uint32_t type) {
  auto text = std::make_unique<char[]>(kErrorTextBytes);
  GetErrorText(code, text.get(), kErrorTextBytes);
  if (!caption) caption = GetStringResource(kTitleResource);
  return platform::ui::MessageBoxA(window ? window : GetWindow(), text.get(), caption ? caption : "", type);
}

// Reads the profile on the first call and then answers from the member block, so later profile
// edits go unnoticed while the flag is set. The member's prior value is the default.
int32_t OxaDriverC::GetGomiEraseMode() {
  if (!pM->m_GomiEraseModeRead) {
    pM->m_GomiEraseMode = PixProfile().GetInt(SDKGetModuleName().c_str(), "GomiEraseMode", pM->m_GomiEraseMode);
    pM->m_GomiEraseModeRead = true;
  }
  return pM->m_GomiEraseMode;
}

// The suffix is added after the program's extension, not in place of it: scan.exe with module abc
// gives scan.exe.abc.ini in the program's folder.
std::filesystem::path HostSettingsFile(const std::filesystem::path& program, const std::string& module) {
  return program.string() + "." + module + ".ini";
}

int32_t OxaDriverC::ApplyHostSettings() {
  const auto program = platform::process::HostProgramPath();
  if (!program) return kHostPathUnreadable;
  const std::filesystem::path file = HostSettingsFile(*program, SDKGetModuleName());
  std::error_code error;
  // Having no settings file is the normal case and counts as success.
  if (!std::filesystem::is_regular_file(file, error)) return 0;
  TagRestoreFile(GetProfileName().c_str(), file.c_str());
  return 0;
}

// ---- Support library ----

void OxaDriverC::SaveSupportRecord() { ::SaveSupportRecord(pM->m_SupportRecord); }

void OxaDriverC::RestoreSupportRecord() { ::RestoreSupportRecord(pM->m_SupportRecord); }

// The leading :: is essential: without it the name would find this member, which would then call
// itself endlessly.
int32_t OxaDriverC::IsMultiStartChecked() { return ::IsMultiStartChecked(); }

int32_t OxaDriverC::InstallExceptionHandler() { return ::InstallExceptionHandler(PixProfile()); }
