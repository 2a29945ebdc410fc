#pragma once
// The driver's tag-file writer and reader: the "name=value" entries of one INI section, as the
// tag files and setscan.ini hold the saved tags.

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class SDKTagFileWriterC {
 public:
  void Append(std::string_view name, std::string_view value);
  bool Empty() const noexcept { return m_Count == 0; }
  void Clear() noexcept { m_Count = 0; }
  std::span<const std::string> Entries() const noexcept { return {m_Entries.data(), m_Count}; }
  // Replaces the section of the file by the entries (file and section are created); false when
  // the file cannot be written or an entry could not be read back (a line break in a value).
  bool WriteSection(const std::string& file, const std::string& section) const;

 private:
  // The first m_Count are the entries; the strings past them keep their memory for the next save.
  std::vector<std::string> m_Entries;
  size_t m_Count = 0;
};

class SDKTagFileReaderC {
 public:
  // Loads the section (replacing what the reader held); a missing file or section holds nothing.
  void Load(const std::string& file, const std::string& section);
  void Clear() noexcept { m_Entries.clear(); }
  // The value of a name, compared without regard to case; of a name given twice the last value.
  // Null when absent.
  const std::string* Find(std::string_view name) const;
  // Whether some name begins with `prefix`, compared as Find compares.
  bool HoldsPrefix(std::string_view prefix) const;

 private:
  std::vector<std::pair<std::string, std::string>> m_Entries;
};
