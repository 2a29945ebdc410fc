// The simulated device takes escapes from any client of the socket: a run of escapes with any
// code, any in bytes and any out size, on a device fresh for each input.
//
// Input: repeated { u8 code choice, u16 out size, u16 in size, in bytes }.
#include <filesystem>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "simulator/Device.h"

namespace {

constexpr uint32_t kCodes[] = {
    wire::kStiEscapeScsi,         wire::kStiEscapeLargeTransferQuery, wire::kStiEscapeLargeTransferSet,
    wire::kStiEscapeSetTimeout,   wire::kStiEscapeDeviceStatus,       7,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto stateFile = fuzz::Sysroot().Root() / "escape.state";
  std::error_code ec;
  std::filesystem::remove(stateFile, ec);  // every input starts from the factory state
  m470sim::Device device({.stateFile = stateFile});
  m470sim::Session session = device.OpenSession();
  device.LoadSheets(2);
  device.SetReady(true);

  fuzz::Input input(data, size);
  for (int escapes = 0; !input.Empty() && escapes < 64; ++escapes) {
    const uint8_t choice = input.U8();
    const uint32_t code = kCodes[choice % std::size(kCodes)];
    std::vector<uint8_t> out(input.U16());
    const auto in = input.Bytes(input.U16());
    const m470sim::EscapeResult result = device.Escape(session, code, in, out);
    fuzz::Check(result.returned <= out.size());
  }
  device.CloseSession(session);
  return 0;
}
