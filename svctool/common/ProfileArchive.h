#pragma once
// Readers and writers of profile-backed values over the tool's application profile.
// A read names the archive and sets both its value and its loaded value (so it counts as
// unchanged); a write stores the value only when it changed and leaves the loaded value as it was.

#include <cstdint>
#include <string>
#include <string_view>

#include "svctool/common/OxaArchive.h"

int32_t GetProfileArchiveLong(COxaArchiveLong& archive, std::string_view section, std::string_view entry,
                              int32_t def);
std::string GetProfileArchiveString(COxaArchiveString& archive, std::string_view section, std::string_view entry,
                                    std::string_view def);

// True when nothing had to be written or the write succeeded.
bool WriteProfileArchiveLong(const COxaArchiveLong& archive);
bool WriteProfileArchiveString(const COxaArchiveString& archive);
