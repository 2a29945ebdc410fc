#pragma once
// Firmware files for the download tests: an image behind the header the device's boot loader checks,
// written as S3 records the way firmware files hold them; and a pump that moves virtual time on
// while a download waits for the device.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/time/Clock.h"
#include "simulator/Flash.h"
#include "simulator/StateStore.h"
#include "tests/svctool/firmware/SRecordText.h"

namespace fwtest {

// S3 records of the bytes from `address`, 32 bytes a line.
inline std::string Records(uint32_t address, const std::vector<uint8_t>& bytes) {
  std::string text;
  for (size_t at = 0; at < bytes.size(); at += 32) {
    const size_t n = std::min<size_t>(32, bytes.size() - at);
    text += srec::RecordLine(3, address + static_cast<uint32_t>(at), std::span(bytes).subspan(at, n)) + "\r\n";
  }
  return text;
}

// An image of `length` bytes (a pattern that differs per revision).
inline std::vector<uint8_t> Image(const std::string& revision, size_t length) {
  std::vector<uint8_t> image(length);
  for (size_t i = 0; i < length; ++i) image[i] = static_cast<uint8_t>(i * 13 + revision.back());
  return image;
}

// A whole firmware file: header record, the firmware header and image at 0x10010000, end record.
inline std::string FirmwareText(const std::string& revision, size_t imageLength, const std::string& extra = {}) {
  const std::vector<uint8_t> image = Image(revision, imageLength);
  std::vector<uint8_t> firmware = m470sim::MakeFirmwareHeader(revision, image);
  firmware.insert(firmware.end(), image.begin(), image.end());
  return "S00600004844521B\r\n" + Records(m470sim::kFirmwareHeaderAddress, firmware) + extra + "S70500000000FA\r\n";
}

// The next simulated device starts with the flash of a new one.
inline void ForgetFlash() {
  std::filesystem::remove(m470sim::SimFlash::PathBeside(m470sim::StateStore::DefaultPath()));
}

// Moves virtual time on whenever a thread waits on the clock, until it is destroyed: the download's
// waits for the device end at once, and in order.
class ClockPump {
 public:
  explicit ClockPump(platform::VirtualClock& clock) : m_Clock(clock), m_Thread([this] { Run(); }) {}
  ~ClockPump() {
    m_Stop = true;
    m_Thread.join();
  }

 private:
  void Run() {
    while (!m_Stop) {
      if (m_Clock.AwaitWaiters(1, 20)) m_Clock.Advance(250);
    }
  }
  platform::VirtualClock& m_Clock;
  std::atomic<bool> m_Stop{false};
  std::thread m_Thread;
};

}  // namespace fwtest
