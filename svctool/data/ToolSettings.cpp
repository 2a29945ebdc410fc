#include "svctool/data/ToolSettings.h"

#include <array>

#include "svctool/common/ProfileArchive.h"
#include "svctool/data/Setting.h"

namespace {

using E = CToolSettings::Entry;
using S = CToolSettings;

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
static_assert(kToolSettingEntries.size() == 34);

}  // namespace

std::span<const CToolSettings::Entry> CToolSettings::Entries() { return kToolSettingEntries; }

bool CToolSettings::Serialize(bool load) {
  bool ok = true;
  for (const Entry& e : kToolSettingEntries) {
    if (load) {
      if (e.number) GetProfileArchiveLong(this->*e.number, kSection, e.name, e.defaultValue);
      else GetProfileArchiveString(this->*e.text, kSection, e.name, "");
    } else if (e.writtenBack) {
      ok &= e.number ? WriteProfileArchiveLong(this->*e.number) : WriteProfileArchiveString(this->*e.text);
    }
  }
  return ok;
}

bool CToolSettings::Save(const CSetting& setting) {
  xResolution.SetValue(setting.xResolution);
  yResolution.SetValue(setting.yResolution);
  windowWidthDefault.SetValue(setting.width);
  windowLengthDefault.SetValue(setting.length);
  scanningSide.SetValue(setting.duplex);
  compoDefaultValue.SetValue(setting.composition);
  rgbDefaultValue.SetValue(setting.sourceType);
  return Serialize(false);
}

void CToolSettings::InitSetting(CSetting& setting) const {
  setting.xResolution = static_cast<uint16_t>(xResolution.Value());
  setting.yResolution = static_cast<uint16_t>(yResolution.Value());
  setting.length = windowLengthDefault.Value();
  setting.width = windowWidthDefault.Value();
  setting.duplex = scanningSide.Value();
  setting.composition = compoDefaultValue.Value();
  setting.bitsPerSample = 12;
  setting.samplesPerPixel = 1;
  setting.bytesPerLine = (setting.width + 1) & ~1;
  setting.reserved1 = 0;
  setting.reserved2 = 0;
  setting.dropoutFront = setting.dropoutBack = 0;
  setting.emphasisFront = setting.emphasisBack = 0;
  setting.sourceType = kSourceFeeder;
}
