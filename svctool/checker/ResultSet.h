#pragma once
// The inspection's results, shared by every page of the checker wizard: "NAME.result=OK" for a
// check and "NAME.SUB.result=NG" for a part of one. Every read and change takes the list's lock,
// as the checks record from their workers.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace brisko {

inline constexpr const char* kResultOK = "OK";
inline constexpr const char* kResultNG = "NG";

class CResultSet {
 public:
  // Removes every entry that begins with `prefix` (an empty prefix removes all), then appends
  // `prefix` + ".result=" + value.
  void Record(const std::string& prefix, std::string_view value);
  // Removes every entry that begins with `prefix`; nothing for an empty prefix.
  void RemovePrefixed(const std::string& prefix);
  void RemoveAll();
  // The value after `name` + ".result=" of the first such entry; empty when there is none.
  std::string ValueOf(const std::string& name) const;
  // False when any entry's value (after its first '=') is "NG"; entries without '=' are skipped.
  bool AllPassed() const;
  std::vector<std::string> Entries() const;

 private:
  void RemoveLocked(const std::string& prefix);

  mutable std::mutex m_Lock;
  std::vector<std::string> m_Entries;
};

}  // namespace brisko
