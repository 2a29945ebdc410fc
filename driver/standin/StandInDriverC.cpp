#include "driver/standin/StandInDriverC.h"

#include <iterator>
#include <new>

#include "framework/driver/SDKDriverFactory.h"

namespace {

constexpr StandInLabel kWindowLabels[] = {{-1, "Back"}, {0, "Both"}, {1, "Front"}};
constexpr StandInLabel kScanTypeLabels[] = {{2, "Flatbed"}, {3, "Feeder"}, {4, "Duplex"}};
constexpr StandInLabel kOnOffLabels[] = {{0, "Off"}, {1, "On"}};
const SDKLongC kScanTypes[] = {2, 3, 4};
const SDKLongC kOnOff[] = {0, 1};
const SDKAsciiChoiceItemC kPageSizes[] = {{"Letter"}, {"Legal"}, {"A4"}, {"A5"}};

constexpr int32_t Count(const auto& array) { return static_cast<int32_t>(std::size(array)); }

const StandInTextDesc kScannerId{ISIS_TAG_SCANNER_ID, "ScannerID", nullptr, 0, "Tarvo M-470", true};
const StandInLongDesc kWindow{ISIS_TAG_WINDOW, "Window", StandInChoices::kRange, nullptr, 0, -1, 1, 1, 0,
                              kWindowLabels, Count(kWindowLabels), false, false, true};
const StandInLongDesc kScanType{ISIS_TAG_SCAN_TYPE, "ScanType", StandInChoices::kList, kScanTypes, Count(kScanTypes),
                                0, 0, 0, 3, kScanTypeLabels, Count(kScanTypeLabels), false, true, true};
const StandInLongDesc kBrightness{ISIS_TAG_BRIGHTNESS, "Brightness", StandInChoices::kRange, nullptr, 0, 0, 255, 1,
                                  128, nullptr, 0, true, true, true};
const StandInLongDesc kContrast{ISIS_TAG_CONTRAST, "Contrast", StandInChoices::kRange, nullptr, 0, 0, 250, 50, 100,
                                nullptr, 0, true, true, true};
// Text enhancement is off on this device: the tag reads its disabled value and ignores sets.
const StandInLongDesc kTextEnhanceBrightness{1850, "TextEnhanceBrightness", StandInChoices::kRange, nullptr, 0, 0,
                                             255, 1, 128, nullptr, 0, true, true, false};
const StandInRatDesc kXResolution{ISIS_TAG_XRESOLUTION, "XResolution", SDKRatC(50), SDKRatC(600), SDKRatC(50),
                                  SDKRatC(200), false, true};
const StandInTextDesc kPageSize{1294, "PageSize", kPageSizes, Count(kPageSizes), "Letter", true};
const StandInLongDesc kJobSepDetected{ISIS_TAG_JOB_SEP_DETECTED, "JobSepDetected", StandInChoices::kAny, nullptr, 0, 0,
                                      0, 0, 0, nullptr, 0, false, false, true};
const StandInLongDesc kUseOldAffects{ISIS_TAG_USE_OLD_AFFECTS, "UseOldAffects", StandInChoices::kList, kOnOff,
                                     Count(kOnOff), 0, 0, 0, 1, kOnOffLabels, Count(kOnOffLabels), false, false, true};

}  // namespace

StandInDriverC::StandInDriverC()
    : m_ScannerId(this, kScannerId),
      m_Window(this, kWindow),
      m_ScanType(this, kScanType),
      m_Brightness(this, kBrightness),
      m_Contrast(this, kContrast),
      m_TextEnhanceBrightness(this, kTextEnhanceBrightness),
      m_XResolution(this, kXResolution),
      m_PageSize(this, kPageSize),
      m_JobSepDetected(this, kJobSepDetected),
      m_UseOldAffects(this, kUseOldAffects) {}

StandInDriverC::~StandInDriverC() = default;

const char* StandInDriverC::GetStringResource(uint32_t id) const {
  if (id == 128) return "Tarvo M-470 Driver (framework stand-in)";
  return SDKDriverBaseC::GetStringResource(id);
}

SDKDriverBaseC* CreateDriverObject() { return new (std::nothrow) StandInDriverC(); }
