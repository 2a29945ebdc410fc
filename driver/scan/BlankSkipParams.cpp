/*
 * Decides whether a scanned page is blank from its count of dark dots. LoadBlankSkipParams lays
 * the file's values over the parameters, BlankSkipThreshold turns the slice setting into a dot
 * limit, and IsBlankByDotCount scales the page's count by resolution, with the addend from
 * BlankSkipAddend, before comparing the two. Loading has to come first, since the threshold and
 * the addend both read the loaded values.
 */
#include "driver/scan/BlankSkipParams.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/profile/Profile.h"

namespace {

constexpr size_t kTextMax = 254;
constexpr int32_t kSliceTurn = 50;
constexpr int32_t kLowSliceStep = 25;
constexpr double kTurnDots = 1250.0;
constexpr double kHighSliceStep = 0.02;

// Ties a key to the member it fills, so one loop can load the plain integers.
struct IntKey {
  const char* Key;
  int32_t BlankSkipParamsC::*Field;
};
constexpr IntKey kIntKeys[] = {
    {.Key = "MaxLimitDotCount", .Field = &BlankSkipParamsC::MaxLimitDotCount},
    {.Key = "ProductMaxLimitDotCount", .Field = &BlankSkipParamsC::ProductMaxLimitDotCount},
    {.Key = "Max", .Field = &BlankSkipParamsC::Max},
    {.Key = "Min", .Field = &BlankSkipParamsC::Min},
    {.Key = "Default", .Field = &BlankSkipParamsC::Default},
    {.Key = "TurningPoint", .Field = &BlankSkipParamsC::TurningPoint},
    {.Key = "TurningPointDotCount", .Field = &BlankSkipParamsC::TurningPointDotCount},
};

// A decimal text as a double; text that is no finite number counts as 0, so that a damaged file
// can neither disable nor force the test.
double ParsePlus(const std::string& text) {
  if (text.size() >= kTextMax) return 0.0;
  // strtod stops at the first character it cannot use, so "1.1x" gives 1.1; an overflow gives
  // infinity, which becomes 0 below.
  const double value = std::strtod(text.c_str(), nullptr);
  return std::isfinite(value) ? value : 0.0;
}

}  // namespace

bool LoadBlankSkipParams(BlankSkipParamsC& params, const std::filesystem::path& file, std::string_view module) {
  // With the error code, a failed lookup counts as no file instead of throwing.
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return true;
  const std::string section = std::string(module) + "_BlankSkip";
  for (const IntKey& key : kIntKeys) {
    if (const auto value = platform::profile::ReadInt(file, section, key.Key)) params.*key.Field = *value;
  }
  int32_t length = platform::profile::ReadInt(file, section, "BlankSkipPlusLength")
                       .value_or(BlankSkipParamsC::kDefaultPlusLength);
  // Keeps the writes inside the array; a zero or negative length skips the loop and leaves the
  // table alone.
  if (length > BlankSkipParamsC::kPlusSlots) length = BlankSkipParamsC::kPlusSlots;
  for (int32_t i = 0; i < length; ++i) {
    const auto text = platform::profile::ReadString(file, section, "BlankSkipPlus_" + std::to_string(i));
    params.BlankSkipPlus[static_cast<size_t>(i)] = ParsePlus(text.value_or("0.0"));
  }
  return true;
}

int32_t BlankSkipThreshold(const BlankSkipParamsC& params, int32_t slice) {
  double threshold = 0.0;
  if (slice < kSliceTurn) {
    threshold = static_cast<double>(kLowSliceStep) * slice;
  } else {
    // Both branches meet at slice 50 with 1250 dots; from there the line climbs to
    // ProductMaxLimitDotCount at slice 100, as 50 * 0.02 is 1.
    threshold = (params.ProductMaxLimitDotCount - kTurnDots) * kHighSliceStep * (slice - kSliceTurn) + kTurnDots;
  }
  return static_cast<int32_t>(std::trunc(threshold));
}

double BlankSkipAddend(const BlankSkipParamsC& params, int32_t resolution) {
  for (size_t i = 0; i + 1 < params.BlankSkipPlus.size(); i += 2) {
    const double dpi = params.BlankSkipPlus[i];
    const double addend = params.BlankSkipPlus[i + 1];
    // Both halves must be zero to end the table: {100, 0} is a real entry.
    if (dpi == 0.0 && addend == 0.0) break;
    if (dpi == static_cast<double>(resolution)) return addend;
  }
  return 0.0;
}

bool IsBlankByDotCount(const BlankSkipParamsC& params, int32_t threshold, int64_t darkDots, int32_t resolution) {
  // The division is whole: 150 dpi gives 1, and 300 dpi gives 3 + 0.8 = 3.8 with the built-in
  // table.
  const double divisor = BlankSkipAddend(params, resolution) + resolution / 100;
  // Nothing to divide by (below 100 dpi without an addend, or a negative addend from the file):
  // the page is kept, never thrown away on a measure that means nothing.
  if (!(divisor > 0.0)) return false;
  // At 300 dpi and threshold 250, 949 dots (249.7) are blank and 951 (250.3) are not; a threshold
  // of 0 finds no page blank.
  return threshold > static_cast<double>(darkDots) / divisor;
}
