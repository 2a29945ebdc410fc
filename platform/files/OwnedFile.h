#pragma once
// Files whose content grants something: only what belongs to this user or root and nobody else may
// write is taken, so no other local user can plant or change it. The small files that grant access
// (the access codes, the key file) are read so: a regular file, not reached through a symbolic
// link; they are replaced the same way round: in a folder of this user or root that nobody else
// may write, whole or not at all. A program started on someone's behalf (the scan button's
// program, a log-on entry) is checked so with its folder before it is started.

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform::files {

struct OwnedFileText {
  std::optional<std::string> text;  // the content; nothing when missing or refused
  bool missing = false;             // no such file (not a refusal)
  std::string problem;              // why it was refused, in words; empty when read or missing
  uid_t owner = 0;                  // of the file read
  gid_t group = 0;
  mode_t mode = 0;                  // its permission bits
};

// Reads at most maxBytes; a longer file is refused.
OwnedFileText ReadOwnedFile(const std::filesystem::path& path, size_t maxBytes);
// The same for `name` in an open folder.
OwnedFileText ReadOwnedFileAt(int folder, const char* name, size_t maxBytes);

// The folder opened for replacing a file in it: a directory (not a link) of this user or root that
// nobody else may write. -1 with why in `problem`.
int OpenOwnedFolder(const std::filesystem::path& folder, std::string& problem);

// Whom the replaced file belongs to and its permission bits.
struct FileOwner {
  uid_t owner = 0;
  gid_t group = 0;
  mode_t mode = 0;
};

// Replaces `name` in `folder` (from OpenOwnedFolder) by a file holding `text`: a new file beside it,
// created only when no such name is there and with mode 0600, is written, given `keep`'s owner and
// mode (none: the caller's, 0600), flushed to the disk and renamed over `name`; then the folder is
// flushed. False with why in `problem`, with `name` as it was and no new file left.
bool ReplaceOwnedFileAt(int folder, const char* name, std::string_view text, const std::optional<FileOwner>& keep,
                        std::string& problem);

// A program checked before it is started.
struct OwnedProgram {
  std::optional<std::filesystem::path> path;  // the file to start, links resolved; nothing when refused
  std::string problem;                        // why it was refused, in words
};

// The program `path` names, when it is an absolute path to a regular file that may be executed and
// the file, its folder and (when `path` is a link) the folder holding the link belong to this user
// or root and nobody else may write them. Start the returned path: a link changed after the check
// cannot redirect the start.
OwnedProgram CheckOwnedProgram(const std::filesystem::path& path);

}  // namespace platform::files
