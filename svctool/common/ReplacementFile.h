#pragma once
// A file the tool writes whole (a bitmap, a raw TIFF capture): the bytes go to a new file beside the
// target, which replaces the target only when everything was written. A link at the target is
// replaced, never followed; a reader never sees half a file; a failed write leaves the old file.

#include <cstddef>
#include <filesystem>

class CReplacementFile {
 public:
  CReplacementFile() = default;
  // Removes the new file unless it was committed.
  ~CReplacementFile();
  CReplacementFile(const CReplacementFile&) = delete;
  CReplacementFile& operator=(const CReplacementFile&) = delete;

  // Starts the new file for `path` (mode 0644 less the umask). With `makeFolder` the target's
  // folder is created when missing. False with errno when it cannot be made, or when a folder sits
  // at the target.
  bool Begin(const std::filesystem::path& path, bool makeFolder = false);
  bool IsOpen() const { return m_Fd >= 0; }
  int Descriptor() const { return m_Fd; }
  // Writes all of `size` bytes; false (and the file is then never committed) on failure.
  bool Write(const void* data, size_t size);
  // Puts the new file in the target's place. False when a write failed or the rename fails.
  bool Commit();
  // Drops the new file; the target stays as it was.
  void Abandon();

 private:
  int m_Fd = -1;
  bool m_Failed = false;
  std::filesystem::path m_Target;
  std::filesystem::path m_Temp;
};
