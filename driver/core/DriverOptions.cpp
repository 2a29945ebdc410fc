// Options read when the driver opens, device matching, the language list and the host program's
// tag defaults.
#include <algorithm>
#include <climits>
#include <new>
#include <string>
#include <utility>

#include "driver/core/MakerFolder.h"
#include "driver/core/OxaDriverC.h"
#include "driver/core/TraceLog.h"
#include "driver/dialogs/COxaHelp.h"
#include "driver/dialogs/PixProfileC.h"
#include "driver/panel/VedAvaviC.h"
#include "framework/caps/SDKCapsIds.h"
#include "framework/dialogs/SDKModuleName.h"
#include "host/isis/runtime/Dv1.h"
#include "platform/process/HostProgram.h"
#include "platform/profile/Profile.h"
#include "platform/text/NoCase.h"

namespace {

constexpr const char kLanguageList[] = "oxalang.lst";
constexpr const char kHostDefaults[] = "default.ini";
constexpr int32_t kUsEnglish = 1033;
// The low ten bits of a Windows language identifier give its primary language: 1033 & 0x3FF is 9,
// and 3081, another English, gives 9 too.
constexpr int32_t kPrimaryLanguageMask = 0x3FF;
constexpr int32_t kDefaultBufferMegabytes = 64;
constexpr uint32_t kMegabyte = 0x100000;
// The page buffers count their size in 32 bits.
constexpr int32_t kMaxBufferMegabytes = 4095;
constexpr int32_t kDefaultContrastStep = 4;
constexpr int32_t kMinimumBrightness = 1;
constexpr int32_t kNoHostSection = -4608;
constexpr const char kPanelClassVersion[] = "0.008";

// An empty path tells the callers that the shared folder could not be had, so they must test
// empty() before using the result.
std::filesystem::path SharedFile(const char* name) {
  std::filesystem::path folder;
  if (GetMakerFolder(folder, static_cast<int32_t>(MakerFolderKind::kSharedFiles)) != 0) return {};
  return folder / name;
}

int32_t ReadIntOr(const std::filesystem::path& file, const std::string& section, const std::string& key,
                  int32_t def) {
  return platform::profile::ReadInt(file, section, key).value_or(def);
}

}  // namespace

// ---- Options at open ----

void OxaDriverC::NewDriver() {
  WriteTraceLog("NewDriver Start");
  // The exchange makes the count rise once per driver object, even when NewDriver runs again on
  // the same one.
  if (!std::exchange(m_CountedOpen, true)) ++OpenDriverInstances();
  SDKDriverBaseC::NewDriver();

  // A buffer that cannot be had stays empty; its users check.
  pM->m_pPageFrontImageBuffer.reset(new (std::nothrow) PageImageBufferC());
  pM->m_pPageBackImageBuffer.reset(new (std::nothrow) PageImageBufferC());

  const std::string section = SDKGetModuleName();
  const char* module = section.c_str();
  PixProfileC& profile = PixProfile();
  // The runtime's present language is the default, so a profile without iLanguage changes nothing.
  // This has to come before the availability check further down, which tests the language set
  // here.
  Dv1SetLanguage(profile.GetInt(module, "iLanguage", Dv1GetLanguage()));

  pM->m_StopWords[0] = pM->m_StopWords[1] = 0;

  const int32_t writeLog = profile.GetInt(module, "WriteLog", kTraceLogOff);
  CreatePanelObjects(module, writeLog != 0);
  // Only the low 16 bits of WriteLog become the trace mode. The lines traced before this point
  // fall under whatever mode was in force earlier.
  SetTraceLogMode(static_cast<uint16_t>(writeLog));
  SetLogTimeMode(profile.GetInt(module, "LogTimeMode", 0));
  SetImageDumpEnabled(profile.GetInt(module, "WriteImage", 0) != 0);
  if (IsTraceLogOn()) {
    const char* version = GetStringResource(128);
    WriteTraceLog(version ? version : "");
    const char* panelVersion = Panel() ? Panel()->GetVersion() : nullptr;
    WriteTraceLogF("Vedavavi.dll Version %s", panelVersion ? panelVersion : "");
    WriteTraceLogF("VedAvaviC Version %s", kPanelClassVersion);
  }

  ClearPageBuffers(true, true);
  pM->UseVirtualScanner.store(false);
  const int32_t maximum = GetCapsLong(SDK_CAP_BRIGHTNESS_MAXIMUM, 255);
  // Middle of the range from 1 to the maximum, in whole numbers: a maximum of 255 gives (255 - 1)
  // / 2 + 1 = 128.
  pM->m_DefaultBrightness = (maximum - kMinimumBrightness) / 2 + 1;
  pM->m_DefaultContrast = kDefaultContrastStep;
  int32_t megabytes = profile.GetInt(module, "BufferSize", kDefaultBufferMegabytes);
  // A negative size counts as unset and becomes 64, zero is kept, and anything above 4095 is cut
  // to 4095.
  if (megabytes < 0) megabytes = kDefaultBufferMegabytes;
  megabytes = std::min(megabytes, kMaxBufferMegabytes);
  // The cap above keeps this product within 32 bits: 4095 megabytes are 4293918720 bytes, while
  // 4096 would wrap round to 0.
  pM->m_PageBufferBytes = static_cast<uint32_t>(megabytes) * kMegabyte;
  for (auto* buffer : {pM->m_pPageFrontImageBuffer.get(), pM->m_pPageBackImageBuffer.get()}) {
    if (buffer) buffer->SetMaximumSize(pM->m_PageBufferBytes);
  }

  // Stored before the fallback, so the member keeps the language asked for even when the runtime
  // is switched to US English on the next line.
  pM->m_SavedLanguage = Dv1GetLanguage();
  if (!IsLanguageAvailable(pM->m_SavedLanguage)) Dv1SetLanguage(kUsEnglish);
  // The module's handle alone: its dialogs and texts are registered when the first dialog asks
  // for them, which a batch without dialogs never does.
  OxaHelp().SetModuleHandle(reinterpret_cast<uintptr_t>(SDKDriverBaseC::GetResourceModule()));
  // Read from the runtime again rather than taken from m_SavedLanguage, because the fallback may
  // have changed it; the help object must follow the language really in use.
  OxaHelp().SetLanguageID(Dv1GetLanguage());

  UpdateScannerState(0, 0xFFFF);
  RestoreSupportRecord();
  pM->m_BaseUnit = GetBaseUnit();
  WriteTraceLog("NewDriver End");
}

// Looks the language up both by its full number and by its primary language, so 3081 is tried as
// 3081 and as 9. Without a list file every language counts as available.
bool OxaDriverC::IsLanguageAvailable(int32_t languageId) {
  const std::filesystem::path list = SharedFile(kLanguageList);
  std::error_code error;
  if (list.empty() || !std::filesystem::is_regular_file(list, error)) return true;
  const std::string full = std::to_string(languageId);
  const std::string primary = std::to_string(languageId & kPrimaryLanguageMask);
  // The Languages section turns a number into the key name used in the other sections. A number
  // without an entry there serves as its own key.
  const std::string fullName = platform::profile::ReadString(list, "Languages", full).value_or(full);
  const std::string primaryName = platform::profile::ReadString(list, "Languages", primary).value_or(primary);

  const std::string module = SDKGetModuleName();
  // The module's own section outranks Common. A 1 under either name accepts, even if the other
  // holds 0; failing that, a 0 under either refuses. Other values, including the -1 that stands
  // for a missing key, leave the decision to Common, where a missing key means no.
  const int32_t own[2] = {ReadIntOr(list, module, fullName, -1), ReadIntOr(list, module, primaryName, -1)};
  if (own[0] == 1 || own[1] == 1) return true;
  if (own[0] == 0 || own[1] == 0) return false;
  return ReadIntOr(list, "Common", fullName, 0) == 1 || ReadIntOr(list, "Common", primaryName, 0) == 1;
}

// Loads the tag defaults kept for the running host program. The section is the module name, a
// hyphen and the program's file name with its extension, so host scan.exe and module abc read
// [abc-scan.exe].
int32_t OxaDriverC::RestoreHostDefaults() {
  const std::filesystem::path file = SharedFile(kHostDefaults);
  const auto program = platform::process::HostProgramPath();
  if (file.empty() || !program) return kNoHostSection;
  const std::string section = SDKGetModuleName() + "-" + program->filename().string();
  const auto entries = platform::profile::ReadSection(file, section);
  // Checked before SetTagDefault so that a host without entries of its own leaves the tags as they
  // are.
  if (!entries || entries->empty()) return kNoHostSection;
  SetTagDefault(0);
  return TagRestoreFile(section.c_str(), file.c_str());
}

// ---- Device matching ----

bool OxaDriverC::MatchSTI(const char* description) {
  if (!description) {
    WriteTraceLog("MatchSTI return 0 because devicename is NULL");
    return false;
  }
  WriteTraceLogF("MatchSTI(\"%s\")", description);
  const SupportedDeviceEntry* list = GetSupportedDeviceList();
  if (!list) {
    WriteTraceLog("MatchSTI return 0 because lpDeviceList is NULL");
    return false;
  }
  const std::string section = SDKGetModuleName();
  PixProfileC& profile = PixProfile();
  // Sti is the default for both bus switches, and itself defaults to 1. With Sti=0 and StiUsb=1
  // only USB devices are accepted; with none of the three keys both buses are.
  const int32_t sti = profile.GetInt(section.c_str(), "Sti", 1);
  const bool scsi = profile.GetInt(section.c_str(), "StiScsi", sti) != 0;
  const bool usb = profile.GetInt(section.c_str(), "StiUsb", sti) != 0;
  WriteTraceLogF("bStiScsiEnabled=%d, bStiUsbEnabled=%d", scsi ? 1 : 0, usb ? 1 : 0);
  // The list ends at an entry whose name is null. The search stops there or at the first name
  // equal without regard to case, so of duplicate names the earlier one wins.
  const SupportedDeviceEntry* entry = list;
  while (entry->name && !platform::text::EqualsNoCase(entry->name, description)) ++entry;
  if (!entry->name || (entry->busKind != kBusScsi && entry->busKind != kBusUsb)) {
    WriteTraceLog("MatchSTI return 0 because not found");
    return false;
  }
  const bool accepted = entry->busKind == kBusScsi ? scsi : usb;
  WriteTraceLogF("MatchSTI return %d", accepted ? 1 : 0);
  // Selects the capability set of the matched model. A refused device leaves the earlier choice in
  // place.
  if (accepted) SetCapsSet(entry->modelNumber);
  return accepted;
}

bool OxaDriverC::DeviceMatch(std::string_view hex, std::string_view mask, int32_t length) {
  bool accepted = StiDevice().PassThroughMatch(hex, mask, length);
  const int32_t target = StiDevice().GetAddress().target;
  // The ID filter can only turn a match into a refusal, never the reverse, and simulated devices
  // are exempt from it.
  if (accepted && pM->m_DeviceIdFilterOn && !StiDevice().IsSimulated()) accepted = target == pM->m_DeviceIdFilter;
  // A string_view need not end in a null character, which %s requires, hence the copy. The mask
  // avoids one by passing its length through %.*s.
  const std::string pattern(hex);
  if (IsTraceLogOn()) {
    WriteTraceLogF("Match(\"%s\", \"%.*s\", %d) return %d", pattern.c_str(), static_cast<int>(mask.size()),
                   mask.data(), length, accepted ? 1 : 0);
  }
  WriteTraceLogF("%s ID = %d", pattern.c_str(), target);
  return accepted;
}
