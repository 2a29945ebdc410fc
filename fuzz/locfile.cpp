// Localisation files are read from the install tree and from users' folders.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/isis/runtime/LocFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dv1::ParseLocText(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
