/*
 * Turns the verbs into requests: arguments are packed with proto::Writer in a fixed order, handed
 * to the virtual Call, and the reply becomes true or false. Status and Received also decode what
 * follows the reply's first byte. No state is kept here, and how a request travels is left to the
 * class that implements Call. The order and width of the packed fields must match what the
 * receiving side reads, so both change together.
 */
#include "simulator/Control.h"

#include "simulator/Protocol.h"
#include "simulator/Verbs.h"

namespace m470sim {

namespace {

std::optional<std::vector<uint8_t>> Ask(Control& control, VerbRequest request, const proto::Writer& payload = {}) {
  return control.Call(static_cast<uint8_t>(request), payload.Payload());
}

bool Done(Control& control, VerbRequest request, const proto::Writer& payload = {}) {
  return VerbDone(Ask(control, request, payload));
}

}  // namespace

bool Control::PressButton(PanelKey key) {
  return Done(*this, VerbRequest::PressButton, proto::Writer().U8(static_cast<uint8_t>(key)));
}

bool Control::SetJobDigit(uint8_t digit) { return Done(*this, VerbRequest::SetJobDigit, proto::Writer().U8(digit)); }
bool Control::SetJobKeys(uint8_t bits) { return Done(*this, VerbRequest::SetJobKeys, proto::Writer().U8(bits)); }

bool Control::SetPlugged(bool plugged) {
  return Done(*this, VerbRequest::SetPlugged, proto::Writer().U8(plugged ? 1 : 0));
}

bool Control::SetServiceData(const std::vector<std::pair<std::string, uint32_t>>& fields) {
  // The count travels in one byte: 256 fields would go out as 0, so a longer list is refused
  // before anything is sent.
  if (fields.size() > 255) return false;
  proto::Writer payload;
  payload.U8(static_cast<uint8_t>(fields.size()));
  for (const auto& [name, value] : fields) payload.Text(name).U32(value);
  return Done(*this, VerbRequest::SetServiceData, payload);
}

bool Control::LoadSheets(uint32_t count) { return Done(*this, VerbRequest::LoadSheets, proto::Writer().U32(count)); }

bool Control::SetReady(bool ready) { return Done(*this, VerbRequest::SetReady, proto::Writer().U8(ready ? 1 : 0)); }

bool Control::InjectHardwareError(uint16_t code, uint32_t diagnostic) {
  return Done(*this, VerbRequest::InjectHardwareError, proto::Writer().U16(code).U32(diagnostic));
}

bool Control::SetBusy(uint8_t bits) { return Done(*this, VerbRequest::SetBusy, proto::Writer().U8(bits)); }

bool Control::InjectSense(uint8_t senseKey, uint16_t code) {
  // Shares its request with InjectShortRead: key, code, a short-read flag and the residue. The
  // flag is 0 here and 1 there, and the fields that do not apply are sent as 0.
  return Done(*this, VerbRequest::InjectSense, proto::Writer().U8(senseKey).U16(code).U8(0).U32(0));
}

bool Control::InjectShortRead(uint32_t residue) {
  return Done(*this, VerbRequest::InjectSense, proto::Writer().U8(0).U16(0).U8(1).U32(residue));
}

bool Control::SetSizeResult(const SizeResult& result) {
  proto::Writer payload;
  // Twelve I32 values go out, four for each area in this order, and the poll count follows. The
  // areas carry no tag, so position alone tells them apart.
  for (const PaperArea& a : {result.detected, result.reference, result.margins}) {
    payload.I32(a.x).I32(a.y).I32(a.width).I32(a.length);
  }
  payload.U32(result.pendingPolls);
  return Done(*this, VerbRequest::SetSizeResult, payload);
}

bool Control::SetScanSizeMismatch(bool front, bool back) {
  return Done(*this, VerbRequest::SetScanSizeMismatch, proto::Writer().U8(front ? 1 : 0).U8(back ? 1 : 0));
}

bool Control::SetColorResult(bool front, bool back) {
  return Done(*this, VerbRequest::SetColorResult, proto::Writer().U8(front ? 1 : 0).U8(back ? 1 : 0));
}

bool Control::SetBatchRunning(bool running) {
  return Done(*this, VerbRequest::SetBatchRunning, proto::Writer().U8(running ? 1 : 0));
}

bool Control::SetLightCurveStamp(uint32_t stamp) {
  return Done(*this, VerbRequest::SetLightCurveStamp, proto::Writer().U32(stamp));
}

bool Control::ClearReceived() { return Done(*this, VerbRequest::ClearReceived); }

bool Control::Stop() { return Done(*this, VerbRequest::Stop); }

std::optional<DeviceStatus> Control::Status() {
  const auto reply = Ask(*this, VerbRequest::Status);
  // This has to pass before *reply is touched, since an optional without a value must not be
  // dereferenced. The status itself starts behind byte 0.
  if (!VerbDone(reply)) return std::nullopt;
  proto::Reader r{std::span(*reply).subspan(1)};
  const DeviceStatus status = proto::ReadStatus(r);
  if (!r.Done()) return std::nullopt;
  return status;
}

std::optional<std::vector<ReceivedCommand>> Control::Received() {
  const auto reply = Ask(*this, VerbRequest::Received);
  if (!VerbDone(reply)) return std::nullopt;
  proto::Reader r{std::span(*reply).subspan(1)};
  const uint32_t count = r.U32();
  // The count comes from the reply, so it is held to the log's limit before it drives the loop,
  // which also stops once the reader fails.
  if (count > kReceivedLogMax) return std::nullopt;
  std::vector<ReceivedCommand> commands;
  for (uint32_t i = 0; i < count && r.Ok(); ++i) commands.push_back(proto::ReadReceived(r));
  r.U32();  // the older commands not kept
  if (!r.Done()) return std::nullopt;
  return commands;
}

}  // namespace m470sim
