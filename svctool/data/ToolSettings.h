#pragma once
// The scanner's tool settings: named values of the profile section "Scanner" (adjustment targets
// and limits, the setting's defaults, double-feed defaults, a motor-check wait, two log file
// names). Each remembers the value it was loaded with, so that a store writes back only what
// changed; the double-feed defaults and the motor-check wait are never written back (a user may
// still set them in the profile).

#include <cstdint>
#include <span>
#include <string_view>

#include "svctool/common/OxaArchive.h"

class CSetting;

class CToolSettings {
 public:
  static constexpr std::string_view kSection = "Scanner";

  COxaArchiveString logFile;
  COxaArchiveLong offsetTarget;
  COxaArchiveLong gainTarget1;
  COxaArchiveLong gainTarget2;
  COxaArchiveLong sp1Target2;
  COxaArchiveString checkerLogFile;
  COxaArchiveLong sensorCheckLevelA;
  COxaArchiveLong sensorCheckLevelB;
  COxaArchiveLong sp1Max;
  COxaArchiveLong sp1Min;
  COxaArchiveLong gainMax;
  COxaArchiveLong gainMin;
  COxaArchiveLong offsetMax;
  COxaArchiveLong offsetMin;
  COxaArchiveLong sp1Default;
  COxaArchiveLong gainDefault;
  COxaArchiveLong offsetDefault;
  COxaArchiveLong ledDefault;
  COxaArchiveLong resistMax;
  COxaArchiveLong resistDetectHeight;
  COxaArchiveLong xResolution;
  COxaArchiveLong yResolution;
  COxaArchiveLong windowWidthDefault;
  COxaArchiveLong windowLengthDefault;
  COxaArchiveLong scanningSide;
  COxaArchiveLong sppDefaultValue;
  COxaArchiveLong compoDefaultValue;
  COxaArchiveLong rgbDefaultValue;
  COxaArchiveLong dfdDefaultTarget;
  COxaArchiveLong dfdDefaultThickness;
  COxaArchiveLong dfdDefaultPaper;
  COxaArchiveLong dfdDefaultReceiveLight;
  COxaArchiveLong dfdDefaultTargetLightRange;
  COxaArchiveLong motorCheckWaitTime;

  // One row per entry, in load order.
  struct Entry {
    const char* name;
    COxaArchiveLong CToolSettings::*number;  // null for a text
    COxaArchiveString CToolSettings::*text;  // null for a number
    int32_t defaultValue;                    // numbers; texts default to empty
    bool writtenBack;
  };
  static std::span<const Entry> Entries();

  // Loading reads every entry with its default; storing writes the changed values of the entries
  // that are written back. False when the profile refused a write (the others are still tried).
  bool Serialize(bool load);
  // Takes the setting's resolutions, window, sides, composition and source type as the new
  // defaults, then stores.
  bool Save(const CSetting& setting);
  // Fills a setting from the defaults: resolutions, window, sides and composition from the
  // profile values; 12 bits, 1 sample, bytes per line the width rounded up to even, the reserved
  // words and the dropout and emphasis bytes 0, a feeder source. A resolution, width or length
  // that the profile holds outside what the setting can take (0, negative, a resolution beyond
  // 16 bits) is replaced by the entry's default, with a line in the tool log.
  void InitSetting(CSetting& setting) const;
};
