// The paper path's calibration values the service tool adjusts: the double-feed block (0x20 reads,
// 0x21 writes), the double-feed emitter's level byte (0x80, parameter 0x50 reads, 0x51 writes),
// the feed sensor's reference (0x4D reads, 0x4E writes), the six-byte "Deray SP Count" of the
// test dialog (0xB0 reads, 0xB1 writes) and the analog channels (0x55). The device keeps them across
// power cycles. 0x80 with parameter 0xFF dumps the double-feed wave (DoubleFeedWave.h).
//
// The analog channels answer through stated responses, so an adjustment lands on the same values
// on every machine:
// - channel 2, the light the double-feed receiver sees: 255 - the emitter level (brighter emitter
//   settings are lower numbers), never below 0;
// - channel 3, the double-feed level of a single sheet: kSheetLevel;
// - the double-feed value of READ 0x99: kReceiveLight + (kIdealTarget - the written target) / 2,
//   so that a correction of twice the difference lands on the ideal target (a device whose block
//   was never written answers its factory reading).

#include <algorithm>

#include "simulator/Device.h"
#include "simulator/DoubleFeedWave.h"
#include "wire/Bytes.h"

namespace m470sim {

namespace {

constexpr uint8_t kDFDRead = 0x20;
constexpr uint8_t kDFDWrite = 0x21;
constexpr uint8_t kFeedSensorRead = 0x4D;
constexpr uint8_t kFeedSensorWrite = 0x4E;
constexpr uint8_t kADValues = 0x55;
constexpr uint8_t kCalByte = 0x80;
constexpr uint32_t kCalByteGet = 0x50;
constexpr uint32_t kCalByteSet = 0x51;
constexpr uint8_t kDFDAdjustMode = 0xC9;
constexpr uint8_t kDeraySpCountRead = 0xB0;
constexpr uint8_t kDeraySpCountWrite = 0xB1;
constexpr uint32_t kDeraySpCountSize = 6;
constexpr size_t kADChannels = 16;
constexpr size_t kReceiverChannel = 2;
constexpr size_t kDoubleFeedChannel = 3;
constexpr size_t kTargetOffset = 6;

constexpr const char* kDFDName = "dfd";
constexpr const char* kFeedSensorName = "feedSensor";
constexpr const char* kCalByteName = "dfdEmitter";
constexpr const char* kDeraySpCountName = "deraySpCount";
constexpr uint8_t kFactoryCalByte = 0x80;
constexpr uint16_t kFactoryDoubleFeedValue = 0x0234;  // before the block was ever written

std::optional<wire::SenseData> BadField() { return wire::MakeSense(wire::kSenseIllegalRequest, wire::kInvalidFieldInCdb); }
std::optional<wire::SenseData> ShortList() { return wire::MakeSense(wire::kSenseIllegalRequest, wire::kParameterListLength); }

}  // namespace

std::vector<uint8_t> Device::PaperPathValue(const char* name, size_t size, uint8_t factory) const {
  const auto it = m_State.paperPath.find(name);
  if (it == m_State.paperPath.end() || it->second.size() != size) return std::vector<uint8_t>(size, factory);
  return it->second;
}

void Device::KeepPaperPathValue(const char* name, std::span<const uint8_t> bytes) {
  std::vector<uint8_t>& kept = m_State.paperPath[name];
  if (kept.size() == bytes.size() && std::equal(bytes.begin(), bytes.end(), kept.begin())) return;
  kept.assign(bytes.begin(), bytes.end());
  Persist();
}

uint16_t Device::DoubleFeedValue() const {
  if (!m_State.paperPath.contains(kDFDName)) return kFactoryDoubleFeedValue;
  const std::vector<uint8_t> block = PaperPathValue(kDFDName, kDoubleFeedBlockSize, 0);
  const int32_t target = wire::LoadBE16(&block[kTargetOffset]);
  return static_cast<uint16_t>(std::clamp(kDoubleFeedReceiveLight + (kDoubleFeedIdealTarget - target) / 2, 0, 0xFFFF));
}

std::optional<Device::Result> Device::PaperPathService(const Request& r, std::vector<uint8_t>& dataIn) {
  const uint8_t code = r.cdb[2];
  const uint32_t parameter = wire::LoadBE24(&r.cdb[3]);
  const uint32_t length = wire::LoadBE24(&r.cdb[6]);
  struct Value {
    uint8_t read, write;
    const char* name;
    uint32_t size;
    uint8_t factory;
  };
  static constexpr Value kValues[] = {
      {.read = kDFDRead, .write = kDFDWrite, .name = kDFDName, .size = kDoubleFeedBlockSize, .factory = 0},
      {.read = kFeedSensorRead, .write = kFeedSensorWrite, .name = kFeedSensorName, .size = 2, .factory = 0},
      {.read = kDeraySpCountRead,
       .write = kDeraySpCountWrite,
       .name = kDeraySpCountName,
       .size = kDeraySpCountSize,
       .factory = 0},
  };
  for (const Value& v : kValues) {
    if (code != v.read && code != v.write) continue;
    if (code == v.write && r.dataOut.size() < length) return Result{ShortList()};
    if (length != v.size || parameter != 0) return Result{BadField()};
    if (code == v.read) {
      dataIn = PaperPathValue(v.name, v.size, v.factory);
    } else {
      KeepPaperPathValue(v.name, r.dataOut.first(v.size));
    }
    return Result{};
  }
  switch (code) {
    case kCalByte: {
      if (parameter == kCalByteSet) {
        if (r.dataOut.size() < length) return Result{ShortList()};
        if (length != 1) return Result{BadField()};
        KeepPaperPathValue(kCalByteName, r.dataOut.first(1));
        return Result{};
      }
      if (parameter == kDoubleFeedWaveParameter) {
        if (length != kDoubleFeedWaveSize) return Result{BadField()};
        const std::array<uint8_t, kDoubleFeedWaveSize> wave = DoubleFeedWave();
        dataIn.assign(wave.begin(), wave.end());
        return Result{};
      }
      if (parameter != kCalByteGet) return std::nullopt;  // the other dumps are not modelled
      if (length != 1) return Result{BadField()};
      dataIn = PaperPathValue(kCalByteName, 1, kFactoryCalByte);
      return Result{};
    }
    case kADValues: {
      if (length != kADChannels) return Result{BadField()};
      dataIn.assign(kADChannels, 0);
      dataIn[kReceiverChannel] = static_cast<uint8_t>(0xFF - PaperPathValue(kCalByteName, 1, kFactoryCalByte)[0]);
      dataIn[kDoubleFeedChannel] = kDoubleFeedSheetLevel;
      return Result{};
    }
    case kDFDAdjustMode:
      if (r.dataOut.size() < length) return Result{ShortList()};
      if (length != 1) return Result{BadField()};
      m_DoubleFeedAdjustMode = r.dataOut[0] != 0;
      return Result{};
    default:
      return std::nullopt;
  }
}

std::array<uint8_t, kDoubleFeedBlockSize> Device::DoubleFeedBlock() {
  std::lock_guard g(m_Lock);
  std::array<uint8_t, kDoubleFeedBlockSize> block{};
  const std::vector<uint8_t> kept = PaperPathValue(kDFDName, kDoubleFeedBlockSize, 0);
  std::copy(kept.begin(), kept.end(), block.begin());
  return block;
}

uint16_t Device::FeedSensorReference() {
  std::lock_guard g(m_Lock);
  return wire::LoadBE16(PaperPathValue(kFeedSensorName, 2, 0).data());
}

uint8_t Device::DoubleFeedEmitter() {
  std::lock_guard g(m_Lock);
  return PaperPathValue(kCalByteName, 1, kFactoryCalByte)[0];
}

bool Device::DoubleFeedAdjustMode() {
  std::lock_guard g(m_Lock);
  return m_DoubleFeedAdjustMode;
}

}  // namespace m470sim
