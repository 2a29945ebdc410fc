/*
 * Turns the simulator's options into requests and carries them out on a device. The table kVerbs
 * ties each option to its functions: encode checks the text and writes a payload, handle reads
 * that payload, acts on the device and writes a reply, and print, where set, turns the reply's
 * data into text. RunVerb finds the entry by request number and runs its handler. Encoder and
 * handler share no description of the payload, so both must use the same fields in the same order.
 * A reply opens with a result byte, 1 for done and 0 for refused.
 */
#include "simulator/Verbs.h"

#include <array>
#include <algorithm>
#include <charconv>
#include <cstdio>

#include "simulator/CaptureScript.h"
#include "simulator/Device.h"
#include "simulator/Simulator.h"
#include "simulator/InputVerbs.h"
#include "simulator/MechaVerbs.h"
#include "simulator/VendorVerbs.h"
#include "simulator/pages/PictureFile.h"
#include "simulator/scan/TraySheets.h"

namespace m470sim {

namespace {

// Accepts a number only if the whole text is one that fits T. from_chars takes no blanks, no plus
// sign and no 0x prefix, so "12a", "+5" and, in base 16, "0x10" all give nullopt, as does "256"
// for a uint8_t. A minus sign is accepted only for a signed T.
template <class T>
std::optional<T> Number(std::optional<std::string_view> text, int base = 10) {
  if (!text || text->empty()) return std::nullopt;
  T value{};
  const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value, base);
  if (ec != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return value;
}

// Leaves the payload empty. The handlers of these options test r.Done() before anything else, so a
// request that carries extra bytes is rejected.
bool NoValue(std::optional<std::string_view>, proto::Writer&) { return true; }

// Writes the result byte and returns true even for a refusal. The return value of a handler says
// that the payload was well formed, while the byte says whether the device did what was asked.
// Returning false instead makes RunVerb give no reply at all.
bool Ok(proto::Writer& reply, bool ok) {
  reply.U8(ok ? 1 : 0);
  return true;
}

// A refusal with its reason: a 0 and then the text, which is the layout VerbRefusal takes apart.
bool Refuse(proto::Writer& reply, std::string_view why) {
  reply.U8(0).Text(why);
  return true;
}

// Whole, however long: a line cut short would lose its newline.
void Append(std::string& text, const char* format, auto... values) {
  // The first call writes nothing and only measures. The values are used twice, so they are passed
  // as they are and not moved.
  const int n = std::snprintf(nullptr, 0, format, values...);
  if (n <= 0) return;
  const size_t at = text.size();
  // snprintf also writes a terminating zero, which needs one byte more than the text. With 100
  // characters present and 12 to add, the string grows to 113 and the last resize brings it back
  // to 112.
  text.resize(at + static_cast<size_t>(n) + 1);
  std::snprintf(text.data() + at, static_cast<size_t>(n) + 1, format, values...);
  text.resize(at + static_cast<size_t>(n));
}

// --press-button[=start|stop]

bool EncodeKey(std::optional<std::string_view> value, proto::Writer& payload) {
  // No value is allowed and means start, because an empty optional compares unequal to "stop" on
  // the next line.
  if (value && *value != "start" && *value != "stop") return false;
  payload.U8(static_cast<uint8_t>(value == "stop" ? PanelKey::Stop : PanelKey::Start));
  return true;
}

bool PressButton(VerbTarget& t, proto::Reader& r, proto::Writer& reply) {
  const uint8_t key = r.U8();
  if (!r.Done()) return false;
  // The range is tested before the cast, so no value above Stop is turned into a PanelKey. An
  // unknown key is answered as a refusal, in the same way as a press the device does not take.
  return Ok(reply, key <= static_cast<uint8_t>(PanelKey::Stop) && t.device.PressButton(static_cast<PanelKey>(key)));
}

// --job-digit=D

bool EncodeDigit(std::optional<std::string_view> value, proto::Writer& payload) {
  const auto digit = Number<uint8_t>(value);
  if (!digit || *digit > 9) return false;
  payload.U8(*digit);
  return true;
}

bool SetJobDigit(VerbTarget& t, proto::Reader& r, proto::Writer& reply) {
  const uint8_t digit = r.U8();
  if (!r.Done()) return false;
  // The digit is not tested again here; the device decides, and its answer becomes the result
  // byte.
  return Ok(reply, t.device.SetJobDigit(digit));
}

// --job-keys=BITS: the job keys the operator holds, 4 MF, 2 count only, 1 new file

bool EncodeJobKeys(std::optional<std::string_view> value, proto::Writer& payload) {
  const auto bits = Number<uint8_t>(value);
  // 7 is all three keys together, 4 + 2 + 1.
  if (!bits || *bits > 7) return false;
  payload.U8(*bits);
  return true;
}

bool SetJobKeys(VerbTarget& t, proto::Reader& r, proto::Writer& reply) {
  const uint8_t bits = r.U8();
  if (!r.Done()) return false;
  return Ok(reply, t.device.SetJobKeys(bits));
}

// --load-sheets=N

bool EncodeCount(std::optional<std::string_view> value, proto::Writer& payload) {
  // Zero is a valid count. A minus sign fails in Number, since the type is unsigned.
  const auto count = Number<uint32_t>(value);
  if (!count) return false;
  payload.U32(*count);
  return true;
}

bool LoadSheets(VerbTarget& t, proto::Reader& r, proto::Writer& reply) {
  const uint32_t count = r.U32();
  if (!r.Done()) return false;
  t.device.LoadSheets(count);
  return Ok(reply, true);
}

// --ready, --not-ready

bool EncodeReady(std::optional<std::string_view>, proto::Writer& payload) {
  payload.U8(1);
  return true;
}

bool EncodeNotReady(std::optional<std::string_view>, proto::Writer& payload) {
  payload.U8(0);
  return true;
}

// Serves both --ready and --not-ready, whose encoders differ only in the byte they send.
bool SetReady(VerbTarget& t, proto::Reader& r, proto::Writer& reply) {
  const uint8_t ready = r.U8();
  if (!r.Done()) return false;
  t.device.SetReady(ready != 0);
  return Ok(reply, true);
}

// --hardware-error=CODE[,DIAG]

bool EncodeHardwareError(std::optional<std::string_view> value, proto::Writer& payload) {
  if (!value) return false;
  const size_t comma = value->find(',');
  // Without a comma, substr runs to the end and the whole text is the code.
  const auto code = Number<uint16_t>(value->substr(0, comma), 16);
  // The diagnostic may be missing but not empty: "8001" gives diagnostic 0, "8001,1F" gives 31,
  // and "8001," is refused because Number takes no empty text.
  const auto diagnostic =
      comma == std::string_view::npos ? std::optional<uint32_t>(0) : Number<uint32_t>(value->substr(comma + 1), 16);
  if (!code || !diagnostic) return false;
  payload.U16(*code).U32(*diagnostic);
  return true;
}

bool InjectHardwareError(VerbTarget& t, proto::Reader& r, proto::Writer& reply) {
  const uint16_t code = r.U16();
  const uint32_t diagnostic = r.U32();
  if (!r.Done()) return false;
  t.device.InjectHardwareError(code, diagnostic);
  return Ok(reply, true);
}

// --sense=KEY,CODE and --short-read=RESIDUE

bool EncodeSense(std::optional<std::string_view> value, proto::Writer& payload) {
  if (!value) return false;
  const size_t comma = value->find(',');
  // Unlike the diagnostic of --hardware-error, the second number is required here.
  if (comma == std::string_view::npos) return false;
  const auto key = Number<uint8_t>(value->substr(0, comma), 16);
  const auto code = Number<uint16_t>(value->substr(comma + 1), 16);
  if (!key || *key > 0x0F || !code) return false;
  // This request has one layout for two options: key, code, short-transfer flag, residue. "3,8000"
  // sends 3, 0x8000, 0, 0.
  payload.U8(*key).U16(*code).U8(0).U32(0);
  return true;
}

bool EncodeShortRead(std::optional<std::string_view> value, proto::Writer& payload) {
  const auto residue = Number<uint32_t>(value);
  if (!residue) return false;
  // The same layout with the flag set. Key and code are only placeholders, as InjectSense does not
  // use them when the flag is 1.
  payload.U8(0).U16(0).U8(1).U32(*residue);
  return true;
}

bool InjectSense(VerbTarget& t, proto::Reader& r, proto::Writer& reply) {
  const uint8_t key = r.U8();
  const uint16_t code = r.U16();
  const uint8_t ili = r.U8();
  const uint32_t information = r.U32();
  if (!r.Done()) return false;
  // The payload had the right shape, so a bad value is answered with a refusal and not with false.
  // A key above 0x0F does not fit the four bits of a sense key.
  if (key > 0x0F || ili > 1) return Ok(reply, false);
  // The flag selects which fields count: the residue alone for a short transfer, otherwise the key
  // and the code.
  wire::SenseData sense = ili ? wire::MakeShortTransferSense(information) : wire::MakeSense(key, code);
  t.device.InjectSense(sense);
  return Ok(reply, true);
}

// --colour-page=front|back|both|none

bool EncodeColorPage(std::optional<std::string_view> value, proto::Writer& payload) {
  if (!value) return false;
  // "both" sets the two flags at once. "none" sets neither, so it has to be told apart from an
  // unknown word by the test below.
  const bool front = *value == "front" || *value == "both";
  const bool back = *value == "back" || *value == "both";
  if (!front && !back && *value != "none") return false;
  payload.U8(front ? 1 : 0).U8(back ? 1 : 0);
  return true;
}

// Any value other than 0 counts as set.
bool SetColorResult(VerbTarget& t, proto::Reader& r, proto::Writer& reply) {
  const uint8_t front = r.U8();
  const uint8_t back = r.U8();
  if (!r.Done()) return false;
  t.device.SetColorResult(front != 0, back != 0);
  return Ok(reply, true);
}

// --size-result=X,Y,W,L[,POLLS]: the document's area; the reference area stays the device's
// whole window and the margins 0.

bool EncodeSizeResult(std::optional<std::string_view> value, proto::Writer& payload) {
  if (!value) return false;
  std::vector<int32_t> numbers;
  std::string_view rest = *value;
  // An empty value passes this loop without a number and is then refused by the count below.
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    const auto number = Number<int32_t>(rest.substr(0, comma), 10);
    if (!number) return false;
    numbers.push_back(*number);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  // Four numbers are the area; the fifth, if given, is the number of polls.
  if (numbers.size() != 4 && numbers.size() != 5) return false;
  const SizeResult defaults;
  payload.I32(numbers[0]).I32(numbers[1]).I32(numbers[2]).I32(numbers[3]);
  const PaperArea& r = defaults.reference;
  // The whole SizeResult travels, not just the area the user gave: four numbers for the detected
  // area, four for the reference area taken from a default SizeResult, four zeros for the margins,
  // and then the polls.
  payload.I32(r.x).I32(r.y).I32(r.width).I32(r.length).I32(0).I32(0).I32(0).I32(0);
  payload.U32(numbers.size() == 5 ? static_cast<uint32_t>(numbers[4]) : 0);
  return true;
}

bool SetSizeResult(VerbTarget& t, proto::Reader& r, proto::Writer& reply) {
  SizeResult result;
  // Fills the three areas in place, in the order the encoder wrote them. Changing this list or the
  // four reads would still pass r.Done() but mix up the values.
  for (PaperArea* a : {&result.detected, &result.reference, &result.margins}) {
    a->x = r.I32();
    a->y = r.I32();
    a->width = r.I32();
    a->length = r.I32();
  }
  result.pendingPolls = r.U32();
  if (!r.Done()) return false;
  // Reached only when every field was read, so a payload cut short never leaves a half-filled
  // result in the device.
  t.device.SetSizeResult(result);
  return Ok(reply, true);
}

// --scan-size-mismatch=front|back|both|none (the sides as --colour-page names them)

bool SetScanSizeMismatch(VerbTarget& t, proto::Reader& r, proto::Writer& reply) {
  const uint8_t front = r.U8();
  const uint8_t back = r.U8();
  if (!r.Done()) return false;
  t.device.SetScanSizeMismatch(front != 0, back != 0);
  return Ok(reply, true);
}

// --batch-running=0|1

bool EncodeBatchRunning(std::optional<std::string_view> value, proto::Writer& payload) {
  // A missing value differs from both texts, so it is refused here without a test of its own.
  if (value != "0" && value != "1") return false;
  payload.U8(value == "1" ? 1 : 0);
  return true;
}

bool SetBatchRunning(VerbTarget& t, proto::Reader& r, proto::Writer& reply) {
  const uint8_t running = r.U8();
  if (!r.Done()) return false;
  t.device.SetBatchRunning(running != 0);
  return Ok(reply, true);
}

// --light-curve-stamp=HEX

bool EncodeStamp(std::optional<std::string_view> value, proto::Writer& payload) {
  // Hexadecimal without a prefix and at most 32 bits, so FFFFFFFF is the largest stamp accepted.
  const auto stamp = Number<uint32_t>(value, 16);
  if (!stamp) return false;
  payload.U32(*stamp);
  return true;
}

bool SetLightCurveStamp(VerbTarget& t, proto::Reader& r, proto::Writer& reply) {
  const uint32_t stamp = r.U32();
  if (!r.Done()) return false;
  t.device.SetLightCurveStamp(stamp);
  return Ok(reply, true);
}

// --unplug, --plug

bool EncodeUnplug(std::optional<std::string_view>, proto::Writer& payload) {
  payload.U8(0);
  return true;
}

bool EncodePlug(std::optional<std::string_view>, proto::Writer& payload) {
  payload.U8(1);
  return true;
}

// Serves --unplug, which sends 0, and --plug, which sends 1.
bool SetPlugged(VerbTarget& t, proto::Reader& r, proto::Writer& reply) {
  const uint8_t plugged = r.U8();
  if (!r.Done() || plugged > 1) return false;
  t.device.SetPlugged(plugged == 1);
  return Ok(reply, true);
}

// --revision=TEXT

bool EncodeRevision(std::optional<std::string_view> value, proto::Writer& payload) {
  // One to four characters, all printable ASCII.
  if (!value || value->empty() || value->size() > 4) return false;
  for (const char c : *value) {
    // This also refuses bytes above 0x7F on every platform: they are negative where char is signed
    // and exceed 0x7E where it is not.
    if (c < 0x20 || c > 0x7E) return false;
  }
  payload.Text(*value);
  return true;
}

bool SetRevision(VerbTarget& t, proto::Reader& r, proto::Writer& reply) {
  const std::string revision = r.Text();
  proto::Writer ignored;
  // The encoder doubles as the check of a received text, so both ends apply the same rule. What it
  // writes goes to a writer that is thrown away.
  if (!r.Done() || !EncodeRevision(revision, ignored)) return false;
  t.device.SetRevision(revision);
  return Ok(reply, true);
}

// --flash-fault=unplug:N|error:N|drop:N|off

bool EncodeFlashFault(std::optional<std::string_view> value, proto::Writer& payload) {
  // Tested before the missing value, since the comparison is simply false for an empty optional.
  // The fault position 0 is used only here, which is why the other kinds demand at least 1.
  if (value == "off") {
    payload.U8(static_cast<uint8_t>(FlashFault::Kind::None));
    payload.U32(0);
    return true;
  }
  if (!value) return false;
  const size_t colon = value->find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view kind = value->substr(0, colon);
  const std::optional<uint32_t> at = Number<uint32_t>(value->substr(colon + 1));
  // The two arrays belong together by position: the index found in names picks the entry of kinds.
  // A new kind must be added to both at the same place.
  const FlashFault::Kind kinds[] = {FlashFault::Kind::Unplug, FlashFault::Kind::Error, FlashFault::Kind::Drop};
  const std::string_view names[] = {"unplug", "error", "drop"};
  const auto it = std::find(std::begin(names), std::end(names), kind);
  if (!at || *at == 0 || it == std::end(names)) return false;
  // For "error:3", the name is found at index 1, so Kind::Error is sent, followed by 3.
  payload.U8(static_cast<uint8_t>(kinds[it - std::begin(names)]));
  payload.U32(*at);
  return true;
}

bool SetFlashFault(VerbTarget& t, proto::Reader& r, proto::Writer& reply) {
  const uint8_t kind = r.U8();
  const uint32_t at = r.U32();
  // The test relies on Drop being the last value of the enumeration. A kind added after it would
  // be rejected until this line follows.
  if (!r.Done() || kind > static_cast<uint8_t>(FlashFault::Kind::Drop)) return false;
  t.device.SetFlashFault({static_cast<FlashFault::Kind>(kind), at});
  return Ok(reply, true);
}

// --reenumerate-ms=MS: how long a reset keeps the device off the list (at most ten minutes)

constexpr uint32_t kReenumerateMsMax = 600000;

bool EncodeReenumerateMs(std::optional<std::string_view> value, proto::Writer& payload) {
  const auto ms = Number<uint32_t>(value);
  if (!ms || *ms > kReenumerateMsMax) return false;
  payload.U32(*ms);
  return true;
}

bool SetReenumerateMs(VerbTarget& t, proto::Reader& r, proto::Writer& reply) {
  const uint32_t ms = r.U32();
  // The limit is checked again on this side, because a payload need not have come from the encoder
  // above.
  if (!r.Done() || ms > kReenumerateMsMax) return false;
  t.device.SetReenumerateMs(ms);
  return Ok(reply, true);
}

// --feed-pace=MS: each sheet a batch feeds takes this long on the device's clock (at most a minute;
// 0 at once)

constexpr uint32_t kFeedPaceMsMax = 60000;

bool EncodeFeedPace(std::optional<std::string_view> value, proto::Writer& payload) {
  // Zero passes, unlike the negative or blank texts that Number refuses.
  const auto ms = Number<uint32_t>(value);
  if (!ms || *ms > kFeedPaceMsMax) return false;
  payload.U32(*ms);
  return true;
}

bool SetFeedPace(VerbTarget& t, proto::Reader& r, proto::Writer& reply) {
  const uint32_t ms = r.U32();
  if (!r.Done() || ms > kFeedPaceMsMax) return false;
  t.device.SetFeedPace(ms);
  return Ok(reply, true);
}

// --second-device[=on|off]

bool EncodeSecondDevice(std::optional<std::string_view> value, proto::Writer& payload) {
  // Without a value the option means on, as only the text "off" sends 0.
  if (value && *value != "on" && *value != "off") return false;
  payload.U8(value == "off" ? 0 : 1);
  return true;
}

bool SetSecondDevice(VerbTarget& t, proto::Reader& r, proto::Writer& reply) {
  const uint8_t attached = r.U8();
  if (!r.Done() || attached > 1) return false;
  // The device alone cannot do this. A target that has no simulator behind it answers with a
  // reason the user can read.
  if (!t.simulator) return Refuse(reply, "no second device can be attached here");
  t.simulator->SetSecondDevice(attached == 1);
  return Ok(reply, true);
}

// --service-data=NAME=VALUE,...

const wire::ServiceFieldSpec* ServiceFieldNamed(std::string_view name) {
  // An exact, case-sensitive search. The pointer refers to the table entry itself, so it stays
  // valid after the loop, and nullptr means the name is unknown.
  for (const wire::ServiceFieldSpec& spec : wire::kServiceFields) {
    if (name == spec.name) return &spec;
  }
  return nullptr;
}

bool EncodeServiceData(std::optional<std::string_view> value, proto::Writer& payload) {
  if (!value || value->empty()) return false;
  std::vector<std::pair<std::string_view, uint32_t>> fields;
  std::string_view rest = *value;
  // The loop ends after an item without a following comma, not when the text runs out. A trailing
  // comma therefore leads to one more, empty item, which has no equals sign and is refused.
  for (;;) {
    const size_t comma = rest.find(',');
    const std::string_view item = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    const size_t equals = item.find('=');
    if (equals == std::string_view::npos) return false;
    const std::string_view name = item.substr(0, equals);
    const std::string_view number = item.substr(equals + 1);
    const wire::ServiceFieldSpec* spec = ServiceFieldNamed(name);
    if (!spec) return false;
    // Signed fields take a minus sign; every field holds 32 bits.
    std::optional<uint32_t> bits = Number<uint32_t>(number);
    // The unsigned reading is tried first, so a positive number takes the same path for every
    // field. For a signed field "-5" fails there, is read as an int32_t and sent as 0xFFFFFFFB;
    // for an unsigned field it is refused.
    if (!bits && spec->isSigned) {
      if (const auto negative = Number<int32_t>(number)) bits = static_cast<uint32_t>(*negative);
    }
    // The count travels in one byte, so a 256th field is refused before it could wrap the count to
    // 0.
    if (!bits || fields.size() == 255) return false;
    fields.emplace_back(name, *bits);
    if (comma == std::string_view::npos) break;
  }
  payload.U8(static_cast<uint8_t>(fields.size()));
  // The names are views into the option's text, and they are copied into the payload before the
  // function returns. Fields go out in the order given, also when a name occurs twice.
  for (const auto& [name, bits] : fields) payload.Text(name).U32(bits);
  return true;
}

bool SetServiceData(VerbTarget& t, proto::Reader& r, proto::Writer& reply) {
  const uint8_t count = r.U8();
  std::vector<std::pair<wire::ServiceField, uint32_t>> fields;
  // The counter has the same width as the count and still ends: with 255 fields it stops when it
  // reaches 255.
  for (uint8_t i = 0; i < count; ++i) {
    const std::string name = r.Text();
    const uint32_t value = r.U32();
    const wire::ServiceFieldSpec* spec = ServiceFieldNamed(name);
    // The name is resolved again here, since the payload carries text and not field numbers.
    if (!spec) return Refuse(reply, "no service-data field of that name");
    fields.emplace_back(spec->field, value);
  }
  if (!r.Done()) return false;
  // Applied only after every name was found and the payload was read to its end, so a refused
  // request changes no field at all.
  for (const auto& [field, value] : fields) t.device.SetServiceField(field, value);
  return Ok(reply, true);
}

// --busy=BITS

bool EncodeBusy(std::optional<std::string_view> value, proto::Writer& payload) {
  const auto bits = Number<uint8_t>(value);
  if (!bits || *bits > 3) return false;
  payload.U8(*bits);
  return true;
}

bool SetBusy(VerbTarget& t, proto::Reader& r, proto::Writer& reply) {
  const uint8_t bits = r.U8();
  if (!r.Done()) return false;
  // Two bits, so 3 is the largest value. The encoder applies the same limit before sending.
  if (bits > 3) return Ok(reply, false);
  t.device.SetBusy(bits);
  return Ok(reply, true);
}

// --status

bool Status(VerbTarget& t, proto::Reader& r, proto::Writer& reply) {
  if (!r.Done()) return false;
  // The result byte has to come before the data, because VerbDone looks at the first byte only.
  Ok(reply, true);
  proto::WriteStatus(reply, t.device.Status());
  return true;
}

// Print functions read the data that follows the result byte, so the caller must have taken that
// byte off before. Returns false, with the text untouched, when the data does not fit.
bool PrintStatus(proto::Reader& r, std::string& text) {
  const DeviceStatus s = proto::ReadStatus(r);
  if (!r.Done()) return false;
  Append(text,
         "ready=%d sheets=%u sensor-sheets=%u job=%u busy=%u events=%u start-led=%d power-blink=%d hardware-error=%d "
         "units=%u reserved=%d commands=%u\n",
         s.ready, s.sheets, s.sensorSheets, s.jobDigit, s.busy, s.pendingEvents, s.startLED, s.powerLEDBlink, s.hardwareErrorPending,
         s.unitsDivisor, s.reserved, s.commands);
  return true;
}

// --received, --clear-received

bool Received(VerbTarget& t, proto::Reader& r, proto::Writer& reply) {
  if (!r.Done()) return false;
  // The device fills this in with the call below, and it goes to the end of the reply.
  uint32_t dropped = 0;
  const std::vector<ReceivedCommand> received = t.device.Received(&dropped);
  Ok(reply, true);
  // The number of records comes first, so that the reader knows when the list ends and the dropped
  // count begins.
  reply.U32(static_cast<uint32_t>(received.size()));
  for (const ReceivedCommand& c : received) proto::WriteReceived(reply, c);
  reply.U32(dropped);
  return true;
}

bool PrintReceived(proto::Reader& r, std::string& text) {
  static constexpr const char* kDirections[] = {"none", "in", "out", "sense-length"};
  const uint32_t count = r.U32();
  // A longer list than the device can keep is no valid reply. The test also bounds the loop below,
  // whatever the number in the reply.
  if (count > kReceivedLogMax) return false;
  // The lines are gathered apart for two reasons: the dropped count stands after the list in the
  // reply but is printed above it, and a malformed reply must leave text as it was.
  std::string commands;
  // Stops as soon as a read fails, instead of printing the remaining records from missing data.
  for (uint32_t i = 0; i < count && r.Ok(); ++i) {
    const ReceivedCommand c = proto::ReadReceived(r);
    for (uint8_t b : c.cdb) Append(commands, "%02X ", b);
    // The direction comes from the reply, so it is tested before it indexes the four names.
    Append(commands, "dir=%s len=%u status=%u", c.direction < 4 ? kDirections[c.direction] : "?", c.dataLength,
           c.status);
    // Key and code are shown only for a command that ended in an error. Key 3 with code 0x8000
    // prints as sense=3/8000.
    if (c.status == wire::kStiStatusError) Append(commands, " sense=%X/%04X", c.senseKey, c.senseCode);
    commands += '\n';
  }
  const uint32_t dropped = r.U32();
  if (!r.Done()) return false;
  // Whoever reads the list must not take it for all there was.
  if (dropped > 0) {
    Append(text, "(%u earlier commands not kept: the device keeps the last %zu)\n", dropped, kReceivedLogMax);
  }
  text += commands;
  return true;
}

bool ClearReceived(VerbTarget& t, proto::Reader& r, proto::Writer& reply) {
  if (!r.Done()) return false;
  t.device.ClearReceived();
  return Ok(reply, true);
}

// --stop

bool Stop(VerbTarget& t, proto::Reader& r, proto::Writer& reply) {
  if (!r.Done()) return false;
  // Only sets a flag in the target, so the reply can still be returned before anything ends. A
  // target that is not served has nothing to stop, and the result byte says so.
  t.stop = t.served;
  return Ok(reply, t.served);
}

// ---- the tray: --load=SHEETS, --load-samples, --clear-tray, --scan-fault=... ----

bool EncodeTray(std::optional<std::string_view> value, proto::Writer& payload) {
  // This parse is only a check, and its sheets are dropped. The handler parses the text again,
  // because the number passed here as 1 depends on what the tray already holds.
  if (!value || !scan::ParseTraySheets(*value, 1)) return false;
  payload.Text(scan::WithAbsolutePictures(*value));
  return true;
}

// The common reply of the three tray verbs: the result byte and then the number of sheets now in
// the tray. PrintTray can therefore serve all three.
bool TrayCount(VerbTarget& t, proto::Writer& reply) {
  Ok(reply, true);
  reply.U32(static_cast<uint32_t>(t.device.SheetsInTray()));
  return true;
}

bool LoadTray(VerbTarget& t, proto::Reader& r, proto::Writer& reply) {
  const std::string description = r.Text();
  if (!r.Done()) return false;
  std::string problem;
  // The second argument grows by two for each sheet already there: an empty tray gives 1, and a
  // tray of three gives 2 * 3 + 1 = 7. The sheets must not be loaded before this call, or the
  // number would include them.
  const auto sheets = scan::ParseTraySheets(description, 2 * t.device.SheetsInTray() + 1, &problem);
  if (!sheets) return Refuse(reply, problem);
  // A picture that cannot be read is refused now, not at the feed that would jam on it.
  for (const std::string& picture : {sheets->front().front.document.picture,
                                     sheets->front().back ? sheets->front().back->document.picture : ""}) {
    // An empty name means that the side has no picture file, or that there is no back at all.
    if (picture.empty()) continue;
    try {
      // The picture itself is discarded; only whether the load throws matters, and the exception's
      // text becomes the reason of the refusal.
      pages::LoadPicture(picture);
    } catch (const std::exception& e) {
      return Refuse(reply, e.what());
    }
  }
  // The first change to the tray. Every refusal above comes earlier, so a rejected description
  // loads no sheet.
  for (const scan::Sheet& sheet : *sheets) t.device.LoadSheet(sheet);
  return TrayCount(t, reply);
}

bool LoadSamples(VerbTarget& t, proto::Reader& r, proto::Writer& reply) {
  if (!r.Done()) return false;
  for (const scan::Sheet& sheet : scan::SampleBatch()) t.device.LoadSheet(sheet);
  return TrayCount(t, reply);
}

bool ClearTray(VerbTarget& t, proto::Reader& r, proto::Writer& reply) {
  if (!r.Done()) return false;
  t.device.ClearTray();
  return TrayCount(t, reply);
}

// Reads the count that TrayCount wrote after the result byte.
bool PrintTray(proto::Reader& r, std::string& text) {
  const uint32_t count = r.U32();
  if (!r.Done()) return false;
  Append(text, "sheets in the tray: %u\n", count);
  return true;
}

// jam:PAGE[:BYTES] | cut:PAGE:BYTES | double-feed:PAGE | never-ready:PAGE | hardware:PAGE | not-ready:PAGE |
// none
bool EncodeScanFault(std::optional<std::string_view> value, proto::Writer& payload) {
  if (!value) return false;
  // Starts from the defaults, and at most one kind of fault is filled in below. "none" sends the
  // defaults unchanged.
  scan::ScanScript script;
  if (*value != "none") {
    const size_t colon = value->find(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view kind = value->substr(0, colon);
    std::string_view rest = value->substr(colon + 1);
    const size_t second = rest.find(':');
    // With a second colon only the part before it is the page: "jam:2:5000" gives page 2, and the
    // rest is left for the kind to read. Without one, substr takes everything.
    const auto page = Number<uint32_t>(rest.substr(0, second));
    // Pages count from 1.
    if (!page || *page == 0) return false;
    if (kind == "jam") {
      script.jamPage = *page;
      // The byte count may be left out for a jam, in which case the script's default stays. If the
      // colon is there, a number must follow.
      if (second != std::string_view::npos) {
        const auto bytes = Number<uint32_t>(rest.substr(second + 1));
        if (!bytes) return false;
        script.jamAfterBytes = *bytes;
      }
    } else if (kind == "cut") {
      // A cut needs its byte count, so "cut:3" is refused while "cut:3:100" ends page 3 after 100
      // bytes.
      const auto bytes = second != std::string_view::npos ? Number<uint32_t>(rest.substr(second + 1)) : std::nullopt;
      if (!bytes) return false;
      script.cutPage = *page;
      script.cutAfterBytes = *bytes;
    } else if (second != std::string_view::npos) {
      // Jam and cut are dealt with above, so a second colon is an error for every kind below. This
      // branch has to stay between the two groups.
      return false;
    } else if (kind == "double-feed") {
      script.doubleFeedPage = *page;
    } else if (kind == "never-ready") {
      script.neverReadyAfterPage = *page;
    } else if (kind == "hardware") {
      script.hardwareErrorPage = *page;
    } else if (kind == "not-ready") {
      script.notReadyPage = *page;
    } else {
      return false;
    }
  }
  // The whole script travels as eight 32-bit numbers, in the order SetScanFaults reads them. A new
  // fault must be added at the same place on both sides.
  payload.U32(script.jamPage).U32(static_cast<uint32_t>(script.jamAfterBytes)).U32(script.doubleFeedPage)
      .U32(script.neverReadyAfterPage).U32(script.hardwareErrorPage).U32(script.notReadyPage).U32(script.cutPage)
      .U32(static_cast<uint32_t>(script.cutAfterBytes));
  return true;
}

bool SetScanFaults(VerbTarget& t, proto::Reader& r, proto::Writer& reply) {
  // A fresh script replaces the device's old one, so a new --scan-fault does not add to an earlier
  // one.
  scan::ScanScript script;
  script.jamPage = r.U32();
  script.jamAfterBytes = r.U32();
  script.doubleFeedPage = r.U32();
  script.neverReadyAfterPage = r.U32();
  script.hardwareErrorPage = r.U32();
  script.notReadyPage = r.U32();
  script.cutPage = r.U32();
  script.cutAfterBytes = r.U32();
  if (!r.Done()) return false;
  t.device.SetScanScript(script);
  return Ok(reply, true);
}

// ---- the sensor: --sensor, --lamp-ageing, --sensor-drift, --light-curve-value, --sensor-state ----

// ideal | physical[:SEED]
bool EncodeSensor(std::optional<std::string_view> value, proto::Writer& payload) {
  // The ideal sensor sends a seed as well, to keep the payload the same length in both cases.
  if (value == "ideal") {
    payload.U8(0).U32(0);
    return true;
  }
  if (!value || !value->starts_with("physical")) return false;
  const std::string_view rest = value->substr(8);
  // The eight letters of "physical" are cut off first. Nothing after them means the profile's
  // default seed, ":7" means seed 7, and anything else, such as "physical7" or "physical:", is
  // refused.
  const auto seed = rest.empty() ? std::optional<uint32_t>(sensor::SensorProfile{}.seed)
                                 : rest.front() == ':' ? Number<uint32_t>(rest.substr(1)) : std::nullopt;
  if (!seed) return false;
  payload.U8(1).U32(*seed);
  return true;
}

bool SetSensor(VerbTarget& t, proto::Reader& r, proto::Writer& reply) {
  const uint8_t physical = r.U8();
  const uint32_t seed = r.U32();
  if (!r.Done() || physical > 1) return false;
  // The ideal sensor is expressed as no profile, so the seed that came along is not used.
  if (physical == 0) {
    t.device.SetSensorProfile(std::nullopt);
  } else {
    t.device.SetSensorProfile(sensor::SensorProfile{.seed = seed});
  }
  return Ok(reply, true);
}

constexpr uint32_t kLampPercentMin = 1, kLampPercentMax = 100;
constexpr uint32_t kGainPercentMin = 50, kGainPercentMax = 200;
constexpr int32_t kDarkShiftMax = 1000;

// Both limits of each range are included. SetSensorFaults applies this to the merged values,
// whereas the encoders check just the value they were given.
bool FaultsInRange(const sensor::SensorFaults& f) {
  return f.lampPercent >= kLampPercentMin && f.lampPercent <= kLampPercentMax && f.gainPercent >= kGainPercentMin &&
         f.gainPercent <= kGainPercentMax && f.darkShift >= -kDarkShiftMax && f.darkShift <= kDarkShiftMax;
}

// The faults travel whole with a mask of those the verb sets; the device keeps the others.
enum FaultPart : uint8_t { kLampPart = 1, kDarkPart = 2, kGainPart = 4 };

// The one place that fixes the order of the three faults. Both encoders use it for the request and
// SensorState uses it for the reply, so a change here also needs SetSensorFaults and
// PrintSensorState changed.
void WriteFaults(proto::Writer& payload, const sensor::SensorFaults& f) {
  payload.U32(f.lampPercent).I32(f.darkShift).U32(f.gainPercent);
}

// --lamp-ageing=PERCENT: the lamps' light as a percent of new lamps.
bool EncodeLampAgeing(std::optional<std::string_view> value, proto::Writer& payload) {
  const auto percent = Number<uint32_t>(value);
  if (!percent || *percent < kLampPercentMin || *percent > kLampPercentMax) return false;
  payload.U8(kLampPart);
  // The other two faults go out with their defaults, which have no effect, because the mask names
  // the lamp alone.
  WriteFaults(payload, {.lampPercent = *percent});
  return true;
}

// --sensor-drift=dark:LEVELS,gain:PERCENT | none (either part alone)
bool EncodeSensorDrift(std::optional<std::string_view> value, proto::Writer& payload) {
  if (!value || value->empty()) return false;
  sensor::SensorFaults f;
  // "none" keeps this mask, 2 | 4 = 6, with default values: it resets dark shift and gain together
  // and leaves the lamp's ageing as it is.
  uint8_t parts = kDarkPart | kGainPart;
  if (*value != "none") {
    parts = 0;
    std::string_view rest = *value;
    while (true) {
      const size_t comma = rest.find(',');
      const std::string_view part = rest.substr(0, comma);
      // The mask also catches repeats. A second "dark:" fails this test, does not match "gain:"
      // either and ends in the refusal below.
      if (part.starts_with("dark:") && !(parts & kDarkPart)) {
        const std::string_view digits = part.substr(5);
        // from_chars accepts no plus sign, so it is removed here: "dark:+20" and "dark:20" both
        // give 20.
        const auto levels = Number<int32_t>(digits.starts_with('+') ? digits.substr(1) : digits);
        if (!levels || *levels < -kDarkShiftMax || *levels > kDarkShiftMax) return false;
        f.darkShift = *levels;
        parts |= kDarkPart;
      } else if (part.starts_with("gain:") && !(parts & kGainPart)) {
        const auto percent = Number<uint32_t>(part.substr(5));
        if (!percent || *percent < kGainPercentMin || *percent > kGainPercentMax) return false;
        f.gainPercent = *percent;
        parts |= kGainPart;
      } else {
        // Also reached by the empty part that a trailing comma leaves, so "dark:5," is refused.
        return false;
      }
      if (comma == std::string_view::npos) break;
      rest = rest.substr(comma + 1);
    }
  }
  payload.U8(parts);
  WriteFaults(payload, f);
  return true;
}

bool SetSensorFaults(VerbTarget& t, proto::Reader& r, proto::Writer& reply) {
  const uint8_t parts = r.U8();
  const uint32_t lamp = r.U32();
  // WriteFaults sent a signed number; reading its 32 bits unsigned and converting gives the same
  // value back, so -20 stays -20.
  const int32_t dark = static_cast<int32_t>(r.U32());
  const uint32_t gain = r.U32();
  // An empty mask would set nothing, and above 7 there are bits that name no fault. Both count as
  // malformed.
  if (!r.Done() || parts == 0 || parts > (kLampPart | kDarkPart | kGainPart)) return false;
  // Begins with the faults the device has now and overwrites only those named in the mask. This is
  // what lets --lamp-ageing and --sensor-drift be used one after the other without undoing each
  // other.
  sensor::SensorFaults f = t.device.SensorState().faults;
  if (parts & kLampPart) f.lampPercent = lamp;
  if (parts & kDarkPart) f.darkShift = dark;
  if (parts & kGainPart) f.gainPercent = gain;
  // Checked after the merge, so a value the mask does not name cannot cause a refusal. The device
  // is not changed when the test fails.
  if (!FaultsInRange(f)) return Ok(reply, false);
  t.device.SetSensorFaults(f);
  return Ok(reply, true);
}

// --light-curve-value=N: the value of every curve entry (1024 keeps the white line).
bool EncodeCurveValue(std::optional<std::string_view> value, proto::Writer& payload) {
  const auto v = Number<uint32_t>(value);
  // The value must fit 16 bits even though it is sent as 32; the handler applies the same limit.
  if (!v || *v > 0xFFFF) return false;
  payload.U32(*v);
  return true;
}

bool SetLightCurveValue(VerbTarget& t, proto::Reader& r, proto::Writer& reply) {
  const uint32_t value = r.U32();
  if (!r.Done()) return false;
  if (value > 0xFFFF) return Ok(reply, false);
  t.device.SetLightCurveValue(value);
  return Ok(reply, true);
}

// --sensor-state
bool SensorState(VerbTarget& t, proto::Reader& r, proto::Writer& reply) {
  if (!r.Done()) return false;
  const sensor::SensorState s = t.device.SensorState();
  Ok(reply, true);
  // An ideal sensor has no seed, and 0 is sent in its place so that the reply has the same layout
  // in both cases.
  reply.U8(s.profile ? 1 : 0).U32(s.profile ? s.profile->seed : 0);
  WriteFaults(reply, s.faults);
  reply.U32(s.curveStamp).U32(s.curveValue);
  // Front before back. Each side gives gain, offset and its LED values, with no count in front of
  // them.
  for (const wire::AdjustSide& side : {s.adjust.front, s.adjust.back}) {
    reply.U8(side.gain).U8(side.offset);
    for (const uint16_t led : side.leds) reply.U16(led);
  }
  return true;
}

bool PrintSensorState(proto::Reader& r, std::string& text) {
  const uint8_t physical = r.U8();
  // Declarators are evaluated from left to right, so several reads in one declaration keep the
  // order of the reply.
  const uint32_t seed = r.U32(), lamp = r.U32();
  const int32_t dark = static_cast<int32_t>(r.U32());
  const uint32_t gain = r.U32(), stamp = r.U32(), value = r.U32();
  // Collected apart, so that nothing reaches text before the whole reply has proved valid.
  std::string sides;
  for (const char* name : {"front", "back"}) {
    // The values are read into variables first, because the order in which function arguments are
    // evaluated is not fixed. Reading inside the Append call could mix them up.
    const uint32_t g = r.U8(), o = r.U8();
    // The reply does not say how many LED values there are, so the six here must agree with what
    // SensorState writes for a side.
    std::array<uint32_t, 6> leds{};
    for (uint32_t& led : leds) led = r.U16();
    Append(sides, "%s gain=%u offset=%u leds=%u,%u,%u,%u,%u,%u\n", name, g, o, leds[0], leds[1], leds[2], leds[3],
           leds[4], leds[5]);
  }
  // Also catches a reply with more or fewer LED values than were read above.
  if (!r.Done()) return false;
  if (physical) {
    Append(text, "sensor=physical:%u", seed);
  } else {
    text += "sensor=ideal";
  }
  // The dark shift is printed with its sign, so 20 appears as +20, a form --sensor-drift accepts.
  // The stamp is padded to eight hexadecimal digits.
  Append(text, " lamp=%u%% dark-shift=%+d gain=%u%% light-curve-stamp=%08X light-curve-value=%u\n", lamp, dark, gain,
         stamp, value);
  text += sides;
  return true;
}

// Entries may share a request when only their encoders differ: --unplug and --plug, --ready and
// --not-ready, --sense and --short-read, --lamp-ageing and --sensor-drift. FindVerb by request
// returns the first of them, so such entries must have the same handle and print. A null print
// means that the reply has no data to show after its result byte.
constexpr Verb kVerbs[] = {
    {.option = "--press-button", .value = VerbValue::Optional, .scope = VerbScope::Setting,
     .request = VerbRequest::PressButton, .argument = "[=start|stop]", .help = "queue a panel key press",
     .encode = EncodeKey, .handle = PressButton, .print = nullptr},
    {.option = "--job-digit", .value = VerbValue::Required, .scope = VerbScope::Setting,
     .request = VerbRequest::SetJobDigit, .argument = "=D", .help = "show job D (0-9) on the panel",
     .encode = EncodeDigit, .handle = SetJobDigit, .print = nullptr},
    // ---- Operator panel ----
    {.option = "--unplug", .value = VerbValue::None, .scope = VerbScope::Setting,
     .request = VerbRequest::SetPlugged, .argument = "", .help = "pull the device's cable: it leaves the device list",
     .encode = EncodeUnplug, .handle = SetPlugged, .print = nullptr},
    {.option = "--plug", .value = VerbValue::None, .scope = VerbScope::Setting,
     .request = VerbRequest::SetPlugged, .argument = "", .help = "plug the device in again (a new arrival)",
     .encode = EncodePlug, .handle = SetPlugged, .print = nullptr},
    {.option = "--service-data", .value = VerbValue::Required, .scope = VerbScope::Setting,
     .request = VerbRequest::SetServiceData, .argument = "=NAME=VALUE,...",
     .help = "set service-data fields by name (PaperSupply, RollerBaseCount, RollerResetTime,\nPadBaseCount, PadResetTime, ...)",
     .encode = EncodeServiceData, .handle = SetServiceData, .print = nullptr},
    // ---- Identity ----
    {.option = "--modules", .value = VerbValue::Required, .scope = VerbScope::Setting,
     .request = VerbRequest::SetFirmwareModules, .argument = "=NAME:VERSION,...",
     .help = "the firmware modules the device lists (names of at most 16, versions of at most 8\ncharacters; an empty list: none)",
     .encode = EncodeFirmwareModules, .handle = SetFirmwareModules, .print = nullptr},
    {.option = "--imprinter", .value = VerbValue::Required, .scope = VerbScope::Setting,
     .request = VerbRequest::SetImprinter, .argument = "=none|head|head+16v",
     .help = "what the imprinter reports: no head, a head without its 16 V, or both (a head also in the vendor page)",
     .encode = EncodeImprinter, .handle = SetImprinter, .print = nullptr},
    {.option = "--revision", .value = VerbValue::Required, .scope = VerbScope::Setting,
     .request = VerbRequest::SetRevision, .argument = "=TEXT",
     .help = "the firmware revision the device reports (1-4 characters; \"B...\" is the boot loader)",
     .encode = EncodeRevision, .handle = SetRevision, .print = nullptr},
    {.option = "--flash-fault", .value = VerbValue::Required, .scope = VerbScope::Setting,
     .request = VerbRequest::SetFlashFault, .argument = "=unplug:N|error:N|drop:N|off",
     .help = "the Nth flash write from now pulls the cable half-way through it, fails,\nor is acknowledged and lost",
     .encode = EncodeFlashFault, .handle = SetFlashFault, .print = nullptr},
    {.option = "--second-device", .value = VerbValue::Optional, .scope = VerbScope::Setting,
     .request = VerbRequest::SetSecondDevice, .argument = "[=on|off]",
     .help = "attach (or take away) a second device, \"TARVO TX-470 USB\", listed after the M-470",
     .encode = EncodeSecondDevice, .handle = SetSecondDevice, .print = nullptr},
    {.option = "--reenumerate-ms", .value = VerbValue::Required, .scope = VerbScope::Setting,
     .request = VerbRequest::SetReenumerateMs, .argument = "=MS",
     .help = "after a reset or an initialisation the device is off the list this long (default 3000)",
     .encode = EncodeReenumerateMs, .handle = SetReenumerateMs, .print = nullptr},
    {.option = "--feed-pace", .value = VerbValue::Required, .scope = VerbScope::Setting,
     .request = VerbRequest::SetFeedPace, .argument = "=MS",
     .help = "each sheet a batch feeds takes MS milliseconds of the device's clock (default 0, at most 60000)",
     .encode = EncodeFeedPace, .handle = SetFeedPace, .print = nullptr},
    {.option = "--job-keys", .value = VerbValue::Required, .scope = VerbScope::Setting,
     .request = VerbRequest::SetJobKeys, .argument = "=BITS",
     .help = "job keys held on the panel (4 MF, 2 count only, 1 new file)",
     .encode = EncodeJobKeys, .handle = SetJobKeys, .print = nullptr},
    {.option = "--load-sheets", .value = VerbValue::Required, .scope = VerbScope::Setting,
     .request = VerbRequest::LoadSheets, .argument = "=N",
     .help = "the paper sensor sees N sheets besides the tray's, sheets without a page\n"
             "that never feed (--load puts sheets that feed)",
     .encode = EncodeCount, .handle = LoadSheets, .print = nullptr},
    {.option = "--ready", .value = VerbValue::None, .scope = VerbScope::Setting,
     .request = VerbRequest::SetReady, .argument = "", .help = "take the device on line",
     .encode = EncodeReady, .handle = SetReady, .print = nullptr},
    {.option = "--not-ready", .value = VerbValue::None, .scope = VerbScope::Setting,
     .request = VerbRequest::SetReady, .argument = "", .help = "take the device off line",
     .encode = EncodeNotReady, .handle = SetReady, .print = nullptr},
    {.option = "--hardware-error", .value = VerbValue::Required, .scope = VerbScope::Setting,
     .request = VerbRequest::InjectHardwareError,
     .argument = "=CODE[,DIAG]",
     .help = "fail the next command with HARDWARE ERROR, ASC/ASCQ CODE\n"
             "(hex, e.g. 8001) and diagnostic number DIAG (hex)",
     .encode = EncodeHardwareError, .handle = InjectHardwareError, .print = nullptr},
    {.option = "--sense", .value = VerbValue::Required, .scope = VerbScope::Setting,
     .request = VerbRequest::InjectSense, .argument = "=KEY,CODE",
     .help = "fail the next command with sense key KEY and ASC/ASCQ CODE (hex, e.g. 3,8000)",
     .encode = EncodeSense, .handle = InjectSense, .print = nullptr},
    {.option = "--short-read", .value = VerbValue::Required, .scope = VerbScope::Setting,
     .request = VerbRequest::InjectSense, .argument = "=RESIDUE",
     .help = "end the next command as a short transfer with RESIDUE bytes left",
     .encode = EncodeShortRead, .handle = InjectSense, .print = nullptr},
    {.option = "--colour-page", .value = VerbValue::Required, .scope = VerbScope::Setting,
     .request = VerbRequest::SetColorResult, .argument = "=front|back|both|none",
     .help = "which sides of the current page are in colour",
     .encode = EncodeColorPage, .handle = SetColorResult, .print = nullptr},
    {.option = "--size-result", .value = VerbValue::Required, .scope = VerbScope::Setting,
     .request = VerbRequest::SetSizeResult, .argument = "=X,Y,W,L[,POLLS]",
     .help = "the document area the size detection reports (basic-resolution units),\n"
             "after POLLS reads of an area not yet measured",
     .encode = EncodeSizeResult, .handle = SetSizeResult, .print = nullptr},
    {.option = "--scan-size-mismatch", .value = VerbValue::Required, .scope = VerbScope::Setting,
     .request = VerbRequest::SetScanSizeMismatch, .argument = "=front|back|both|none",
     .help = "the sides on which CHECK SCAN SIZE finds the page other than its scan size",
     .encode = EncodeColorPage, .handle = SetScanSizeMismatch, .print = nullptr},
    {.option = "--batch-running", .value = VerbValue::Required, .scope = VerbScope::Setting,
     .request = VerbRequest::SetBatchRunning, .argument = "=0|1",
     .help = "whether GET SCANNER STATUS reports a batch in progress",
     .encode = EncodeBatchRunning, .handle = SetBatchRunning, .print = nullptr},
    {.option = "--light-curve-stamp", .value = VerbValue::Required, .scope = VerbScope::Setting,
     .request = VerbRequest::SetLightCurveStamp, .argument = "=HEX",
     .help = "time stamp of the light curve in the flash (FFFFFFFF: the region erased, no curve)",
     .encode = EncodeStamp, .handle = SetLightCurveStamp, .print = nullptr},
    {.option = "--busy", .value = VerbValue::Required, .scope = VerbScope::Setting,
     .request = VerbRequest::SetBusy, .argument = "=BITS", .help = "panel busy bits (0-3)",
     .encode = EncodeBusy, .handle = SetBusy, .print = nullptr},
    {.option = "--status", .value = VerbValue::None, .scope = VerbScope::Running,
     .request = VerbRequest::Status, .argument = "",
     .help = "print the device's state; sheets= counts the sheets in the tray (loaded,\n"
             "not yet fed), sensor-sheets= those of --load-sheets",
     .encode = NoValue, .handle = Status, .print = PrintStatus},
    {.option = "--received", .value = VerbValue::None, .scope = VerbScope::Running,
     .request = VerbRequest::Received, .argument = "", .help = "print the commands the device received (the newest 512; it says how many older ones\n"
             "it no longer keeps)",
     .encode = NoValue, .handle = Received, .print = PrintReceived},
    {.option = "--clear-received", .value = VerbValue::None, .scope = VerbScope::Running,
     .request = VerbRequest::ClearReceived, .argument = "", .help = "forget the commands the device received",
     .encode = NoValue, .handle = ClearReceived, .print = nullptr},
    {.option = "--stop", .value = VerbValue::None, .scope = VerbScope::Running,
     .request = VerbRequest::Stop, .argument = "", .help = "stop the simulator",
     .encode = NoValue, .handle = Stop, .print = nullptr},
    // The tray.
    {.option = "--load", .value = VerbValue::Required, .scope = VerbScope::Setting,
     .request = VerbRequest::LoadTray, .argument = "=SHEETS",
     .help = "put sheets into the tray: DOC[,back=DOC|,fold][,sheets=N][,skew=DEG|A..B][,shift=MM|A..B]\n"
             "[,turn=0|90|180|270][,paper=PAPER[/PAPER...]][,holes=...][,through=N][,marks]; PAPER: a4, a5, a6, letter, legal,\n"
             "receipt (80x200), card (85x54) or WxH in mm, taken by the sheets in turn;\n"
             "a range A..B spreads the sheets' angles (degrees, clockwise) or their shifts across the\n"
             "feeder (mm, to the right) over it, in a seeded order; turn feeds the document turned clockwise;\n"
             "holes=N[:left|:top][:MM] punches 2 to 4 holes of 5 to 8 mm (by the seed without MM);\n"
             "through=LEVELS shows the other side's print through the paper (1 to 60 levels);\n"
             "marks prints four registration marks and the sheet's place in the tray as a row of marks;\n"
             "fold: DOC twice the paper's width, folded: its left half the front, its right half the back\n"
             "DOC: text, colour, thin-lines, halftone, blank, speckled, near-blank, punch-holes,\n"
             "show-through, custom-colour, letter, article, cover, regist-chart (a black bar 20 mm\n"
             "below the sheet's top edge, for the registration adjustment), or @FILE (a PNG or PNM picture;\n"
             "a name without commas); white-plate: the service white plate alone",
     .encode = EncodeTray, .handle = LoadTray, .print = PrintTray},
    {.option = "--load-samples", .value = VerbValue::None, .scope = VerbScope::Setting,
     .request = VerbRequest::LoadSamples, .argument = "",
     .help = "put the sample batch into the tray (gray and colour sheets, one skewed, one two-sided)",
     .encode = NoValue, .handle = LoadSamples, .print = PrintTray},
    {.option = "--clear-tray", .value = VerbValue::None, .scope = VerbScope::Setting,
     .request = VerbRequest::ClearTray, .argument = "", .help = "take every sheet out of the tray",
     .encode = NoValue, .handle = ClearTray, .print = PrintTray},
    {.option = "--scan-fault", .value = VerbValue::Required, .scope = VerbScope::Setting,
     .request = VerbRequest::SetScanFaults,
     .argument = "=jam:P[:BYTES]|cut:P:BYTES|double-feed:P|never-ready:P|hardware:P|not-ready:P|none",
     .help = "the fault of the next batches: a jam in page P (after BYTES of it), page P ending\n"
             "after BYTES of it, a double feed at page P, a device that stays not ready after\n"
             "page P, a hardware error or a device gone not ready at page P",
     .encode = EncodeScanFault, .handle = SetScanFaults, .print = nullptr},
    // ---- the sensor ----
    {.option = "--sensor", .value = VerbValue::Required, .scope = VerbScope::Setting,
     .request = VerbRequest::SetSensor, .argument = "=ideal|physical[:SEED]",
     .help = "the sensor: ideal (pages as rendered) or physical (dark levels, column sensitivities\n"
             "and LED response of its own, SEED picks them), which needs calibrating",
     .encode = EncodeSensor, .handle = SetSensor, .print = nullptr},
    {.option = "--lamp-ageing", .value = VerbValue::Required, .scope = VerbScope::Setting,
     .request = VerbRequest::SetSensorFaults, .argument = "=PERCENT",
     .help = "a physical sensor's lamps give PERCENT (1..100) of a new lamp's light",
     .encode = EncodeLampAgeing, .handle = SetSensorFaults, .print = nullptr},
    {.option = "--sensor-drift", .value = VerbValue::Required, .scope = VerbScope::Setting,
     .request = VerbRequest::SetSensorFaults, .argument = "=dark:LEVELS,gain:PERCENT|none",
     .help = "a physical sensor's dark level moves by LEVELS (-1000..1000) and its amplification\n"
             "is PERCENT (50..200) of what the gain register asks; either part alone",
     .encode = EncodeSensorDrift, .handle = SetSensorFaults, .print = nullptr},
    {.option = "--light-curve-value", .value = VerbValue::Required, .scope = VerbScope::Setting,
     .request = VerbRequest::SetLightCurveValue, .argument = "=N",
     .help = "every light-curve value in the flash (0..65535; 1024 keeps the white line)",
     .encode = EncodeCurveValue, .handle = SetLightCurveValue, .print = nullptr},
    {.option = "--capture-script", .value = VerbValue::Required, .scope = VerbScope::Setting,
     .request = VerbRequest::SetCaptureScript, .argument = "=FILE",
     .help = "answer every calibration scan with the next capture of FILE instead of the sensor\n"
             "(\"capture\", then \"front|back [red|green|blue] LEVEL...\" lines; the last capture repeats)",
     .encode = EncodeCaptureScript, .handle = SetCaptureScript, .print = nullptr},
    {.option = "--sensor-state", .value = VerbValue::None, .scope = VerbScope::Running,
     .request = VerbRequest::SensorState, .argument = "",
     .help = "show the sensor, its faults, the light curve and the registers last set",
     .encode = NoValue, .handle = SensorState, .print = PrintSensorState},
    {.option = "--cover", .value = VerbValue::Required, .scope = VerbScope::Setting,
     .request = VerbRequest::SetCover, .argument = "=open|closed",
     .help = "the cover as the status word reports it; while it is open no sheet moves",
     .encode = EncodeCover, .handle = SetCover, .print = nullptr},
    // ---- What the sensors read over time ----
    {.option = "--analog", .value = VerbValue::Required, .scope = VerbScope::Setting,
     .request = VerbRequest::SetAnalog, .argument = "=NAME=VALUE[:MS]",
     .help = "a value of the analog block (sonic, noise, paper, flags; 0..255, 0x for hexadecimal):\n"
             "its steady level, or with MS held for MS milliseconds of the device's clock from now",
     .encode = EncodeAnalog, .handle = SetAnalog, .print = nullptr},
    {.option = "--input", .value = VerbValue::Required, .scope = VerbScope::Setting,
     .request = VerbRequest::HoldInput, .argument = "=NAME=on:MS",
     .help = "hold a key, switch or sensor of the status word (start, stop, down, up, cover, door,\n"
             "registration, feed, power) for MS milliseconds of the device's clock from now",
     .encode = EncodeInput, .handle = HoldInput, .print = nullptr},
    {.option = "--jam", .value = VerbValue::Required, .scope = VerbScope::Setting,
     .request = VerbRequest::SetPaperJam, .argument = "=registration|sensor|none",
     .help = "every sheet the motors move stops short of the registration sensor or over the sensor\n"
             "and stays there until the jam is cleared (none)",
     .encode = EncodePaperJam, .handle = SetPaperJam, .print = nullptr},
    {.option = "--cmos-fault", .value = VerbValue::Required, .scope = VerbScope::Setting,
     .request = VerbRequest::SetCmosFault, .argument = "=CHANNEL:FIRST:COUNT|none",
     .help = "COUNT columns from FIRST of a physical sensor's channel (front-red, back-red, front-green,\n"
             "back-green, front-blue, back-blue) no longer answer their LED: they read dark",
     .encode = EncodeCmosFault, .handle = SetCmosFault, .print = nullptr},
};

}  // namespace

// A view of the constant table, which lives as long as the program.
std::span<const Verb> Verbs() { return kVerbs; }

// The option must match in full, dashes included, so a value after "=" has to be split off before
// the call. nullptr means that no such option exists.
const Verb* FindVerb(std::string_view option) {
  for (const Verb& verb : kVerbs) {
    if (verb.option == option) return &verb;
  }
  return nullptr;
}

// For a request shared by two options this finds the one listed first. That is enough for running
// it, but it does not tell which option the user gave.
const Verb* FindVerb(uint8_t request) {
  for (const Verb& verb : kVerbs) {
    if (static_cast<uint8_t>(verb.request) == request) return &verb;
  }
  return nullptr;
}

// The receiving end of a request. Returns nullopt for an unknown request number or a malformed
// payload, and otherwise the reply's bytes, which may well be a refusal. Callers use VerbDone and
// VerbRefusal to tell these apart.
std::optional<std::vector<uint8_t>> RunVerb(VerbTarget& target, uint8_t request, std::span<const uint8_t> payload) {
  const Verb* verb = FindVerb(request);
  if (!verb) return std::nullopt;
  proto::Reader r(payload);
  proto::Writer reply;
  // What the handler had already written to the reply is dropped when it returns false.
  if (!verb->handle(target, r, reply)) return std::nullopt;
  return reply.Payload();
}

// True only for a reply whose first byte is 1. No reply, an empty one and a refusal all give
// false.
bool VerbDone(const std::optional<std::vector<uint8_t>>& reply) { return reply && !reply->empty() && (*reply)[0] == 1; }

// Gives the reason that Refuse wrote, or an empty string when there is none to give: no reply,
// success, or a bare refusal from Ok, which is a single byte.
std::string VerbRefusal(const std::optional<std::vector<uint8_t>>& reply) {
  if (!reply || reply->size() < 2 || (*reply)[0] != 0) return {};
  // Skips the result byte, since the text starts right after it.
  proto::Reader r{std::span(*reply).subspan(1)};
  std::string why = r.Text();
  // If the bytes after the 0 are not exactly one text, no part of it is passed on.
  return r.Done() ? why : std::string();
}

}  // namespace m470sim
