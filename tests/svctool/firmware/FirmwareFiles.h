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
#include "tests/support/ClockPump.h"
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

using m470test::ClockPump;

}  // namespace fwtest
