// The mechanics' diagnostic commands: the feed, pick and flatbed motors, the jog motor, the
// solenoid switches, the sensor LEDs and the sensor status word.

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>

#include "platform/time/Clock.h"
#include "svctool/scanner/Scanner.h"
#include "wire/Bytes.h"

using namespace brisko;

namespace {

constexpr uint8_t kMainMotor = 0x50;
constexpr uint8_t kSensorStatus = 0x52;
constexpr uint8_t kLedControl = 0x53;
constexpr uint8_t kPickMotor = 0x5E;
constexpr uint8_t kSwitchOrFlatbed = 0x5F;
constexpr uint32_t kMotorSize = 3;
constexpr uint32_t kMotorExSize = 8;
constexpr uint32_t kStatusSize = 4;
constexpr uint32_t kLedSize = 5;

// The solenoid outputs are one byte of the device, so every switch object of the process shares
// this mirror of it; the mutex is released on every path, a failed command included.
std::mutex g_SwitchLock;
uint8_t g_SwitchBits = 0;

std::array<uint8_t, kMotorSize> MotorData(uint16_t value, uint8_t mode) {
  std::array<uint8_t, kMotorSize> data{};
  wire::StoreBE16(data.data(), value);
  data[2] = mode;
  return data;
}

}  // namespace

void CScanner::DriveMainMotor(uint16_t speed, uint8_t mode) {
  const auto data = MotorData(speed, mode);
  VendorWrite(kMainMotor, 0, data.data(), kMotorSize);
}

void CScanner::DrivePickMotor(uint16_t speed, uint8_t mode) {
  const auto data = MotorData(speed, mode);
  VendorWrite(kPickMotor, 0, data.data(), kMotorSize);
}

void CScanner::DriveFlatbedMotor(bool run, uint8_t mode) {
  const auto data = MotorData(run ? 1 : 0, run ? mode : 0);
  VendorWrite(kSwitchOrFlatbed, 0, data.data(), kMotorSize);
}

void CScanner::DriveMotorEx(uint8_t motor, uint16_t speed, uint16_t second, bool flag) {
  std::array<uint8_t, kMotorExSize> data{};
  data[0] = motor;
  wire::StoreBE16(&data[2], speed);
  wire::StoreBE16(&data[4], second);
  data[7] = flag ? 0 : 1;
  VendorWrite(kPickMotor, 0, data.data(), kMotorExSize);
}

void CScanner::SetSwitchBits(uint8_t bits, bool on) {
  std::lock_guard g(g_SwitchLock);
  const uint8_t next = on ? uint8_t(g_SwitchBits | bits) : uint8_t(g_SwitchBits & ~bits);
  VendorWrite(kSwitchOrFlatbed, 0, &next, 1);
  g_SwitchBits = next;
}

uint8_t CScanner::GetSwitchBits() {
  std::lock_guard g(g_SwitchLock);
  return g_SwitchBits;
}

void CScanner::SetLEDControl(bool f1, bool f2, bool f3, bool f4, bool f5, bool f6, bool extra) {
  std::array<uint8_t, kLedSize> data{};
  data[0] = uint8_t((f1 ? 0x40 : 0) | (f2 ? 0x20 : 0) | (f3 ? 0x10 : 0) | (f4 ? 0x04 : 0) | (f5 ? 0x02 : 0) |
                    (f6 ? 0x01 : 0));
  data[2] = extra ? 1 : 0;
  VendorWrite(kLedControl, 0, data.data(), kLedSize);
}

uint32_t CScanner::ReadSensorStatus() {
  std::array<uint8_t, kStatusSize> data{};
  try {
    VendorRead(kSensorStatus, 0, data.data(), kStatusSize);
  } catch (const CCmdError& error) {
    if (!error.IsILI()) throw;
    // A shorter reply: the low bytes it did not send read 0.
    const uint32_t residue = std::min(error.GetInformation(), kStatusSize);
    std::fill(data.end() - residue, data.end(), uint8_t{0});
  }
  return wire::LoadBE32(data.data());
}

void CScanner::MotorCheck() {
  constexpr uint16_t kHighSpeed = 100;
  constexpr uint16_t kLowSpeed = 600;
  const int64_t wait = std::max<int32_t>(m_ToolSettings.motorCheckWaitTime.Value(), 0);
  auto stopBoth = [this] {
    StopMainMotor();
    StopPickMotor();
  };
  // A refused command must not leave a motor turning: both get their stop before the error goes on.
  auto runBoth = [&](uint16_t speed) {
    try {
      DriveMainMotor(speed, MotorMode(false, false));
      DrivePickMotor(speed, MotorMode(false, false));
      platform::GetClock().SleepMs(wait);
      stopBoth();
    } catch (const CCmdError&) {
      for (auto stop : {&CScanner::StopMainMotor, &CScanner::StopPickMotor}) {
        try {
          (this->*stop)();
        } catch (const CCmdError&) {
        }
      }
      throw;
    }
  };
  ReportStatus("Motor Check Start.");
  stopBoth();
  ReportStatus("Motor Check Hi Speed.");
  runBoth(kHighSpeed);
  ReportStatus("Motor Check Low Speed.");
  runBoth(kLowSpeed);
  ReportStatus("Motor Check End.");
}

