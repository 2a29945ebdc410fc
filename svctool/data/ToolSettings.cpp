/*
 * Binds each tool setting to its profile key, its default and its permission to be stored through
 * one table of member pointers. Serialize walks that table in both directions, so loading and
 * storing cannot disagree about a name. Save copies a scan setting into the values and then
 * stores; InitSetting goes the other way and builds a fresh scan setting from them. Values have to
 * be loaded before InitSetting is of use, because it reads what the members hold and not the
 * profile.
 */
#include "svctool/data/ToolSettings.h"

#include <algorithm>
#include <array>

#include "svctool/common/ProfileArchive.h"
#include "svctool/common/ToolLog.h"
#include "svctool/data/Setting.h"

namespace {

using E = CToolSettings::Entry;
using S = CToolSettings;

// Each row sets exactly one of number and text, and Serialize picks the profile call by testing
// number. The names are the keys looked up in the profile, so they must stay spelled as they are:
// changing one would leave values already stored under the old key unread.
constexpr auto kToolSettingEntries = std::to_array<E>({
    {.name = "Log File", .number = nullptr, .text = &S::logFile, .defaultValue = 0, .writtenBack = true},
    {.name = "OffsetTarget", .number = &S::offsetTarget, .text = nullptr, .defaultValue = 70, .writtenBack = true},
    {.name = "GainTarget1", .number = &S::gainTarget1, .text = nullptr, .defaultValue = 3904, .writtenBack = true},
    {.name = "GainTarget2", .number = &S::gainTarget2, .text = nullptr, .defaultValue = 3904, .writtenBack = true},
    {.name = "SP1Target2", .number = &S::sp1Target2, .text = nullptr, .defaultValue = 3072, .writtenBack = true},
    {.name = "Checker Log File", .number = nullptr, .text = &S::checkerLogFile, .defaultValue = 0, .writtenBack = true},
    {.name = "SensorCheckLevelA", .number = &S::sensorCheckLevelA, .text = nullptr, .defaultValue = 2000, .writtenBack = true},
    {.name = "SensorCheckLevelB", .number = &S::sensorCheckLevelB, .text = nullptr, .defaultValue = 600, .writtenBack = true},
    {.name = "SP1 Max", .number = &S::sp1Max, .text = nullptr, .defaultValue = 852, .writtenBack = true},
    {.name = "SP1 Min", .number = &S::sp1Min, .text = nullptr, .defaultValue = 113, .writtenBack = true},
    {.name = "Gain Max", .number = &S::gainMax, .text = nullptr, .defaultValue = 255, .writtenBack = true},
    {.name = "Gain Min", .number = &S::gainMin, .text = nullptr, .defaultValue = 0, .writtenBack = true},
    {.name = "Offset Max", .number = &S::offsetMax, .text = nullptr, .defaultValue = 255, .writtenBack = true},
    {.name = "Offset Min", .number = &S::offsetMin, .text = nullptr, .defaultValue = 10, .writtenBack = true},
    {.name = "SP1 Default", .number = &S::sp1Default, .text = nullptr, .defaultValue = 434, .writtenBack = true},
    {.name = "Gain Default", .number = &S::gainDefault, .text = nullptr, .defaultValue = 15, .writtenBack = true},
    {.name = "Offset Default", .number = &S::offsetDefault, .text = nullptr, .defaultValue = 3, .writtenBack = true},
    {.name = "LED Default", .number = &S::ledDefault, .text = nullptr, .defaultValue = 1023, .writtenBack = true},
    {.name = "Resist Max", .number = &S::resistMax, .text = nullptr, .defaultValue = 200, .writtenBack = true},
    {.name = "Resist Detect Height", .number = &S::resistDetectHeight, .text = nullptr, .defaultValue = 10, .writtenBack = true},
    {.name = "XResolution", .number = &S::xResolution, .text = nullptr, .defaultValue = 600, .writtenBack = true},
    {.name = "YResolution", .number = &S::yResolution, .text = nullptr, .defaultValue = 600, .writtenBack = true},
    {.name = "Window Width Default", .number = &S::windowWidthDefault, .text = nullptr, .defaultValue = 5104, .writtenBack = true},
    {.name = "Window Length Default", .number = &S::windowLengthDefault, .text = nullptr, .defaultValue = 1000, .writtenBack = true},
    {.name = "Scanning Side", .number = &S::scanningSide, .text = nullptr, .defaultValue = 1, .writtenBack = true},
    {.name = "Spp Default Value", .number = &S::sppDefaultValue, .text = nullptr, .defaultValue = 1, .writtenBack = true},
    {.name = "Compo Default Value", .number = &S::compoDefaultValue, .text = nullptr, .defaultValue = 2, .writtenBack = true},
    {.name = "RGB Defalut Value", .number = &S::rgbDefaultValue, .text = nullptr, .defaultValue = 16, .writtenBack = true},
    {.name = "DFD Default Target", .number = &S::dfdDefaultTarget, .text = nullptr, .defaultValue = 96, .writtenBack = false},
    {.name = "DFD Default Thickness", .number = &S::dfdDefaultThickness, .text = nullptr, .defaultValue = 100, .writtenBack = false},
    {.name = "DFD Default Paper", .number = &S::dfdDefaultPaper, .text = nullptr, .defaultValue = 0x96, .writtenBack = false},
    {.name = "DFD Default Receive Light", .number = &S::dfdDefaultReceiveLight, .text = nullptr, .defaultValue = 107, .writtenBack = false},
    {.name = "DFD Default Target Light Range", .number = &S::dfdDefaultTargetLightRange, .text = nullptr, .defaultValue = 2, .writtenBack = false},
    {.name = "Motor Check Wait Time", .number = &S::motorCheckWaitTime, .text = nullptr, .defaultValue = 3000, .writtenBack = false},
});
// The class declares 34 values, so a row that is dropped or added by mistake stops the build. It
// checks only the count, not that each member appears once.
static_assert(kToolSettingEntries.size() == 34);

}  // namespace

// The span refers to a table that lives as long as the program, so callers may keep it.
std::span<const CToolSettings::Entry> CToolSettings::Entries() { return kToolSettingEntries; }

bool CToolSettings::Serialize(bool load) {
  bool ok = true;
  for (const Entry& e : kToolSettingEntries) {
    if (load) {
      // The entry's default is passed along for a key the profile lacks; texts have no default
      // column and pass an empty one.
      if (e.number) GetProfileArchiveLong(this->*e.number, kSection, e.name, e.defaultValue);
      else GetProfileArchiveString(this->*e.text, kSection, e.name, "");
    } else if (e.writtenBack) {
      // The &= form always evaluates its right side, so a refused write is remembered in ok but
      // does not keep the later entries from being tried. The call passes no section or name, so
      // it relies on the value object already knowing its place in the profile.
      ok &= e.number ? WriteProfileArchiveLong(this->*e.number) : WriteProfileArchiveString(this->*e.text);
    }
  }
  return ok;
}

// Not a mirror of InitSetting: the first six values are read back there, but sourceType is only
// stored, since a new setting starts with the feeder.
bool CToolSettings::Save(const CSetting& setting) {
  xResolution.SetValue(setting.xResolution);
  yResolution.SetValue(setting.yResolution);
  windowWidthDefault.SetValue(setting.width);
  windowLengthDefault.SetValue(setting.length);
  scanningSide.SetValue(setting.duplex);
  compoDefaultValue.SetValue(setting.composition);
  rgbDefaultValue.SetValue(setting.sourceType);
  // Stores through the whole table, so changes made earlier to other written-back values go out
  // together with these seven.
  return Serialize(false);
}

namespace {

// A default of the setting as the profile holds it, or the entry's own default when the profile's
// value does not fit the setting's field (a user may have put anything there).
int32_t UsableDefault(const CToolSettings& settings, COxaArchiveLong CToolSettings::*member, int32_t max) {
  // The member pointer serves twice: it reads the value here, and below it is the key that finds
  // the table row. It must therefore be a member listed in the table, as the search result is used
  // without a test for the end.
  const int32_t value = (settings.*member).Value();
  // With a maximum of 65535 a resolution of 70000 fails here, as do 0 and negative values, and the
  // entry's default of 600 is returned instead.
  if (value >= 1 && value <= max) return value;
  const auto entry = std::find_if(kToolSettingEntries.begin(), kToolSettingEntries.end(),
                                  [member](const CToolSettings::Entry& e) { return e.number == member; });
  // Only the returned number is replaced. The member keeps the value the profile gave, so the same
  // line is logged each time a setting is filled.
  WriteToolLog("The profile value \"%s\" = %d cannot be used; %d is used.\n", entry->name, value, entry->defaultValue);
  return entry->defaultValue;
}

}  // namespace

// Fills only the fields named here and leaves the rest of the setting, such as its origin, gains
// and LED levels, as the caller had them.
void CToolSettings::InitSetting(CSetting& setting) const {
  constexpr int32_t kMaxResolution = 0xFFFF;
  // The rounding below adds 1 to the width first. With 0x7FFFFFFE the sum is 0x7FFFFFFF and still
  // fits in 32 bits; one more would overflow a signed integer.
  constexpr int32_t kMaxWindow = 0x7FFFFFFE;  // the bytes per line are rounded up to even
  // The limit of 0xFFFF is what makes the narrowing cast lossless.
  setting.xResolution = static_cast<uint16_t>(UsableDefault(*this, &CToolSettings::xResolution, kMaxResolution));
  setting.yResolution = static_cast<uint16_t>(UsableDefault(*this, &CToolSettings::yResolution, kMaxResolution));
  setting.length = UsableDefault(*this, &CToolSettings::windowLengthDefault, kMaxWindow);
  setting.width = UsableDefault(*this, &CToolSettings::windowWidthDefault, kMaxWindow);
  setting.duplex = scanningSide.Value();
  setting.composition = compoDefaultValue.Value();
  setting.bitsPerSample = 12;
  setting.samplesPerPixel = 1;
  // Needs the width assigned above. Adding 1 and clearing the lowest bit keeps an even width,
  // 5104, and turns 5105 into 5106.
  setting.bytesPerLine = (setting.width + 1) & ~1;
  setting.reserved1 = 0;
  setting.reserved2 = 0;
  setting.dropoutFront = setting.dropoutBack = 0;
  setting.emphasisFront = setting.emphasisBack = 0;
  setting.sourceType = kSourceFeeder;
}
