// The service tool's scanner object takes whatever a device answers: a device whose every reply is
// made of the fuzzer's bytes is connected, identified and asked for what the tool shows of it.
//
// Input: per escape of a command { u8 form, 4 bytes of sense when the command fails, data bytes };
// the escapes 2 and 0x8001 take a u32. Form bit 0: the command fails; bits 1-3: the reply is that
// many bytes short. When the input runs out every command fails.
#include <algorithm>
#include <cstring>
#include <memory>

#include "fuzz/FuzzSupport.h"
#include "host/sti/Sti.h"
#include "simulator/Access.h"
#include "svctool/scanner/Scanner.h"
#include "svctool/scanner/Stiif.h"
#include "wire/Bytes.h"
#include "wire/StiEscape.h"

namespace {

class FuzzPort final : public m470sim::Port {
 public:
  explicit FuzzPort(fuzz::Input& input) : m_Input(input) {}
  m470sim::EscapeResult Escape(uint32_t code, std::span<const uint8_t>, std::span<uint8_t> out) override {
    if (code != wire::kStiEscapeScsi) {
      if (out.size() >= 4) wire::StoreLE32(out.data(), m_Input.U32());
      return {wire::kStiOk, static_cast<uint32_t>(std::min<size_t>(out.size(), 4))};
    }
    std::fill(out.begin(), out.end(), uint8_t{0});
    if (out.size() < wire::kStiStatusBlockSize) return {wire::kStiErrInvalidArg, 0};
    if (m_Input.Empty()) {
      wire::StoreLE32(out.data(), wire::kStiStatusError);
      return {wire::kStiOk, static_cast<uint32_t>(out.size())};
    }
    const uint8_t form = m_Input.U8();
    const bool fails = form & 1;
    wire::StoreLE32(out.data(), fails ? wire::kStiStatusError : wire::kStiStatusGood);
    const auto data = m_Input.Bytes(out.size() - wire::kStiStatusBlockSize);
    std::copy(data.begin(), data.end(), out.begin() + wire::kStiStatusBlockSize);
    const uint32_t shortBy = (form >> 1) & 7;
    return {wire::kStiOk, static_cast<uint32_t>(out.size() - std::min<size_t>(shortBy, out.size()))};
  }

 private:
  fuzz::Input& m_Input;
};

// The device of the whole run: each input's bytes are its answers while that input runs.
class FuzzAccess final : public m470sim::Access {
 public:
  void Answer(fuzz::Input* input) { m_Input = input; }
  std::vector<m470sim::DeviceEntry> Devices() override { return {{"Fuzz\\0000", "TARVO M-470 USB"}}; }
  std::unique_ptr<m470sim::Port> Open(const std::string&) override {
    fuzz::Check(m_Input != nullptr);
    return std::make_unique<FuzzPort>(*m_Input);
  }

 private:
  fuzz::Input* m_Input = nullptr;
};

// The still-image instance, and with it the tool's still-image thread, stays for the run as it does
// while a tool holds another scanner object: each input connects, asks and disconnects over it.
FuzzAccess& Device() {
  static FuzzAccess* const access = [] {
    fuzz::Sysroot();
    auto* made = new FuzzAccess;
    StiHostSetAccess(made);
    static CSTIIF keeper;
    fuzz::Check(keeper.AcquireStillImage() == 1);
    return made;
  }();
  return *access;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  FuzzAccess& access = Device();
  access.Answer(&input);
  {
    CScanner scanner;
    scanner.AddDeviceName("STI\\TARVO M-470");
    // Each query on its own: a failure is a command error with a text, never anything else.
    const auto ask = [](auto&& query) {
      try {
        query();
      } catch (const CCmdError& error) {
        fuzz::Check(!error.GetErrorText().empty());
      }
    };
    int connected = 0;
    ask([&] { connected = scanner.Connect(0); });
    if (connected) {
      fuzz::Check(scanner.GetProductText().size() <= 28);
      fuzz::Check(scanner.GetFirmwareRevision().size() <= 4);
      ask([&] { fuzz::Check(scanner.GetSerialNumber().size() <= 16); });
      ask([&] { scanner.GetTotalCount(); });
      ask([&] { fuzz::Check(scanner.GetPanelJobNumber().size() == 1); });
      ask([&] { scanner.GetDFDValue(); });
      ask([&] { scanner.ClearButtonEvents(); });
      ask([&] {
        std::vector<uint8_t> block(4096);
        scanner.ReadImage(block);
        fuzz::Check(block.size() <= 4096);
      });
      ask([&] { scanner.TestUnitReady(); });
    }
  }
  access.Answer(nullptr);
  return 0;
}
