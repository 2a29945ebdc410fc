#pragma once
// Read-modify-write of small files shared between threads and processes. Readers need no lock:
// a file is only ever replaced whole (a temporary file in the same folder, then rename), so a reader
// sees the old or the new content. Writers hold an exclusive lock for the whole update: a
// process-wide mutex plus an advisory flock on a lock file beside the file ("<name>.lock").

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace platform {

enum class ReadResult { Ok, Missing, Failed };

// Opens a file with open()'s `flags` (and `mode` for O_CREAT) without ever blocking on what sits at
// the path: a FIFO, a device or a socket is refused with EINVAL (a folder with EISDIR), so a
// settings file that is no file cannot hang its reader. The descriptor returned is blocking again
// and closed on exec. -1 with errno on failure.
int OpenRegularFile(const std::filesystem::path& path, int flags, unsigned mode = 0);

// Reads the whole file into `out` (emptied when the result is not Ok). Files larger than
// `maxBytes` are refused (Failed): these are settings files, not data. What is not a regular
// file is refused (Failed) as well.
inline constexpr size_t kMaxFileBytes = 64u << 20;
ReadResult ReadWholeFile(const std::filesystem::path& path, std::string& out, size_t maxBytes = kMaxFileBytes);

class FileUpdateLock {
 public:
  explicit FileUpdateLock(const std::filesystem::path& file);
  ~FileUpdateLock();
  FileUpdateLock(const FileUpdateLock&) = delete;
  FileUpdateLock& operator=(const FileUpdateLock&) = delete;

  // 0 when the lock is held, else the errno of the failure (ENOENT: the folder is missing).
  int Error() const { return m_Error; }

 private:
  std::unique_lock<std::recursive_mutex> m_Process;
  int m_Fd = -1;
  int m_Error = 0;
};

// Replaces the file by `content`: written to a temporary file in the same folder (synced to disk
// first when `sync`), renamed over the file. Readers never see a partial file; like Windows, a
// plain write leaves it to the system when the data reaches the disk. A link at the place is
// replaced, not followed. The file keeps its permission bits; a new one gets `newFileMode` (0644 by
// default) less the umask (never writable by others, whatever the umask). The temporary file is
// "<name>.<pid>-<n>-<n>.tmp"; those of this path whose writer no longer runs (killed before its
// rename) are removed first. Returns 0 or an errno.
int ReplaceFile(const std::filesystem::path& path, std::string_view content, bool sync = false,
                unsigned newFileMode = 0644);
// A new temporary file beside `path`, for a writer that renames it into place: "<name>.<pid>-<n>-<n>.tmp",
// created exclusively (nothing at the name is followed), read-write, with `mode` less the umask.
// The descriptor (closed on exec), or -1 with errno.
int CreateTempBeside(const std::filesystem::path& path, unsigned mode, std::filesystem::path& temp);
// Removes the temporary files in `folder` (as CreateTempBeside names them) of the files whose name
// `isOurs` accepts and whose writer no longer runs: a writer killed before its rename leaves one.
void RemoveOrphanTemps(const std::filesystem::path& folder, const std::function<bool(std::string_view name)>& isOurs);
// Forces the file's data to disk (a missing file is no error). Returns 0 or an errno.
int SyncFile(const std::filesystem::path& path);

}  // namespace platform
