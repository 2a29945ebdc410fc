// Page sizes and scan-area limits of a capability set.
#include <cstring>
#include <string>

#include "framework/caps/SDKFeatures.h"
#include "framework/values/PackRational16.h"
#include "framework/values/RatText.h"

namespace {

// The name must hold no comma, because PageSizeEntry ends it at the first one.
constexpr const char* kMissingPageSize = "Letter - 8.5 x 11 in,8 1/2 in,11 in";

int32_t Pack(const SDKRatC& inches) { return static_cast<int32_t>(PackRational16(inches.m_Num, inches.m_Den)); }

// "name,width,length" as a choice entry {name, packed width, packed length}.
SDKAsciiChoiceItemC PageSizeEntry(const char* text) {
  const std::string whole(text);
  const size_t first = whole.find(',');
  const std::string name = whole.substr(0, first);
  std::string width, length;
  if (first != std::string::npos) {
    const size_t second = whole.find(',', first + 1);
    // In the default text the commas are at 20 and 29, so the width is the 8 characters from 21,
    // "8 1/2 in"; further commas would stay in the length.
    width = whole.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    if (second != std::string::npos) length = whole.substr(second + 1);
  }
  return {name.c_str(), Pack(SDKMeasureInches(width.c_str())), Pack(SDKMeasureInches(length.c_str()))};
}

SDKAreaLimitC Limit(const SDKCapsC& caps, int32_t measureId, int32_t pixelsId) {
  return {SDKMeasureInches(caps.GetString(measureId, "0")), caps.GetLong(pixelsId, 0)};
}

}  // namespace

SDKRatC SDKMeasureInches(const char* text) noexcept {
  try {
    return SDKTextToRat(text, SDK_UNIT_INCHES, SDKRatC(1));
  } catch (int) {
    // Only a thrown int becomes 0; any other exception would leave a noexcept function and end the
    // program.
    return SDKRatC(0);
  }
}

void SDKBuildPageSizes(const SDKCapsC& caps, SDKFeaturesC& f) {
  f.m_PageSizes.clear();
  // Counting stops at the first missing or empty text: with ids 3001, 3002 and 3004 it gives 2.
  int32_t count = 0;
  while (*caps.GetString(SDK_CAP_PAGE_SIZES + count, "")) ++count;
  // One pass still runs when nothing was counted, so a missing first text yields the Letter entry.
  if (count == 0) count = 1;
  for (int32_t k = 0; k < count; ++k) {
    f.m_PageSizes.push_back(PageSizeEntry(caps.GetString(SDK_CAP_PAGE_SIZES + k, kMissingPageSize)));
  }
  f.m_DefaultPageSize = PageSizeEntry(caps.GetString(SDK_CAP_DEFAULT_PAGE_SIZE, kMissingPageSize));
  // The order must match the members of SDKAreaLimitsC; all four share one type, so a swap would
  // still compile.
  f.m_AreaLimits = {Limit(caps, SDK_CAP_MIN_WIDTH, SDK_CAP_MIN_WIDTH_PIXELS),
                   Limit(caps, SDK_CAP_MAX_WIDTH, SDK_CAP_MAX_WIDTH_PIXELS),
                   Limit(caps, SDK_CAP_MIN_LENGTH, SDK_CAP_MIN_LENGTH_PIXELS),
                   Limit(caps, SDK_CAP_MAX_LENGTH, SDK_CAP_MAX_LENGTH_PIXELS)};
  f.m_ImageLimitPixels = {caps.GetLong(SDK_CAP_IMAGE_LIMIT_X_PIXELS, 0), caps.GetLong(SDK_CAP_IMAGE_LIMIT_Y_PIXELS, 0)};
  // Needs m_AreaLimits filled in first, and follows the loop so that it stays the last entry.
  f.m_PageSizes.emplace_back("Scanner's Maximum", Pack(f.m_AreaLimits.m_MaxWidth.m_Inches),
                             Pack(f.m_AreaLimits.m_MaxLength.m_Inches));
}
