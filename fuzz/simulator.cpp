// The simulated device takes escapes from any client of the socket and reads its state file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "simulator/Device.h"
#include "simulator/StateStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static m470sim::Device device({"/tmp/m470-fuzz-" + std::to_string(getpid()) + ".state"});
  static m470sim::Session session = device.OpenSession();
  if (size < 5) return 0;

  m470sim::PersistentState state;
  m470sim::StateStore::Parse(std::string(reinterpret_cast<const char*>(data), size), &state);

  // Escape code from a small set (and the odd unknown one), out buffer size from the next bytes.
  static constexpr uint32_t kCodes[] = {1, 2, 3, 0x8000, 0x8001, 7};
  const uint32_t code = kCodes[data[0] % 6];
  std::vector<uint8_t> out((data[1] | data[2] << 8) % 70000);
  device.Escape(session, code, std::span<const uint8_t>(data + 3, size - 3), out);
  return 0;
}
