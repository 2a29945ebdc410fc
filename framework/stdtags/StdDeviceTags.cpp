// Device selection, scan source, feeding and batch tags.
#include "framework/stdtags/StdDeviceTags.h"

#include <strings.h>

#include <cstring>

#include "framework/SDKErrors.h"
#include "framework/device/SDKDevC.h"
#include "framework/dialogs/SDKModuleName.h"
#include "framework/settings/Setscan.h"
#include "platform/text/NoCase.h"

namespace {

// Joins model and connection in the device texts and splits them again, so both directions must
// share this one string.
constexpr const char kOn[] = " on ";
// Translated both when listed and when compared in SetAscii, so the two sides match in each
// language.
constexpr const char kNoDevices[] = "No Devices Found";

using D = SDKStdLongDesc;

const SDKStdLongDesc kRescanDesc{.name = "Rescan", .kind = D::kRange, .maximum = 1, .step = 1};
// No values here: the single choice comes from FeatureValue through the base class.
const SDKStdLongDesc kFeederDesc{.name = "Feeder", .number = ISIS_TAG_FEEDER, .kind = D::kList};
const SDKStdLongDesc kMaxPagesDesc{.name = "MaxPages", .number = ISIS_TAG_MAX_PAGES, .kind = D::kList};
const SDKStdLongDesc kScanTypeDesc{
    .name = "ScanType", .number = ISIS_TAG_SCAN_TYPE, .saved = true, .kind = D::kList,
    .texts = {
        {.value = 0, .text = "Automatic"},
        {.value = 1, .text = "Transparency"},
        {.value = 2, .text = "Flatbed"},
        {.value = 3, .text = "Feeder"},
        {.value = 4, .text = "Duplex"},
        {.value = 5, .text = "Back then Front"},
        {.value = 6, .text = "Back Only"},
    },
    .otherText = "Bad ScanType Choice"};
const SDKStdLongDesc kTwainScanModeDesc{
    .name = "TwainScanMode", .number = ISIS_TAG_TWAIN_SCAN_MODE, .saved = true, .kind = D::kList,
    .texts = {
        {.value = 0, .text = "Batch"},
        {.value = 1, .text = "Page"},
    },
    .otherText = "Bad Value"};
const SDKStdLongDesc kManualTimeoutDesc{
    .name = "ManualTimeout", .number = ISIS_TAG_MANUAL_TIMEOUT, .saved = true, .kind = D::kList};
const SDKStdLongDesc kNopageTimeoutDesc{
    .name = "NopageTimeout", .number = ISIS_TAG_NOPAGE_TIMEOUT, .saved = true, .kind = D::kRange, .minimum = 100,
    .maximum = 32000, .step = 1, .defaultValue = 250};
const SDKStdLongDesc kScanAheadDesc{
    .name = "ScanAhead", .number = ISIS_TAG_SCAN_AHEAD, .kind = D::kList, .values = {0, 1}};
const SDKStdLongDesc kScanAheadMaxPagesDesc{
    .name = "ScanAheadMaxPages", .number = ISIS_TAG_SCAN_AHEAD_MAX_PAGES, .kind = D::kRange, .step = 1};
const SDKStdLongDesc kScanAheadPagesDesc{
    .name = "ScanAheadPages", .number = ISIS_TAG_SCAN_AHEAD_PAGES, .kind = D::kAny};
const SDKStdLongDesc kMoreSettingsDesc{.name = "MoreSettings", .number = ISIS_TAG_MORE_SETTINGS, .kind = D::kList};
const SDKStdLongDesc kExtendedDialogDesc{
    .name = "ExtendedDialog", .number = ISIS_TAG_EXTENDED_DIALOG, .kind = D::kList};
const SDKStdLongDesc kYieldProcDesc{.name = "YieldProc", .number = ISIS_TAG_YIELD_PROC, .kind = D::kAny};

std::string ModuleSection() { return SDKGetModuleName(); }

// The last " on " that starts at most five characters before the end, searching backwards.
size_t LastOn(const std::string& text) {
  // A shorter text has no room for the separator and one character after it, and the subtraction
  // below would wrap around. "A on B" has six characters, so the search starts at 1 and finds it;
  // "A on " starts at 0 and finds nothing, because the connection is empty.
  if (text.size() < 5) return std::string::npos;
  return text.rfind(kOn, text.size() - 5);
}

}  // namespace

const SDKStdLongDesc kSDKStdUseOldAffects{
    .name = "UseOldAffects", .number = ISIS_TAG_USE_OLD_AFFECTS, .kind = D::kList, .values = {0, 1}, .defaultValue = 1};
const SDKStdLongDesc kSDKStdBufsize{
    .name = "Bufsize", .number = ISIS_TAG_BUFSIZE, .kind = D::kList, .values = {8192}, .defaultValue = 8192};
const SDKStdLongDesc kSDKStdMaxTime{
    .name = "MaxTime", .number = ISIS_TAG_MAX_TIME, .kind = D::kList, .values = {10}, .defaultValue = 10};
const SDKStdLongDesc kSDKStdBell{.name = "Bell", .number = ISIS_TAG_BELL, .kind = D::kList, .values = {0}};
const SDKStdLongDesc kSDKStdDisableTimer{
    .name = "DisableTimer", .number = ISIS_TAG_DISABLE_TIMER, .kind = D::kList, .values = {0, 1}};
const SDKStdLongDesc kSDKStdJobSepDetected{
    .name = "JobSepDetected", .number = ISIS_TAG_JOB_SEP_DETECTED, .kind = D::kAny};
// Eject texts 4 and 6 have always read the same.
const SDKStdLongDesc kSDKStdDetectJobSep{
    .name = "DetectJobSep", .number = ISIS_TAG_DETECT_JOB_SEP, .saved = true, .kind = D::kList, .values = {0},
    .texts = {
        {.value = 0, .text = "Off"},
        {.value = 1, .text = "Scan Separator"},
        {.value = 2, .text = "Eject Separator"},
        {.value = 3, .text = "Scan Separator & Stop Scanning"},
        {.value = 4, .text = "Eject on Scanning & Stop Scanning"},
        {.value = 5, .text = "Eject on Scanning"},
        {.value = 6, .text = "Eject on Scanning & Stop Scanning"},
    },
    .otherText = "Bad Value"};

// ---- Configurations ----

SDKChoicePtrC SDKStdConfigurationsC::GetChoices() const {
  // An entry without text gets a prompt in its place, so the set does not show an empty line.
  if (!m_Entry.m_Text.Get() || !*m_Entry.m_Text.Get()) m_Entry = SDKAsciiChoiceItemC(Translate("Select Device"));
  return SDKChoicePtrC::Make<SDKChoiceListAsciiC>(1, &m_Entry, m_Entry, GetChoiceManager());
}

// ---- Config_1 ----

void SDKStdConfig1C::InitValues() {
  SDKTagAsciiC::InitValues();
  m_ListBuilt = false;
  // While this holds, GetChoices takes any text and lists no devices, so initialising the tag does
  // not touch the hardware.
  m_AnyText = true;
}

SDKChoicePtrC SDKStdConfig1C::GetChoices() const {
  if (m_AnyText) return SDKChoicePtrC::Make<SDKChoiceAnyAsciiC>(this, "");
  // Devices are listed on the first request and the result is kept until the list is forgotten.
  // BuildList leaves at least one entry, which the call to front() below depends on.
  if (!m_ListBuilt) BuildList();
  const SDKAsciiChoiceItemC& first = m_Entries.front();
  return SDKChoicePtrC::Make<SDKChoiceListAsciiC>(static_cast<int32_t>(m_Entries.size()), m_Entries.data(), first,
                                                  GetChoiceManager());
}

void SDKStdConfig1C::BuildList() const {
  m_Entries.clear();
  SDKDriverBaseC& driver = Driver();
  driver.PrepareDevice();
  std::string filter;
  if (SDKTagBaseC* scannerId = Tag(SDKStdTagId::kScannerId)) filter = scannerId->GetAscii();
  // Ends the enumerating state even when listing throws; otherwise the driver would stay in it.
  struct Enumerating {
    SDKDriverBaseC& driver;
    explicit Enumerating(SDKDriverBaseC& d) : driver(d) { driver.SetEnumerating(true); }
    ~Enumerating() { driver.SetEnumerating(false); }
  };
  {
    Enumerating scope(driver);
    ListDevices(filter);
    // A scanner id that matches no device is dropped, and all models are tried before the list is
    // given up as empty.
    if (m_Entries.empty() && !filter.empty()) ListDevices("");
  }
  // The value 0 marks this entry as naming no set, which the DefaultPageSize tag relies on to
  // leave the current one alone.
  if (m_Entries.empty()) m_Entries.emplace_back(Translate(kNoDevices), 0, 0);
  // Set last, so that a listing cut short by an exception is started again on the next request.
  m_ListBuilt = true;
}

// Tries each model against each device found, so one device gives as many entries as there are
// models that match it.
void SDKStdConfig1C::ListDevices(const std::string& filter) const {
  SDKDriverBaseC& driver = Driver();
  SDKDevC& device = driver.GetDevice();
  device.StartEnum();
  std::string name, description;
  while (device.NextDevice(&name, &description)) {
    // Matching switches the driver's set, so the one in use is remembered for each device and put
    // back after the last model.
    const int32_t savedSet = driver.GetCapsSet();
    // Sets are numbered without gaps from the first; the first number without a model name ends
    // the walk. A gap would hide the models behind it.
    for (uint32_t set = SDK_CAPS_SET_M470;; ++set) {
      const char* model = driver.GetStringResource(set);
      // Only the first set has a second place for its name.
      if (!model && set == static_cast<uint32_t>(SDK_CAPS_SET_M470)) model = driver.GetStringResource(131);
      if (!model) {
        driver.SetCapsSet(savedSet);
        break;
      }
      if (!filter.empty() && strcasecmp(filter.c_str(), model) != 0) continue;
      const SDKCapsC caps(static_cast<int32_t>(set), driver.GetCapabilities());
      // Connections with these beginnings, in any case, are listed without being asked what they
      // are, so they appear under each model that passes the filter.
      const bool unprobed =
          platform::text::StartsWithNoCase(name, "Network - ") || platform::text::StartsWithNoCase(name, "Citrix") || platform::text::StartsWithNoCase(name, "none");
      if (!unprobed) {
        // The set must be current before Match runs, as the comparison concerns this model's data.
        driver.SetCapsSet(static_cast<int32_t>(set));
        if (!device.Match(caps.GetString(SDK_CAP_INQUIRY_DATA, ""), caps.GetString(SDK_CAP_INQUIRY_MASK, ""),
                          caps.GetLong(SDK_CAP_INQUIRY_LENGTH, 36))) continue;
      }
      // Entries past the limit are dropped silently, while the walk goes on and still restores the
      // set.
      if (m_Entries.size() < kMaxEntries) {
        // The set number travels as the entry's first value, so a chosen text leads back to its
        // model.
        m_Entries.emplace_back((std::string(model) + kOn + name).c_str(), static_cast<int32_t>(set), 0);
      }
    }
  }
}

// Besides storing the text, this splits it into the two settings from which ResetAllToDefault
// joins it again.
void SDKStdConfig1C::SetAscii(const char* text) {
  SDKTagAsciiC::SetAscii(text);
  const std::string value = text ? text : "";
  const std::string section = ModuleSection();
  // Only the connection is cleared; the stored model stays.
  if (value == Translate(kNoDevices)) WriteSetscanString(section.c_str(), "Connection", "");
  const size_t on = LastOn(value);
  // A text that names no model and connection leaves both settings as they are.
  if (on == std::string::npos) return;
  // "ModelA on Port1" is split at 6: "ModelA" is the model, and what follows the four characters
  // of the separator, "Port1", is the connection.
  WriteSetscanString(section.c_str(), "Model", value.substr(0, on).c_str());
  WriteSetscanString(section.c_str(), "Connection", value.substr(on + std::strlen(kOn)).c_str());
}

// Restores the last device from the settings. The driver is marked busy meanwhile, and its earlier
// state is put back and returned, so nested resets leave the outer one in charge.
bool SDKStdConfig1C::ResetAllToDefault() {
  const bool previous = Driver().SetTagBusy(true);
  const std::string section = ModuleSection();
  const std::string joined =
      GetSetscanString(section.c_str(), "Model", "") + kOn + GetSetscanString(section.c_str(), "Connection", "");
  try {
    // Calls the base directly, because this class's SetAscii would write the same two settings
    // back.
    SDKTagAsciiC::SetAscii(joined.c_str());
  } catch (int) {
    // A value that cannot be stored leaves the previous one.
  }
  Driver().SetTagBusy(previous);
  return previous;
}

const char* SDKStdConfig1C::GetChoiceText(int32_t k, int32_t mask) const {
  if (m_AnyText) return SDKTagAsciiC::GetChoiceText(k, mask);
  // The set, and with it a filtered copy of the entries, is gone when this returns.
  SDKChoicePtrC choices = GetChoices();
  const char* text = choices->GetAscii(k);
  // The returned pointer stays good until the next call on this tag; a missing text becomes an
  // empty one.
  m_ChoiceText = text ? text : "";
  return m_ChoiceText.c_str();
}

// ---- Rescan ----

const SDKStdLongDesc& SDKStdRescanC::Desc() noexcept { return kRescanDesc; }

// Works as a button: 1 triggers a rescan, other values do nothing, and none is stored. The list is
// forgotten after the bus scan, so the next request for choices sees the new devices.
void SDKStdRescanC::SetLong(int32_t, int32_t value) {
  if (value != 1) return;
  Driver().GetDevice().RescanBus();
  if (auto* config = dynamic_cast<SDKStdConfig1C*>(Tag(SDKStdTagId::kConfig1))) config->ForgetList();
}

// Unavailable only if the tag exists and reads 0; when it is missing, rescanning is offered.
bool SDKStdRescanC::IsAvailable() const {
  SDKTagBaseC* citrix = Tag(SDKStdTagId::kNotUsingCitrix);
  return !(citrix && citrix->GetValidLong(0, false) == 0);
}

// ---- Feeder and MaxPages ----

SDKChoicePtrC SDKStdFeatureValueC::GetChoices() const {
  // The feature is asked once, on the first request, and then kept, so later changes to the
  // features do not show while m_Taken holds.
  if (!m_Taken) {
    m_Value = {FeatureValue()};
    m_Taken = true;
  }
  return SDKStdList(m_Value, m_Value.front(), GetChoiceManager());
}

const SDKStdLongDesc& SDKStdFeederC::Desc() noexcept { return kFeederDesc; }
const SDKStdLongDesc& SDKStdMaxPagesC::Desc() noexcept { return kMaxPagesDesc; }

// ---- ScanType, TwainScanMode, ManualTimeout ----

const SDKStdLongDesc& SDKStdScanTypeC::Desc() noexcept { return kScanTypeDesc; }

// The features decide which types are offered; the texts come from the description, and a number
// it does not know reads "Bad ScanType Choice".
SDKChoicePtrC SDKStdScanTypeC::GetChoices() const { return SDKStdList(F().m_ScanTypeList, 0, GetChoiceManager()); }

const SDKStdLongDesc& SDKStdTwainScanModeC::Desc() noexcept { return kTwainScanModeDesc; }

SDKChoicePtrC SDKStdTwainScanModeC::GetChoices() const {
  static const std::vector<SDKLongC> kBoth{0, 1};
  static const std::vector<SDKLongC> kPage{1};
  // With this bit both modes are offered and Batch is the default; without it Page is the only
  // choice and so the default too.
  const std::vector<SDKLongC>& list = (F().m_SourceFlags & 4u) ? kBoth : kPage;
  return SDKStdList(list, list.front(), GetChoiceManager());
}

const SDKStdLongDesc& SDKStdManualTimeoutC::Desc() noexcept { return kManualTimeoutDesc; }

// Both bits are required; either one alone does not offer a timeout.
bool SDKStdManualTimeoutC::Offered() const {
  return (F().m_SourceFlags & 0x1000u) && (F().m_SourceFlags & 0x10000u);
}

SDKChoicePtrC SDKStdManualTimeoutC::GetChoices() const {
  if (!Offered()) return SDKChoicePtrC::Make<SDKChoiceOneLongC>(0);
  const auto& t = F().m_ManualTimeout;
  // The three numbers are minimum, maximum and default, in that order.
  return SDKStdRange(t[0], t[1], 1, t[2], GetChoiceManager());
}

// Has a meaning only with manual feeding switched on; a missing ManualFeed tag counts as off.
bool SDKStdManualTimeoutC::IsAvailable() const {
  SDKTagBaseC* manualFeed = Tag(SDKStdTagId::kManualFeed);
  return manualFeed && manualFeed->GetValidLong(0, false) != 0;
}

// Matches the default of GetChoices in both cases, so the value used while disabled is one the set
// contains.
int32_t SDKStdManualTimeoutC::GetDisabledValue() const { return Offered() ? F().m_ManualTimeout[2] : 0; }

// ---- Feeding ----

const SDKStdLongDesc& SDKStdNopageTimeoutC::Desc() noexcept { return kNopageTimeoutDesc; }

const SDKStdLongDesc& SDKStdScanAheadC::Desc() noexcept { return kScanAheadDesc; }

void SDKStdScanAheadC::SetLong(int32_t i, int32_t value) {
  SDKStdLongC::SetLong(i, value);
  // Turning scan ahead off also tells the driver to stop, after the new value is stored.
  if (value == 0) Driver().SetScanStop();
}

const SDKStdLongDesc& SDKStdScanAheadMaxPagesC::Desc() noexcept { return kScanAheadMaxPagesDesc; }

SDKChoicePtrC SDKStdScanAheadMaxPagesC::GetChoices() const {
  // The top is the device's own page limit, and 0 is the default.
  return SDKStdRange(0, F().m_MaxPages, 1, 0, GetChoiceManager());
}

const SDKStdLongDesc& SDKStdScanAheadPagesC::Desc() noexcept { return kScanAheadPagesDesc; }

// The framework keeps no pages of its own ahead: its scan queue is empty until the engine runs.
int32_t SDKStdScanAheadPagesC::GetLong(int32_t) const { return 0; }

// ---- Dialog offers ----

void SDKStdDialogOfferC::InitValues() {
  SDKStdLongC::InitValues();
  // Asked once at initialisation. The answer becomes the only choice, so the tag can hold just 1
  // or 0 and tells a caller whether the dialog exists.
  m_Offered = HasDialog() ? 1 : 0;
}

SDKChoicePtrC SDKStdDialogOfferC::GetChoices() const { return SDKChoicePtrC::Make<SDKChoiceOneLongC>(m_Offered); }

const SDKStdLongDesc& SDKStdMoreSettingsC::Desc() noexcept { return kMoreSettingsDesc; }

// An empty name for dialog 1 means the driver offers none.
bool SDKStdMoreSettingsC::HasDialog() { return !Driver().GetDialogName(1).empty(); }

const SDKStdLongDesc& SDKStdExtendedDialogC::Desc() noexcept { return kExtendedDialogDesc; }

// The driver module carries no dialog resources of its own.
bool SDKStdExtendedDialogC::HasDialog() { return false; }

// ---- YieldProc ----

const SDKStdLongDesc& SDKStdYieldProcC::Desc() noexcept { return kYieldProcDesc; }

void SDKStdYieldProcC::SetLong(int32_t i, int32_t value) {
  SDKStdLongC::SetLong(i, value);
  // The driver gets its own copy besides the stored tag value, and only after the base has
  // accepted it.
  Driver().SetYieldValue(value);
}
