#pragma once
// Files of the virtual scanner in the private temporary directory (platform::folders::TempDir):
// spill files, debug dumps and the trace log. Names are made by mkstemp or opened without
// following links and without blocking, and only regular files are accepted, so a symlink or a
// FIFO planted at a dump's name is refused, never followed or waited on.

#include <cstdint>
#include <filesystem>
#include <string>

namespace rst {

class COxaFile {
 public:
  COxaFile() = default;
  ~COxaFile() { Close(); }
  COxaFile(const COxaFile&) = delete;
  COxaFile& operator=(const COxaFile&) = delete;

  // A new file named prefix + six unique characters in dir, read and write. The name made is
  // returned in name.
  bool CreateUnique(const std::filesystem::path& dir, const char* prefix, std::filesystem::path& name);
  // An existing or new regular file, read and write; never follows a link.
  bool OpenOrCreate(const std::filesystem::path& name);
  bool IsOpen() const { return m_Fd >= 0; }
  void Close();

  // Whole transfers at an offset: the count moved, short only at the end of the file or on error.
  uint32_t ReadAt(uint64_t offset, void* dst, uint32_t len);
  uint32_t WriteAt(uint64_t offset, const void* src, uint32_t len);
  bool Truncate(uint64_t length);
  // The file's length, or -1.
  int64_t Length() const;

  // Bytes written since the last Flush. Writes go straight to the kernel, so nothing waits in
  // this process; Flush only restarts the count.
  uint32_t Unflushed() const { return m_Unflushed; }
  void Flush() { m_Unflushed = 0; }

 private:
  int m_Fd = -1;
  uint32_t m_Unflushed = 0;
};

// Writes a whole file at dir/name: the bytes go to a unique file beside it that then replaces
// the name, so a link or a FIFO at the name is replaced, not followed. Used by the debug dumps.
class COxaReplaceFile {
 public:
  COxaReplaceFile() = default;
  ~COxaReplaceFile();
  COxaReplaceFile(const COxaReplaceFile&) = delete;
  COxaReplaceFile& operator=(const COxaReplaceFile&) = delete;

  bool Open(const std::filesystem::path& dir, const std::string& name);
  bool Write(const void* src, size_t len);
  // Gives the file its name; false (and nothing named) when any write failed.
  bool Commit();

 private:
  COxaFile m_File;
  std::filesystem::path m_Temp, m_Final;
  uint64_t m_Offset = 0;
  bool m_Failed = false;
};

// The file part of a name given with either separator ("C:\\dump\\a.bmp" -> "a.bmp"); empty
// when nothing usable is left.
std::string FilePart(const std::string& name);

}  // namespace rst
