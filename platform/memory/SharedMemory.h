#pragma once
// Named shared memory (a named file mapping) as a file in the run directory: created with mode
// 0660 when missing, never through a link, and only a regular file of our own user is taken.
// Fields are read and written in place with single positioned transfers; a block that is shorter
// than a field reads as absent, so another process that cuts the file short costs nothing but the
// field.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace platform::memory {

class SharedMemory {
 public:
  SharedMemory() = default;
  ~SharedMemory();
  SharedMemory(SharedMemory&& other) noexcept;
  SharedMemory& operator=(SharedMemory&& other) noexcept;
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  // The file a name stands for: "Global\" and "Local\" are left off; empty when what is left is
  // not a plain file name.
  static std::filesystem::path PathOf(std::string_view name);
  // Creates (zero-filled, `size` bytes) or opens the named block: 0 or -errno.
  int Open(std::string_view name, size_t size);
  bool IsOpen() const { return m_Fd >= 0; }
  void Close();

  // False, leaving `bytes` as they were, when the block does not hold them or cannot be read.
  bool Read(size_t offset, std::span<uint8_t> bytes) const;
  bool Write(size_t offset, std::span<const uint8_t> bytes);

 private:
  int m_Fd = -1;
  size_t m_Size = 0;
};

}  // namespace platform::memory
