// Measures typed by users and read from settings files: SDKTextToRat must never crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/values/RatText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const long unit = data[0] % 5;  // 0..3 and one unknown code
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    const SDKRatC value = SDKTextToRat(text.c_str(), unit, SDKRatC(300, 1));
    if (unit >= 1 && unit <= 3) SDKRatToText(value, unit);
  } catch (int) {
  }
  return 0;
}
