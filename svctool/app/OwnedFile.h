#pragma once
// The small files that grant access (the access codes, the key file): only a regular file, not
// reached through a symbolic link, owned by this user or root and writable by nobody else is read,
// so no other local user can plant or change what it says. The access codes are replaced the same
// way round: in a folder of this user or root that nobody else may write, whole or not at all.

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace brisko {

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

}  // namespace brisko
