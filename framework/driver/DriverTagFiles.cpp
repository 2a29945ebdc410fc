// Saving every saved tag into an INI section and reading it back: the tag files, with the user's
// setscan.ini as the default file and the profile name as the default section.
#include <cstring>
#include <string>
#include <utility>

#include "framework/SDKErrors.h"
#include "framework/driver/SDKDriverBaseC.h"
#include "framework/driver/SectionRestoreWalk.h"
#include "framework/settings/Setscan.h"
#include "framework/tags/SDKTagBaseC.h"
#include "framework/tags/SDKTagIteratorC.h"
#include "framework/tags/SDKTextBuffers.h"

namespace {

int32_t WriteToDriver(void* context, const char* key, const char* value, intptr_t) {
  return static_cast<SDKDriverBaseC*>(context)->TagFileWrite(key, value);
}

int32_t ReadFromDriver(void* context, const char* key, const char* def, char* buffer, int32_t size, intptr_t) {
  return static_cast<SDKDriverBaseC*>(context)->TagFileRead(key, def, buffer, size);
}

// The section a thread's restore reads for a driver: its walk asks only for the tags whose keys
// the section holds.
struct SectionNamesC {
  const SDKDriverBaseC* driver = nullptr;
  const SDKTagFileReaderC* reader = nullptr;
};
thread_local SectionNamesC* t_SectionNames = nullptr;

// Every saved tag through the callback, as RestoreAllTags walks them, less the tags whose keys the
// section lacks: skipped only where their walk moves nothing but the window cursor (another
// dimension tag stores its values as it moves).
void RestoreSectionTags(SDKDriverBaseC& driver, const SDKTagFileReaderC& section, SDKTagReadFunc read,
                        void* context, intptr_t user) {
  SDKTagBusyScopeC busy(&driver);
  const SDKTagBaseC* const window = driver.GetWindowTag();
  const SDKTagBaseC* const subWindow = driver.GetSubWindowTag();
  const auto asked = [&](const SDKTagBaseC& tag) {
    const char* const name = tag.GetName();
    if (!name || section.HoldsPrefix(name) || SDKSectionRestoreAlsoC::Walks(tag)) return true;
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
    RestoreSectionTags(*this, *section->reader, read, context, user);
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
  SectionNamesC names{.driver = this, .reader = &m_TagFileReader};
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
