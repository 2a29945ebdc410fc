#pragma once
// How the still-image stand-in reaches a device: a list of devices and, per opened device, a port
// that takes escapes. The simulator answers in-process; the socket client answers for a simulator
// in another process.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "wire/StiResult.h"

namespace m470sim {

struct DeviceEntry {
  std::string internalName;  // unique; the last four characters name it to the driver
  std::string friendlyName;  // the description, e.g. "TARVO M-470 USB"
};

struct EscapeResult {
  wire::StiResult result = wire::kStiOk;
  uint32_t returned = 0;  // bytes written to the out buffer: every one of them, none left as it was
};

// One opened device. A port is used by one thread at a time.
class Port {
 public:
  virtual ~Port() = default;
  // One escape in its flat form: escapes 3 and 0x8000 carry their 32-bit value in `in`, escapes 2
  // and 0x8001 answer theirs in `out`.
  virtual EscapeResult Escape(uint32_t code, std::span<const uint8_t> in, std::span<uint8_t> out) = 0;
  // The same escape with its answer in two places: what Escape would write to an `out` of
  // head.size() + data.size() bytes, its start in `head` and the rest in `data`. The bytes are
  // placed only when the escape succeeds and they fill both exactly; otherwise neither is written
  // and `returned` says how many there were. Nothing when this port cannot place them apart (the
  // caller then uses Escape).
  virtual std::optional<EscapeResult> EscapeApart(uint32_t code, std::span<const uint8_t> in, std::span<uint8_t> head,
                                                  std::span<uint8_t> data) {
    (void)code, (void)in, (void)head, (void)data;
    return std::nullopt;
  }
};

// Thrown by an Access whose devices cannot be reached: the list or the device is not known, which
// is not the same as there being none. The result says how (kStiErrNotConnected, kStiErrTimeout).
class Unreachable : public std::runtime_error {
 public:
  Unreachable(wire::StiResult result, const std::string& what) : std::runtime_error(what), m_Result(result) {}
  wire::StiResult Result() const { return m_Result; }

 private:
  wire::StiResult m_Result;
};

class Access {
 public:
  virtual ~Access() = default;
  // Throws Unreachable when the devices cannot be listed.
  virtual std::vector<DeviceEntry> Devices() = 0;
  // Null when there is no such device; throws Unreachable when it cannot be reached.
  virtual std::unique_ptr<Port> Open(const std::string& internalName) = 0;
};

}  // namespace m470sim
