#include "framework/driver/SDKTagFile.h"

#include <strings.h>

#include "platform/profile/Profile.h"

void SDKTagFileWriterC::Append(std::string_view name, std::string_view value) {
  std::string entry;
  entry.reserve(name.size() + value.size() + 1);
  entry.append(name).append("=").append(value);
  m_Entries.push_back(std::move(entry));
}

bool SDKTagFileWriterC::WriteSection(const std::string& file, const std::string& section) const {
  return platform::profile::WriteSection(file, section, m_Entries);
}

void SDKTagFileReaderC::Load(const std::string& file, const std::string& section) {
  m_Entries.clear();
  const auto lines = platform::profile::ReadSection(file, section);
  if (!lines) return;
  for (const std::string& line : *lines) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    m_Entries.emplace_back(line.substr(0, eq), line.substr(eq + 1));
  }
}

const std::string* SDKTagFileReaderC::Find(std::string_view name) const {
  const std::string key(name);
  for (auto it = m_Entries.rbegin(); it != m_Entries.rend(); ++it) {
    if (strcasecmp(it->first.c_str(), key.c_str()) == 0) return &it->second;
  }
  return nullptr;
}
