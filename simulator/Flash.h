#pragma once
// The device's two flash memories and the firmware header its boot loader checks at power-up.
//
// Main flash: 256 blocks of 64 KiB from 0x10000000; sub flash: 32 KiB at 0x8000. An erased byte
// reads 0xFF; a write only clears bits, as on a real part. Both live in one file beside the state
// file, updated in place by every erase and write, so that a program that ends (or a cable that is
// pulled) in the middle of a download leaves exactly what a real flash would hold. The file keeps
// every byte inverted: an erased flash is a file of zeros, which the file system keeps sparse.
//
// The firmware header at 0x10010000: "M47F", four revision characters, the image length (u32,
// big-endian) and the 32-bit sum of the image's bytes (u32, big-endian); the image follows the
// header. A header that is missing or whose sum does not hold (a torn download) keeps the boot
// loader running.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace m470sim {

inline constexpr uint32_t kFlashMainBase = 0x10000000;
inline constexpr uint32_t kFlashMainBlockSize = 0x10000;
inline constexpr uint32_t kFlashMainBlocks = 256;
inline constexpr uint32_t kFlashMainSize = kFlashMainBlockSize * kFlashMainBlocks;
inline constexpr uint32_t kFlashSubBase = 0x8000;
inline constexpr uint32_t kFlashSubSize = 0x8000;
// What one write or read command carries at most.
inline constexpr uint32_t kFlashPieceMax = 1024;

inline constexpr uint32_t kFirmwareHeaderAddress = 0x10010000;
inline constexpr size_t kFirmwareHeaderSize = 16;
inline constexpr char kFirmwareMagic[4] = {'M', '4', '7', 'F'};
// The revision of the firmware a new device comes with.
inline constexpr const char* kFactoryRevision = "1.00";

// A header for `image` (which follows it in flash).
std::vector<uint8_t> MakeFirmwareHeader(std::string_view revision, std::span<const uint8_t> image);
// The 32-bit sum of the bytes.
uint32_t FlashByteSum(std::span<const uint8_t> bytes);

class SimFlash {
 public:
  // The flash file beside a state file: the same name with ".flash".
  static std::filesystem::path PathBeside(const std::filesystem::path& stateFile);

  // Opens the flash file, making it (the factory firmware in it) when there is none. When the file
  // cannot be used the flash lives in memory only, with *problem saying why.
  explicit SimFlash(std::filesystem::path file, std::string* problem = nullptr);
  ~SimFlash();
  SimFlash(const SimFlash&) = delete;
  SimFlash& operator=(const SimFlash&) = delete;

  const std::filesystem::path& File() const { return m_File; }
  // Whether [address, address + length) lies inside one flash memory.
  static bool Contains(uint32_t address, uint32_t length);
  // Erases (to 0xFF) the block that holds the address; false when no block does.
  bool EraseBlockOf(uint32_t address);
  // Clears the bits that are 0 in `data`; false outside the flash.
  bool Write(uint32_t address, std::span<const uint8_t> data);
  bool Read(uint32_t address, std::span<uint8_t> out) const;
  // The 32-bit byte sum of [first, last]; nothing outside the flash.
  std::optional<uint32_t> Sum(uint32_t first, uint32_t last) const;
  // The revision of a whole firmware image; nothing when the header or its sum does not hold.
  std::optional<std::string> FirmwareRevision() const;

 private:
  // Offset of the address in the file; the caller has checked Contains.
  static uint64_t Offset(uint32_t address);
  bool ReadStored(uint64_t offset, uint8_t* out, size_t n) const;
  bool WriteStored(uint64_t offset, const uint8_t* data, size_t n);

  std::filesystem::path m_File;
  int m_Fd = -1;
  std::vector<uint8_t> m_Memory;  // when there is no file; inverted like the file
};

// The bytes of the flash at [address, address + n), as device memory reads show them; false when
// the range is not wholly inside the flash.
bool ReadFlashBytes(const SimFlash& flash, uint32_t address, uint8_t* out, size_t n);

// A fault the next flash writes meet (--flash-fault): at the Nth write (1 = the next) the cable is
// pulled half-way through the piece, the write fails with a medium error, or the write is
// acknowledged but the cells keep what they held (a worn part: only reading back finds it).
struct FlashFault {
  enum class Kind : uint8_t { None, Unplug, Error, Drop };
  Kind kind = Kind::None;
  uint32_t atWrite = 0;
};

}  // namespace m470sim
