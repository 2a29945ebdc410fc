// Saving every saved tag into an INI section and reading it back: the tag files, with the user's
// setscan.ini as the default file and the profile name as the default section.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/SDKErrors.h"
#include "framework/driver/SDKDriverBaseC.h"
#include "framework/driver/SectionRestoreWalk.h"
#include "framework/settings/Setscan.h"
#include "framework/tags/SDKTagBaseC.h"
#include "framework/tags/SDKTagIteratorC.h"
#include "framework/tags/SDKTextBuffers.h"
#include "platform/profile/Profile.h"

namespace {

int32_t WriteToDriver(void* context, const char* key, const char* value, intptr_t) {
  return static_cast<SDKDriverBaseC*>(context)->TagFileWrite(key, value);
}

int32_t ReadFromDriver(void* context, const char* key, const char* def, char* buffer, int32_t size, intptr_t) {
  return static_cast<SDKDriverBaseC*>(context)->TagFileRead(key, def, buffer, size);
}

// The names of a section's keys, folded as the reader compares them, in order: the restore of the
// section that the calling thread runs for a driver walks only the tags they name.
struct SectionNamesC {
  const SDKDriverBaseC* driver = nullptr;
  std::vector<std::string> names;
};
thread_local SectionNamesC* t_SectionNames = nullptr;

std::string FoldedName(std::string_view name) {
  std::string folded(name.substr(0, name.find('\0')));
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

void LoadSectionNames(const std::string& file, const std::string& section, std::vector<std::string>* names) {
  names->clear();
  const auto lines = platform::profile::ReadSection(file, section);
  if (!lines) return;
  for (const std::string& line : *lines) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) names->push_back(FoldedName(std::string_view(line).substr(0, eq)));
  }
  std::sort(names->begin(), names->end());
}

// Whether a name begins with `prefix`, compared without regard to case.
bool HoldsPrefix(const std::vector<std::string>& names, const char* prefix) {
  const std::string key = FoldedName(prefix);
  const auto it = std::lower_bound(names.begin(), names.end(), key);
  return it != names.end() && it->compare(0, key.size(), key) == 0;
}

// Every saved tag through the callback, as RestoreAllTags walks them, less the tags whose keys the
// section lacks: skipped only where their walk moves nothing but the window cursor (another
// dimension tag stores its values as it moves).
void RestoreSectionTags(SDKDriverBaseC& driver, const std::vector<std::string>& names, SDKTagReadFunc read,
                        void* context, intptr_t user) {
  SDKTagBusyScopeC busy(&driver);
  const SDKTagBaseC* const window = driver.GetWindowTag();
  const SDKTagBaseC* const subWindow = driver.GetSubWindowTag();
  const auto asked = [&](const SDKTagBaseC& tag) {
    const char* const name = tag.GetName();
    if (!name || HoldsPrefix(names, name) || SDKSectionRestoreAlsoC::Walks(tag)) return true;
    for (int32_t k = 0; k < tag.GetDimensionCount(); ++k) {
      const SDKTagBaseC* const dimension = tag.GetDimensionEntry(k).m_Tag;
      if (!dimension || (dimension != window && dimension != subWindow)) return true;
    }
    return false;
  };
  for (int32_t i = 0; i < driver.GetTagCount(); ++i) {
    SDKTagBaseC* const tag = driver.GetTagEntry(i).m_Tag;
    if (tag->IsSaved() && asked(*tag)) SDKTagIteratorC(tag, -1).RestoreAll(read, context, user);
  }
}

std::string FileOrDefault(const char* file) {
  if (!file) return GetUserSetscanPath();
  if (std::strlen(file) > SDKDriverBaseC::kMaxTagFileName || !*file) IsisThrow(ERR_BAD_ARGUMENT);
  return file;
}

}  // namespace

int32_t SDKDriverBaseC::TagSaveFileEx(SDKTagWriteFunc write, void* context, intptr_t user) {
  if (!write) IsisThrow(ERR_BAD_ARGUMENT);
  SaveAllTags(write, context, user);
  return 0;
}

int32_t SDKDriverBaseC::TagRestoreFileEx(SDKTagReadFunc read, void* context, intptr_t user) {
  if (!read) IsisThrow(ERR_BAD_ARGUMENT);
  // The walk a section's restore starts asks the reader; any other walk asks the application.
  if (t_SectionNames && t_SectionNames->driver == this) {
    const SectionNamesC* const section = std::exchange(t_SectionNames, nullptr);
    RestoreSectionTags(*this, section->names, read, context, user);
    return 0;
  }
  RestoreAllTags(read, context, user);
  return 0;
}

int32_t SDKDriverBaseC::TagSaveFile(const char* section, const char* file) {
  const std::string path = FileOrDefault(file);
  const std::string name = section ? std::string(section) : GetProfileName();
  m_TagFileWriter.Clear();
  try {
    TagSaveFileEx(&WriteToDriver, this, 0);
  } catch (...) {
    m_TagFileWriter.Clear();
    throw;
  }
  const bool written = !m_TagFileWriter.Empty() && m_TagFileWriter.WriteSection(path, name);
  m_TagFileWriter.Clear();
  if (!written) IsisThrow(ERR_WRITE_FAILED);
  return 0;
}

int32_t SDKDriverBaseC::TagRestoreFile(const char* section, const char* file) {
  const std::string path = FileOrDefault(file);
  const std::string name = section ? std::string(section) : GetProfileName();
  m_TagFileReader.Load(path, name);
  SectionNamesC names{.driver = this, .names = {}};
  LoadSectionNames(path, name, &names.names);
  struct Forget {
    SDKTagFileReaderC& reader;
    SectionNamesC* previous;
    ~Forget() {
      reader.Clear();
      t_SectionNames = previous;
    }
  } forget{m_TagFileReader, std::exchange(t_SectionNames, &names)};
  return TagRestoreFileEx(&ReadFromDriver, this, 0);
}

int32_t SDKDriverBaseC::TagFileWrite(const char* name, const char* value) {
  if (!name) IsisThrow(ERR_BAD_ARGUMENT);
  m_TagFileWriter.Append(name, value ? value : "");
  return 0;
}

int32_t SDKDriverBaseC::TagFileRead(const char* name, const char* def, char* buffer, int32_t size) {
  if (!buffer || size < 1) return 0;
  const std::string* value = name ? m_TagFileReader.Find(name) : nullptr;
  const char* text = value ? value->c_str() : (def ? def : "");
  SDKCopyText(buffer, text, size);
  return static_cast<int32_t>(std::strlen(buffer));
}
