#include "framework/driver/SDKTagFile.h"

#include <algorithm>

#include "platform/profile/Profile.h"

void SDKTagFileWriterC::Append(std::string_view name, std::string_view value) {
  if (m_Count == m_Entries.size()) m_Entries.emplace_back();
  std::string& entry = m_Entries[m_Count];
  entry.assign(name).append("=").append(value);
  ++m_Count;
}

bool SDKTagFileWriterC::WriteSection(const std::string& file, const std::string& section) const {
  return platform::profile::WriteSection(file, section, Entries());
}

namespace {

// A name as strcasecmp compares it: up to its first zero, ASCII letters in lower case.
std::string Folded(std::string_view name) {
  std::string folded(name.substr(0, name.find('\0')));
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

bool NameBefore(const std::pair<std::string, std::string>& entry, std::string_view name) {
  return std::string_view(entry.first) < name;
}

// A name folded as Folded does, in place for a name of tag-key length: a restore looks up every
// element's key.
class FoldedKeyC {
 public:
  explicit FoldedKeyC(std::string_view name) {
    name = name.substr(0, name.find('\0'));
    if (name.size() > sizeof m_Inline) {
      m_Long = Folded(name);
      m_Key = m_Long;
      return;
    }
    for (size_t i = 0; i < name.size(); ++i) {
      const char c = name[i];
      m_Inline[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    m_Key = std::string_view(m_Inline, name.size());
  }
  std::string_view Key() const noexcept { return m_Key; }

 private:
  char m_Inline[96];
  std::string m_Long;
  std::string_view m_Key;
};

}  // namespace

// The entries are kept by folded name, each name's last value only: a restore asks for every
// element of every tag, and a saved section holds as many names.
void SDKTagFileReaderC::Load(const std::string& file, const std::string& section) {
  m_Entries.clear();
  const auto lines = platform::profile::ReadSection(file, section);
  if (!lines) return;
  for (const std::string& line : *lines) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    m_Entries.emplace_back(Folded(std::string_view(line).substr(0, eq)), line.substr(eq + 1));
  }
  // Stable: of equal names the last in the file stays.
  std::stable_sort(m_Entries.begin(), m_Entries.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  const auto last = std::unique(m_Entries.rbegin(), m_Entries.rend(),
                                [](const auto& a, const auto& b) { return a.first == b.first; });
  m_Entries.erase(m_Entries.begin(), last.base());
}

const std::string* SDKTagFileReaderC::Find(std::string_view name) const {
  const FoldedKeyC folded(name);
  const std::string_view key = folded.Key();
  const auto it = std::lower_bound(m_Entries.begin(), m_Entries.end(), key, NameBefore);
  return it != m_Entries.end() && it->first == key ? &it->second : nullptr;
}

bool SDKTagFileReaderC::HoldsPrefix(std::string_view prefix) const {
  const FoldedKeyC folded(prefix);
  const std::string_view key = folded.Key();
  const auto it = std::lower_bound(m_Entries.begin(), m_Entries.end(), key, NameBefore);
  return it != m_Entries.end() && std::string_view(it->first).substr(0, key.size()) == key;
}
