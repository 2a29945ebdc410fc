// The page path's stream repair takes the device's JPEG page as it came: any bytes give a repaired
// stream inside the room the page keeps, or a code.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "driver/pipeline/JpegMarkers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const int32_t page = data[0] * 3;  // page size 0 (unknown) up to 765
  ++data;
  --size;
  // The room the page path keeps: an APP0 segment and an end marker.
  constexpr uint32_t kRoom = 18 + 2;
  std::vector<uint8_t> buffer(data, data + size);
  buffer.resize(size + kRoom);
  try {
    const uint32_t n = RepairJpegStream(buffer.data(), static_cast<uint32_t>(size), static_cast<uint32_t>(size) + kRoom,
                                        300, 300, page, page);
    if (n > size + kRoom || n < 4 || buffer[0] != 0xFF || buffer[1] != 0xD8 || buffer[n - 2] != 0xFF ||
        buffer[n - 1] != 0xD9) {
      std::abort();
    }
  } catch (int32_t) {
  }
  return 0;
}
