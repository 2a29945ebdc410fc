#pragma once
// File work of the presets. The preset folder is shared by every user of the machine, so nothing
// here follows a link where it writes, opens a file that is not regular, or reads more than
// kMaxPresetFileBytes of one: a link, a fifo or a device in the folder is passed over.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

inline constexpr size_t kMaxPresetFileBytes = 4u << 20;

// Creates the file when missing (opened for appending and closed again); false when it cannot be
// or is not a regular file.
bool SDKTouchPresetFile(const std::filesystem::path& file);

// Copies a regular file to `to`, which must not exist yet (a link there is not followed). False
// when the source is not a regular file, is larger than kMaxPresetFileBytes, or anything fails; a
// partial copy is removed.
bool SDKCopyToNewFile(const std::filesystem::path& from, const std::filesystem::path& to);

// The regular files of a folder whose names do not begin with '.', sorted by name.
std::vector<std::filesystem::path> SDKFolderFiles(const std::filesystem::path& folder);

// Copies every such file into `to`, replacing what is there (written beside and renamed in).
void SDKCopyFolderFiles(const std::filesystem::path& from, const std::filesystem::path& to);

// Deletes every such file of the folder. Refuses (does nothing for) a path that is empty, is not
// absolute, or has at most 10 characters.
void SDKDeleteFolderFiles(const std::filesystem::path& folder);
