/*
 * Answers what a setting is worth by combining a constant table with an open registry key. A
 * lookup by key and name finds the row, Read works out what a missing value should mean by
 * following the row's fallbacks, and only then is the registry asked, with that result as the
 * default. Reading never compares a value with its range. That is the separate job of
 * VsRegistryRangeProblem, which goes through the same table and words the first violation as a
 * sentence. The table is constant and nothing is cached, so each call asks the registry again.
 */
#include "virtualscan/settings/RegistryValues.h"

#include <array>
#include <cstdio>
#include <strings.h>

#include "virtualscan/settings/OxaRegistry.h"

namespace {

using enum VsRegistryKey;

// The flatbed and the feeder rows share these four targets, so a change here moves the defaults of
// both.
constexpr uint32_t kShadingGray = 4312;
constexpr uint32_t kShadingRed = 4281;
constexpr uint32_t kShadingGreen = 4365;
constexpr uint32_t kShadingBlue = 4362;
// Default of FeederSRGB00, 11 and 22, while the other six cells default to 0; with nothing stored
// the nine values form a scaled unit matrix, which leaves the colours unmixed.
constexpr uint32_t kUnitMatrixOne = 1024;
// Ranges: the adjustment scan's lines, LED powers and levels of the device's 16-bit registers,
// sensor targets of its 12-bit samples. Waits and time spans have none: a long one is a choice.
constexpr uint32_t kMostAdjustLines = 256;
constexpr uint32_t kMostLedPower = 0xFFFF;
constexpr uint32_t kMostSensorLevel = 0xFFF;
constexpr uint32_t kMostShadingTarget = 0xFFFF;

// A name has to be unique within its key, since the lookup stops at the first match, but may recur
// in another key, as ShadingDebug does. A fallback must name a row of the same key; a misspelt one
// is passed over silently and the row's own standard counts, which is 0 in the rows that have a
// fallback. The order of the rows decides which of several bad settings is reported first.
constexpr VsRegistryValue kValues[] = {
    {.key = Module, .name = "WriteLog"},

    {.key = General, .name = "ScannerNextReadyTimeLimit", .standard = 120000},
    {.key = General, .name = "DebugScannerRawBinary"},
    {.key = General, .name = "RawScanImage"},
    {.key = General, .name = "Is12BitTransfer"},
    {.key = General, .name = "DebugImage"},
    {.key = General, .name = "DebugDuplexImage"},
    {.key = General, .name = "EnableAnaproAdjustment", .standard = 1},
    {.key = General, .name = "CancelAdjustImageSensor"},
    {.key = General, .name = "ManualAdjustAnaproSwitchOn"},
    {.key = General, .name = "CancelLightCurveAdj"},
    {.key = General, .name = "ShadingDebug"},
    {.key = General, .name = "ShadingFromFile"},
    {.key = General, .name = "AdjustScanLine", .standard = 8, .highest = kMostAdjustLines},
    {.key = General, .name = "ReAdjustmentTimeSpan", .standard = 300},
    {.key = General, .name = "FeederReferenceDarkPower", .standard = 200, .highest = kMostLedPower},
    {.key = General, .name = "LightTargetRate", .standard = 75, .lowest = 1, .highest = 100},
    {.key = General, .name = "FeederReferencePower", .standard = 1000, .standardAt300dpi = 500,
     .highest = kMostLedPower},
    {.key = General, .name = "DebugLightPower", .highest = kMostLedPower},
    {.key = General, .name = "DebugLightPowerStep", .standard = 1, .highest = kMostLedPower},
    {.key = General, .name = "FeederReferencePower.Color.Red", .standard = 3000, .standardAt300dpi = 1500,
     .highest = kMostLedPower},
    {.key = General, .name = "FeederReferencePower.Color.Green", .standard = 5000, .standardAt300dpi = 1500,
     .highest = kMostLedPower},
    {.key = General, .name = "FeederReferencePower.Color.Blue", .standard = 5000, .standardAt300dpi = 1500,
     .highest = kMostLedPower},
    {.key = General, .name = "FeederReferencePower.Color.Red.Op", .fallback = "FeederReferencePower.Color.Red",
     .highest = kMostLedPower},
    {.key = General, .name = "FeederReferencePower.Color.Green.Op", .fallback = "FeederReferencePower.Color.Green",
     .highest = kMostLedPower},
    {.key = General, .name = "FeederReferencePower.Color.Blue.Op", .fallback = "FeederReferencePower.Color.Blue",
     .highest = kMostLedPower},
    {.key = General, .name = "FeederReferencePower.Gray", .fallback = "FeederReferencePower", .highest = kMostLedPower},
    {.key = General, .name = "FeederReferencePower.Gray.Op", .fallback = "FeederReferencePower.Gray",
     .highest = kMostLedPower},
    {.key = General, .name = "OffsetAdjTarget", .standard = 96, .highest = kMostSensorLevel},
    {.key = General, .name = "OffsetAdjTarget.Feeder", .fallback = "OffsetAdjTarget", .highest = kMostSensorLevel},
    {.key = General, .name = "OffsetAdjTarget.Flatbed", .fallback = "OffsetAdjTarget", .highest = kMostSensorLevel},
    {.key = General, .name = "OffsetAdjTarget.Flatbed.Color", .fallback = "OffsetAdjTarget.Flatbed",
     .highest = kMostSensorLevel},
    {.key = General, .name = "OffsetAdjTarget.Flatbed.Color.Red", .fallback = "OffsetAdjTarget.Flatbed.Color",
     .highest = kMostSensorLevel},
    {.key = General, .name = "OffsetAdjTarget.Flatbed.Color.Green", .fallback = "OffsetAdjTarget.Flatbed.Color",
     .highest = kMostSensorLevel},
    {.key = General, .name = "OffsetAdjTarget.Flatbed.Color.Blue", .fallback = "OffsetAdjTarget.Flatbed.Color",
     .highest = kMostSensorLevel},
    {.key = General, .name = "OffsetAdjTarget.Flatbed.Gray", .fallback = "OffsetAdjTarget.Flatbed",
     .highest = kMostSensorLevel},
    {.key = General, .name = "OffsetAdjTarget.Flatbed.Gray.Odd", .fallback = "OffsetAdjTarget.Flatbed.Gray",
     .highest = kMostSensorLevel},
    {.key = General, .name = "OffsetAdjTarget.Flatbed.Gray.Even", .fallback = "OffsetAdjTarget.Flatbed.Gray",
     .highest = kMostSensorLevel},
    {.key = General, .name = "GainAdjTarget", .standard = 2730, .highest = kMostSensorLevel},
    {.key = General, .name = "GainAdjTarget.Feeder", .fallback = "GainAdjTarget", .highest = kMostSensorLevel},
    {.key = General, .name = "GainAdjTarget.Feeder.Color", .fallback = "GainAdjTarget.Feeder",
     .highest = kMostSensorLevel},
    {.key = General, .name = "GainAdjTarget.Feeder.Gray", .fallback = "GainAdjTarget.Feeder",
     .highest = kMostSensorLevel},
    {.key = General, .name = "GainAdjTarget.Flatbed", .fallback = "GainAdjTarget", .highest = kMostSensorLevel},
    {.key = General, .name = "GainAdjTarget.Flatbed.Color", .fallback = "GainAdjTarget.Flatbed",
     .highest = kMostSensorLevel},
    {.key = General, .name = "GainAdjTarget.Flatbed.Color.Red", .fallback = "GainAdjTarget.Flatbed.Color",
     .highest = kMostSensorLevel},
    {.key = General, .name = "GainAdjTarget.Flatbed.Color.Green", .fallback = "GainAdjTarget.Flatbed.Color",
     .highest = kMostSensorLevel},
    {.key = General, .name = "GainAdjTarget.Flatbed.Color.Blue", .fallback = "GainAdjTarget.Flatbed.Color",
     .highest = kMostSensorLevel},
    {.key = General, .name = "GainAdjTarget.Flatbed.Gray", .fallback = "GainAdjTarget.Flatbed",
     .highest = kMostSensorLevel},
    {.key = General, .name = "GainAdjTarget.Flatbed.Gray.Odd", .fallback = "GainAdjTarget.Flatbed.Gray",
     .highest = kMostSensorLevel},
    {.key = General, .name = "GainAdjTarget.Flatbed.Gray.Even", .fallback = "GainAdjTarget.Flatbed.Gray",
     .highest = kMostSensorLevel},
    {.key = General, .name = "TraceAnaproData"},

    {.key = Filter, .name = "DebugFilteringImage"},
    {.key = Filter, .name = "DebugFilteringImageLight"},
    {.key = Filter, .name = "GammaDebug"},
    {.key = Filter, .name = "CancelShading"},
    {.key = Filter, .name = "CancelSRGB"},
    {.key = Filter, .name = "CancelGamma"},
    {.key = Filter, .name = "CancelEdge"},
    {.key = Filter, .name = "CancelColorGap"},
    {.key = Filter, .name = "CancelCutOff"},
    {.key = Filter, .name = "CancelNewResCon"},
    {.key = Filter, .name = "ShadingTarget.Flatbed.Gray", .standard = kShadingGray, .highest = kMostShadingTarget},
    {.key = Filter, .name = "ShadingTarget.Flatbed.Red", .standard = kShadingRed, .highest = kMostShadingTarget},
    {.key = Filter, .name = "ShadingTarget.Flatbed.Green", .standard = kShadingGreen, .highest = kMostShadingTarget},
    {.key = Filter, .name = "ShadingTarget.Flatbed.Blue", .standard = kShadingBlue, .highest = kMostShadingTarget},
    {.key = Filter, .name = "ShadingTarget.Feeder.Gray", .standard = kShadingGray, .highest = kMostShadingTarget},
    {.key = Filter, .name = "ShadingTarget.Feeder.Red", .standard = kShadingRed, .highest = kMostShadingTarget},
    {.key = Filter, .name = "ShadingTarget.Feeder.Green", .standard = kShadingGreen, .highest = kMostShadingTarget},
    {.key = Filter, .name = "ShadingTarget.Feeder.Blue", .standard = kShadingBlue, .highest = kMostShadingTarget},
    {.key = Filter, .name = "ShadingDebug"},
    {.key = Filter, .name = "CustomSRGB"},
    {.key = Filter, .name = "FeederSRGB00", .standard = kUnitMatrixOne},
    {.key = Filter, .name = "FeederSRGB01"},
    {.key = Filter, .name = "FeederSRGB02"},
    {.key = Filter, .name = "FeederSRGB10"},
    {.key = Filter, .name = "FeederSRGB11", .standard = kUnitMatrixOne},
    {.key = Filter, .name = "FeederSRGB12"},
    {.key = Filter, .name = "FeederSRGB20"},
    {.key = Filter, .name = "FeederSRGB21"},
    {.key = Filter, .name = "FeederSRGB22", .standard = kUnitMatrixOne},
    {.key = Filter, .name = "DetectSize"},
    {.key = Filter, .name = "DetectSlantAndSize"},
    {.key = Filter, .name = "DebugVSRawBinary"},
    {.key = Filter, .name = "RawImage"},
    {.key = Filter, .name = "Resampling"},
};

// Fallback chains are short; a longer walk means a table mistake, and stops at the row's own default.
constexpr int kMaxFallbackDepth = 8;

// Compared for equality, so 200 or 600 dpi, and the 0 of a caller that gives no resolution, take
// the ordinary default.
constexpr uint32_t kResolutionOfOwnDefaults = 300;

// The optional is tested for being present, not for being nonzero, so a 300 dpi default of 0 would
// count too. FeederReferencePower gives 500 at 300 dpi and 1000 at any other resolution; a row
// without a 300 dpi default gives its standard at both.
uint32_t Standard(const VsRegistryValue& row, uint32_t resolution) {
  return resolution == kResolutionOfOwnDefaults && row.standardAt300dpi ? *row.standardAt300dpi : row.standard;
}

// Works from the least specific name back to the row asked for: each level's result becomes the
// default of the level above it. With only OffsetAdjTarget.Flatbed stored as 120, reading
// OffsetAdjTarget.Flatbed.Gray.Odd gets 96 from OffsetAdjTarget, then 120 from Flatbed, and hands
// 120 up through Gray to Odd. The registry must be the open key of row.key, which is not checked
// here.
uint32_t Read(const COxaRegistry& registry, const VsRegistryValue& row, uint32_t resolution, int depth) {
  uint32_t otherwise = Standard(row, resolution);
  // The null test has to come before the lookup, which turns the pointer into a string_view. The
  // depth test ends a chain that loops back on itself; the longest chain in the table takes three
  // steps, from a name such as GainAdjTarget.Flatbed.Color.Red to GainAdjTarget.
  if (row.fallback != nullptr && depth < kMaxFallbackDepth) {
    if (const VsRegistryValue* lessSpecific = FindVsRegistryValue(row.key, row.fallback)) {
      // The resolution goes along because the 300 dpi default may sit further down the chain:
      // FeederReferencePower.Color.Red.Op has none itself, yet gets 1500 at 300 dpi and 3000
      // otherwise through FeederReferencePower.Color.Red.
      otherwise = Read(registry, *lessSpecific, resolution, depth + 1);
    }
  }
  return registry.GetDWord(row.name, otherwise);
}

}  // namespace

// The views point at string literals and stay valid for the whole run. Each subkey brings its own
// leading backslash, so callers append it directly; Module yields an empty view, which leaves the
// module key itself.
std::string_view VsRegistrySubkey(VsRegistryKey key) {
  switch (key) {
    case General: return "\\General";
    case Filter: return "\\Filter";
    case Module: break;
  }
  return {};
}

std::string VsRegistryKeyPath(VsRegistryKey key, std::string_view moduleTitle) {
  return GetVScanKeyName(moduleTitle).append(VsRegistrySubkey(key));
}

// The span refers to the static table, so callers may keep it and pointers to its rows.
std::span<const VsRegistryValue> VsRegistryValues() { return kValues; }

// The lengths are compared first because strncasecmp looks at name.size() characters only: without
// that test GainAdjTarget would also match the start of GainAdjTarget.Feeder. It also means that
// name need not end in a null character.
const VsRegistryValue* FindVsRegistryValue(VsRegistryKey key, std::string_view name) {
  for (const VsRegistryValue& row : kValues) {
    const std::string_view rowName = row.name;
    if (row.key == key && rowName.size() == name.size() &&
        strncasecmp(rowName.data(), name.data(), name.size()) == 0) {
      return &row;
    }
  }
  return nullptr;
}

// Returns a stored value as it is, even one outside lowest and highest, so a caller that relies on
// the range has to run VsRegistryRangeProblem first.
uint32_t ReadVsRegistryValue(const COxaRegistry& registry, const VsRegistryValue& row, uint32_t resolution) {
  return Read(registry, row, resolution, 0);
}

// The key only selects the row; the registry passed in must already be the open key that belongs
// to it. The 0 for an unknown name cannot be told from a stored 0, so a misspelt switch looks
// switched off.
uint32_t ReadVsRegistryValue(const COxaRegistry& registry, VsRegistryKey key, std::string_view name,
                             uint32_t resolution) {
  const VsRegistryValue* row = FindVsRegistryValue(key, name);
  return row == nullptr ? 0 : ReadVsRegistryValue(registry, *row, resolution);
}

// Looks at each row's own stored value and not at its fallbacks, so a bad OffsetAdjTarget is
// reported once under its own name and not under the names that inherit it. It stops at the first
// problem; a second one shows only after the first is corrected.
std::string VsRegistryRangeProblem(const COxaRegistry& general, const COxaRegistry& filter) {
  for (const VsRegistryValue& row : kValues) {
    // With the full 32-bit range no value can fail, so rows such as ReAdjustmentTimeSpan cost no
    // registry access.
    if (row.lowest == 0 && row.highest == UINT32_MAX) continue;
    // Module rows get no key because the caller passes none for them; a range given to such a row
    // would go unchecked.
    const COxaRegistry* key = row.key == General ? &general : row.key == Filter ? &filter : nullptr;
    if (key == nullptr) continue;
    // Only a value that is there can be wrong: the defaults lie in their ranges.
    const uint32_t value = key->GetDWord(row.name, row.lowest);
    // A missing value came back as row.lowest and passes here. Both bounds are inclusive:
    // AdjustScanLine accepts 256 and reports 257, and a stored LightTargetRate of 0 fails against
    // its lowest of 1.
    if (value >= row.lowest && value <= row.highest) continue;
    // Short enough for an application's error text (127 characters): the key by its last parts.
    const std::string where = OwnModuleTitle().append(VsRegistrySubkey(row.key));
    char text[256];
    // snprintf cuts a longer sentence at 255 characters and still terminates it, so a long module
    // title cannot overrun the array.
    std::snprintf(text, sizeof text, "Virtual scanner setting %s (key %s) is %u; it must be %u to %u.", row.name,
                  where.c_str(), value, row.lowest, row.highest);
    return text;
  }
  return {};
}
