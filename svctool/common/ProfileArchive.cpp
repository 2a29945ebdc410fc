/*
 * Carries long and string values between the tool's profile and archive objects. A read leaves in
 * the archive the names and the loaded value that a later write depends on to find the entry and
 * to see a change.
 */
#include "svctool/common/ProfileArchive.h"

#include "svctool/common/AppProfile.h"

int32_t GetProfileArchiveLong(COxaArchiveLong& archive, std::string_view section, std::string_view entry,
                              int32_t def) {
  const int32_t value = GetToolProfile().GetProfileInt(section, entry, def);
  archive.SetNames(section, entry);
  archive.SetLoaded(value);
  return value;
}

std::string GetProfileArchiveString(COxaArchiveString& archive, std::string_view section, std::string_view entry,
                                    std::string_view def) {
  std::string value = GetToolProfile().GetProfileString(section, entry, def);
  archive.SetNames(section, entry);
  archive.SetLoaded(value);
  return value;
}

bool WriteProfileArchiveLong(const COxaArchiveLong& archive) {
  // The archive is const here, so with 5 loaded and 7 set, each call writes 7 until the archive is
  // read again.
  if (!archive.IsChanged()) return true;
  return GetToolProfile().WriteProfileInt(archive.Section(), archive.Entry(), archive.Value());
}

bool WriteProfileArchiveString(const COxaArchiveString& archive) {
  if (!archive.IsChanged()) return true;
  return GetToolProfile().WriteProfileString(archive.Section(), archive.Entry(), archive.Value());
}
