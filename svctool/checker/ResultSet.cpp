/*
 * Keeps results as plain strings and finds them by their beginning, so the check names themselves
 * serve as the index. Each public method holds the lock for its whole work on the list.
 */
#include "svctool/checker/ResultSet.h"

#include <algorithm>

namespace brisko {

namespace {

constexpr std::string_view kResultKey = ".result=";

}  // namespace

// The caller must already hold m_Lock, which is not recursive and so cannot be taken again here.
void CResultSet::RemoveLocked(const std::string& prefix) {
  std::erase_if(m_Entries, [&](const std::string& entry) { return entry.starts_with(prefix); });
}

void CResultSet::Record(const std::string& prefix, std::string_view value) {
  std::lock_guard lock(m_Lock);
  const std::string own = prefix + std::string(kResultKey);
  // A failed check keeps its failed parts: they say what failed (which channel, which input).
  const bool failed = value == kResultNG;
  // Recording NG for "A" keeps "A.x.result=NG" but drops "A.x.result=OK" and the old
  // "A.result=OK"; recording OK drops all three.
  std::erase_if(m_Entries, [&](const std::string& entry) {
    if (!entry.starts_with(prefix)) return false;
    const bool part = entry.size() > prefix.size() && entry[prefix.size()] == '.' && !entry.starts_with(own);
    return !(failed && part && entry.ends_with(std::string("=") + std::string(kResultNG)));
  });
  m_Entries.push_back(own + std::string(value));
}

void CResultSet::RemovePrefixed(const std::string& prefix) {
  if (prefix.empty()) return;
  std::lock_guard lock(m_Lock);
  RemoveLocked(prefix);
}

void CResultSet::RemoveAll() {
  std::lock_guard lock(m_Lock);
  m_Entries.clear();
}

std::string CResultSet::ValueOf(const std::string& name) const {
  // The key includes ".result=", so asking for "A" does not find "A.x.result=NG".
  const std::string key = name + std::string(kResultKey);
  std::lock_guard lock(m_Lock);
  for (const std::string& entry : m_Entries) {
    if (entry.starts_with(key)) return entry.substr(key.size());
  }
  return {};
}

bool CResultSet::AllPassed() const {
  std::lock_guard lock(m_Lock);
  // An empty list passes, and a failed part counts like a failed check.
  return std::none_of(m_Entries.begin(), m_Entries.end(), [](const std::string& entry) {
    const size_t equals = entry.find('=');
    return equals != std::string::npos && entry.compare(equals + 1, std::string::npos, kResultNG) == 0;
  });
}

std::vector<std::string> CResultSet::Entries() const {
  std::lock_guard lock(m_Lock);
  return m_Entries;
}

}  // namespace brisko
