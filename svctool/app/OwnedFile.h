#pragma once
// Reading the small files that grant access (the access codes, the key file): only a regular file,
// not reached through a symbolic link, owned by this user or root and writable by nobody else is
// taken, so no other local user can plant or change what it says.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace brisko {

struct OwnedFileText {
  std::optional<std::string> text;  // the content; nothing when missing or refused
  bool missing = false;             // no such file (not a refusal)
  std::string problem;              // why it was refused, in words; empty when read or missing
};

// Reads at most maxBytes; a longer file is refused.
OwnedFileText ReadOwnedFile(const std::filesystem::path& path, size_t maxBytes);

}  // namespace brisko
