/*
 * Keeps the two flash memories in one file, or in a buffer when the file cannot be used, and
 * judges whether a whole firmware image lies in them. Erase, write, read and sum check the range
 * with Contains, turn the address into an offset and go through ReadStored and WriteStored. Those
 * two alone choose between file and buffer and invert the bytes, so the code above them sees an
 * erased byte as 0xFF. Nothing here takes a lock.
 */
#include "simulator/Flash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "wire/Bytes.h"

namespace m470sim {

namespace {

// Main flash first, sub flash behind it: 0x1000000 + 0x8000 = 0x1008000 bytes.
constexpr uint64_t kFileSize = uint64_t{kFlashMainSize} + kFlashSubSize;
constexpr size_t kChunk = 65536;

// The factory firmware: a small image behind its header.
std::vector<uint8_t> FactoryImage() {
  std::vector<uint8_t> image(256);
  // The cast wraps at 256: byte 36 is 255 and byte 37 is 262 - 256 = 6.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + 3);
  return image;
}

// Its own inverse, so the same call serves reading and writing.
void Invert(uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(~p[i]);
}

}  // namespace

// Builds the 16 header bytes only; the caller appends the image. A revision shorter than four
// characters keeps the blanks of the fill, a longer one is cut.
std::vector<uint8_t> MakeFirmwareHeader(std::string_view revision, std::span<const uint8_t> image) {
  std::vector<uint8_t> header(kFirmwareHeaderSize, ' ');
  std::memcpy(header.data(), kFirmwareMagic, sizeof kFirmwareMagic);
  std::memcpy(header.data() + 4, revision.data(), std::min<size_t>(4, revision.size()));
  wire::StoreBE32(&header[8], static_cast<uint32_t>(image.size()));
  wire::StoreBE32(&header[12], FlashByteSum(image));
  return header;
}

uint32_t FlashByteSum(std::span<const uint8_t> bytes) {
  uint32_t sum = 0;
  // Wraps modulo 2^32, so sums of consecutive pieces add up to the sum of the whole; Sum relies on
  // that.
  for (const uint8_t b : bytes) sum += b;
  return sum;
}

std::filesystem::path SimFlash::PathBeside(const std::filesystem::path& stateFile) {
  std::filesystem::path path = stateFile;
  path.replace_extension(".flash");
  return path;
}

SimFlash::SimFlash(std::filesystem::path file, std::string* problem) : m_File(std::move(file)) {
  bool fresh = false;
  // A symbolic link as the last path component fails with an error other than ENOENT, so it leads
  // to the memory fallback and not to a new file.
  m_Fd = open(m_File.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (m_Fd < 0 && errno == ENOENT) {
    std::error_code ignored;
    std::filesystem::create_directories(m_File.parent_path(), ignored);
    // O_EXCL makes this open fail if the file has appeared meanwhile, so factory firmware is never
    // written over another's file.
    m_Fd = open(m_File.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    fresh = m_Fd >= 0;
  }
  struct stat st {};
  // Setting the size fills a short file with zeros, which read as erased cells, and cuts a longer
  // one.
  if (m_Fd >= 0 && (fstat(m_Fd, &st) != 0 || !S_ISREG(st.st_mode) || ftruncate(m_Fd, static_cast<off_t>(kFileSize)) != 0)) {
    close(m_Fd);
    m_Fd = -1;
  }
  if (m_Fd < 0) {
    if (problem) *problem = "the flash file " + m_File.string() + " cannot be used: the flash is kept in memory";
    m_Memory.assign(kFileSize, 0);
    fresh = true;
  }
  // Write can only clear bits, which is enough here because fresh storage is fully erased. An
  // existing file keeps its contents, even a torn image.
  if (fresh) {
    const std::vector<uint8_t> image = FactoryImage();
    std::vector<uint8_t> firmware = MakeFirmwareHeader(kFactoryRevision, image);
    firmware.insert(firmware.end(), image.begin(), image.end());
    Write(kFirmwareHeaderAddress, firmware);
  }
}

SimFlash::~SimFlash() {
  if (m_Fd >= 0) close(m_Fd);
}

bool SimFlash::Contains(uint32_t address, uint32_t length) {
  // 64 bits keep the end from wrapping. One byte at 0x10FFFFFF fits, two do not.
  const uint64_t end = uint64_t{address} + length;
  return (address >= kFlashMainBase && end <= uint64_t{kFlashMainBase} + kFlashMainSize) ||
         (address >= kFlashSubBase && end <= uint64_t{kFlashSubBase} + kFlashSubSize);
}

uint64_t SimFlash::Offset(uint32_t address) {
  // Sub flash address 0x8010 becomes 0x1000000 + 0x10 = 0x1000010.
  return address >= kFlashMainBase ? address - kFlashMainBase : uint64_t{kFlashMainSize} + (address - kFlashSubBase);
}

bool SimFlash::ReadStored(uint64_t offset, uint8_t* out, size_t n) const {
  if (m_Fd < 0) {
    std::memcpy(out, m_Memory.data() + offset, n);
  } else {
    for (size_t done = 0; done < n;) {
      const ssize_t got = pread(m_Fd, out + done, n - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      // Zero means the file ended early; without this test the loop would never finish.
      if (got <= 0) return false;
      done += static_cast<size_t>(got);
    }
  }
  Invert(out, n);
  return true;
}

bool SimFlash::WriteStored(uint64_t offset, const uint8_t* data, size_t n) {
  std::vector<uint8_t> stored(data, data + n);
  Invert(stored.data(), n);
  if (m_Fd < 0) {
    std::memcpy(m_Memory.data() + offset, stored.data(), n);
    return true;
  }
  // A failure part-way leaves the bytes already written in place.
  for (size_t done = 0; done < n;) {
    const ssize_t put = pwrite(m_Fd, stored.data() + done, n - done, static_cast<off_t>(offset + done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

bool SimFlash::EraseBlockOf(uint32_t address) {
  uint32_t start = 0;
  uint32_t size = 0;
  if (Contains(address, 1) && address >= kFlashMainBase) {
    // The division drops the position within the block: 0x10012345 gives block 1, which starts at
    // 0x10010000.
    start = kFlashMainBase + (address - kFlashMainBase) / kFlashMainBlockSize * kFlashMainBlockSize;
    size = kFlashMainBlockSize;
  } else if (Contains(address, 1)) {
    // The sub flash is one block, erased as a whole.
    start = kFlashSubBase;
    size = kFlashSubSize;
  } else {
    return false;
  }
  const std::vector<uint8_t> erased(size, 0xFF);
  return WriteStored(Offset(start), erased.data(), erased.size());
}

bool SimFlash::Write(uint32_t address, std::span<const uint8_t> data) {
  // The cast could shorten a huge size to one that fits; the second test rejects it.
  if (!Contains(address, static_cast<uint32_t>(data.size())) || data.size() > kFileSize) return false;
  std::vector<uint8_t> now(data.size());
  if (!ReadStored(Offset(address), now.data(), now.size())) return false;
  // A bit stays 1 only if it was 1 and is written as 1: 0xF0 written with 0x3C leaves 0x30.
  // Getting ones back takes an erase.
  for (size_t i = 0; i < now.size(); ++i) now[i] &= data[i];
  return WriteStored(Offset(address), now.data(), now.size());
}

bool SimFlash::Read(uint32_t address, std::span<uint8_t> out) const {
  if (!Contains(address, static_cast<uint32_t>(out.size())) || out.size() > kFileSize) return false;
  return ReadStored(Offset(address), out.data(), out.size());
}

std::optional<uint32_t> SimFlash::Sum(uint32_t first, uint32_t last) const {
  if (last < first || !Contains(first, last - first + 1)) return std::nullopt;
  uint32_t sum = 0;
  std::vector<uint8_t> chunk(kChunk);
  for (uint64_t at = first; at <= last;) {
    // `last` is included, hence the + 1. A range of 100000 bytes is read as 65536 and then 34464.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(kChunk, uint64_t{last} + 1 - at));
    if (!ReadStored(Offset(static_cast<uint32_t>(at)), chunk.data(), n)) return std::nullopt;
    sum += FlashByteSum(std::span(chunk).first(n));
    at += n;
  }
  return sum;
}

std::optional<std::string> SimFlash::FirmwareRevision() const {
  uint8_t header[kFirmwareHeaderSize];
  if (!Read(kFirmwareHeaderAddress, header)) return std::nullopt;
  if (std::memcmp(header, kFirmwareMagic, sizeof kFirmwareMagic) != 0) return std::nullopt;
  const uint32_t length = wire::LoadBE32(&header[8]);
  const uint32_t imageStart = kFirmwareHeaderAddress + kFirmwareHeaderSize;
  // A zero length must stop here, as length - 1 below would wrap.
  if (length == 0 || !Contains(imageStart, length)) return std::nullopt;
  const std::optional<uint32_t> sum = Sum(imageStart, imageStart + length - 1);
  if (!sum || *sum != wire::LoadBE32(&header[12])) return std::nullopt;
  for (size_t i = 4; i < 8; ++i) {
    if (header[i] < 0x20 || header[i] > 0x7E) return std::nullopt;
  }
  return std::string(reinterpret_cast<const char*>(header + 4), 4);
}

bool ReadFlashBytes(const SimFlash& flash, uint32_t address, uint8_t* out, size_t n) {
  if (n > UINT32_MAX) return false;
  return flash.Read(address, {out, n});
}

}  // namespace m470sim
