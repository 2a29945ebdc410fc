#pragma once
// Profile-backed values: each knows its profile section and entry and remembers the value it was
// loaded with, so that a store writes back only what changed.

#include <cstdint>
#include <string>
#include <string_view>

class COxaArchive {
 public:
  COxaArchive() = default;
  COxaArchive(const COxaArchive&) = default;
  virtual ~COxaArchive() = default;

  virtual int GetType() const = 0;
  virtual bool IsChanged() const = 0;

  // Copies the names only.
  COxaArchive& operator=(const COxaArchive& other) {
    m_Section = other.m_Section;
    m_Entry = other.m_Entry;
    return *this;
  }

  const std::string& Section() const { return m_Section; }
  const std::string& Entry() const { return m_Entry; }
  void SetNames(std::string_view section, std::string_view entry) {
    m_Section = section;
    m_Entry = entry;
  }

 private:
  std::string m_Section;
  std::string m_Entry;
};

class COxaArchiveLong : public COxaArchive {
 public:
  static constexpr int kType = 1;

  COxaArchiveLong() = default;
  explicit COxaArchiveLong(int32_t value) : m_Value(value), m_Loaded(value) {}
  COxaArchiveLong(int32_t value, int32_t loaded) : m_Value(value), m_Loaded(loaded) {}
  COxaArchiveLong(const COxaArchiveLong&) = default;
  COxaArchiveLong& operator=(const COxaArchiveLong&) = default;

  int GetType() const override { return kType; }
  bool IsChanged() const override { return m_Value != m_Loaded; }

  int32_t Value() const { return m_Value; }
  int32_t LoadedValue() const { return m_Loaded; }
  void SetValue(int32_t value) { m_Value = value; }
  // Value and loaded value, as a read from the profile leaves them.
  void SetLoaded(int32_t value) { m_Value = m_Loaded = value; }
  operator int32_t() const { return m_Value; }

 private:
  int32_t m_Value = 0;
  int32_t m_Loaded = 0;
};

class COxaArchiveString : public COxaArchive {
 public:
  static constexpr int kType = 2;

  COxaArchiveString() = default;
  explicit COxaArchiveString(std::string_view value) : m_Value(value) {}
  COxaArchiveString(std::string_view value, std::string_view loaded) : m_Value(value), m_Loaded(loaded) {}
  COxaArchiveString(const COxaArchiveString&) = default;
  COxaArchiveString& operator=(const COxaArchiveString&) = default;

  int GetType() const override { return kType; }
  // Byte-wise, as the profile holds the text.
  bool IsChanged() const override { return m_Value != m_Loaded; }

  const std::string& Value() const { return m_Value; }
  const std::string& LoadedValue() const { return m_Loaded; }
  void SetValue(std::string_view value) { m_Value = value; }
  void SetLoaded(std::string_view value) { m_Value = m_Loaded = std::string(value); }

 private:
  std::string m_Value;
  std::string m_Loaded;
};
