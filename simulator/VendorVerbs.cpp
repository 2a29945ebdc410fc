/*
 * Checks the texts of --modules and --imprinter, packs them into payloads, and applies such
 * payloads to the device. The module list travels as its text and is parsed at both ends, while
 * the imprinter's parts travel as two bits.
 */
#include "simulator/VendorVerbs.h"

#include "simulator/Device.h"

namespace m470sim {

namespace {
constexpr uint8_t kImprinterHead = 0x1;
constexpr uint8_t kImprinterPower = 0x2;
}  // namespace

bool EncodeFirmwareModules(std::optional<std::string_view> value, proto::Writer& payload) {
  if (!value || !ParseFirmwareModules(*value)) return false;
  payload.Text(*value);
  return true;
}

bool SetFirmwareModules(VerbTarget& t, proto::Reader& r, proto::Writer& reply) {
  const std::string text = r.Text();
  if (!r.Done()) return false;
  auto modules = ParseFirmwareModules(text);
  if (!modules) return false;
  t.device.SetFirmwareModules(std::move(*modules));
  reply.U8(1);
  return true;
}

bool EncodeImprinter(std::optional<std::string_view> value, proto::Writer& payload) {
  if (!value) return false;
  if (*value == "none") {
    payload.U8(0);
  } else if (*value == "head") {
    payload.U8(kImprinterHead);
  } else if (*value == "head+16v") {
    // Head and power together give 1 | 2 = 3. Power without a head has no text form.
    payload.U8(kImprinterHead | kImprinterPower);
  } else {
    return false;
  }
  return true;
}

bool SetImprinter(VerbTarget& t, proto::Reader& r, proto::Writer& reply) {
  const uint8_t parts = r.U8();
  // Values above 3 carry unknown bits and are rejected before the device changes.
  if (!r.Done() || parts > (kImprinterHead | kImprinterPower)) return false;
  t.device.SetImprinter((parts & kImprinterHead) != 0, (parts & kImprinterPower) != 0);
  reply.U8(1);
  return true;
}

}  // namespace m470sim
