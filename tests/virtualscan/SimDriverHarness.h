#pragma once
// Plays the driver's part below the virtual scanner: the three device callbacks over the simulated
// M-470, run the way the driver runs them. A callback answers 0 on success; after a CHECK CONDITION
// it reads the device's sense with REQUEST SENSE and hands it to the library before it returns, then
// answers the end-of-page code for a short read (ILI) and a device-error code otherwise.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "simulator/Simulator.h"
#include "virtualscan/VSDriverInformation.h"
#include "virtualscan/frame/OxaVS.h"
#include "wire/SenseData.h"
#include "wire/StiEscape.h"

namespace vstest {

inline constexpr int32_t kEndOfPage = -4700;
inline constexpr int32_t kDeviceFailed = -4411;
inline constexpr uint32_t kMaxTransfer = 0x10000;

class SimDriver {
 public:
  using SenseSink = std::function<int32_t(const uint8_t*, uint32_t)>;

  explicit SimDriver(m470sim::Device& device) : m_Device(device), m_Session(device.OpenSession()) {}
  ~SimDriver() { m_Device.CloseSession(m_Session); }

  void SetSenseSink(SenseSink sink) { m_Sink = std::move(sink); }
  VSDriverInformation Information(uint32_t maxTransfer = kMaxTransfer) {
    return {.write = &Write, .read = &Read, .noData = &None, .context = this,
            .maxTransferBytes = maxTransfer};
  }

 private:
  static uint32_t CdbLength(const uint8_t* cdb) {
    const COxaVS::Opcode* row = COxaVS::FindOpcode(cdb[0]);
    return row ? row->cdbLength : 10;
  }
  int32_t Run(const uint8_t* cdb, wire::StiDirection direction, std::span<const uint8_t> out, uint8_t* in,
              uint32_t length) {
    const m470sim::ScsiOutcome outcome = m_Device.Execute(m_Session, {cdb, CdbLength(cdb)}, direction, out,
                                                          direction == wire::StiDirection::In ? length : 0);
    if (in) std::copy_n(outcome.dataIn.begin(), std::min<size_t>(outcome.dataIn.size(), length), in);
    if (outcome.status == wire::kStiStatusGood) return 0;
    const uint8_t requestSense[] = {0x03, 0, 0, 0, wire::kSenseDataSize, 0};
    const m470sim::ScsiOutcome sense =
        m_Device.Execute(m_Session, requestSense, wire::StiDirection::In, {}, wire::kSenseDataSize);
    if (m_Sink) m_Sink(sense.dataIn.data(), static_cast<uint32_t>(sense.dataIn.size()));
    const auto decoded = wire::DecodeSense(sense.dataIn);
    return decoded && decoded->ili ? kEndOfPage : kDeviceFailed;
  }
  static int32_t Write(const uint8_t* cdb, const uint8_t* data, uint32_t length, void* context) {
    return static_cast<SimDriver*>(context)->Run(cdb, wire::StiDirection::Out, {data, length}, nullptr, 0);
  }
  static int32_t Read(const uint8_t* cdb, uint8_t* data, uint32_t length, void* context) {
    return static_cast<SimDriver*>(context)->Run(cdb, wire::StiDirection::In, {}, data, length);
  }
  static int32_t None(const uint8_t* cdb, uint32_t, void* context) {
    return static_cast<SimDriver*>(context)->Run(cdb, wire::StiDirection::None, {}, nullptr, 0);
  }

  m470sim::Device& m_Device;
  m470sim::Session m_Session;
  SenseSink m_Sink;
};

// The operation codes the device received, in order.
inline std::vector<uint8_t> Opcodes(m470sim::Device& device) {
  std::vector<uint8_t> codes;
  for (const m470sim::ReceivedCommand& c : device.Received()) codes.push_back(c.cdb.at(0));
  return codes;
}

}  // namespace vstest
