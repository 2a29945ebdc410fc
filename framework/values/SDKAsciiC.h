#pragma once
// An owned text (NUL-terminated, 8-bit characters) or no text at all (null).
//
// A null value reads as "". Every copy is deep; a null text stays null. The new copy is made
// before the old text is released, so a value may be assigned its own text or a part of it.

#include <cstddef>
#include <memory>

class SDKAsciiC {
 public:
  SDKAsciiC() noexcept = default;
  // Copies `text`; null stays null. Throws ZIZ_ERR_NOMEM when the copy cannot be made.
  SDKAsciiC(const char* text);
  SDKAsciiC(const SDKAsciiC& other);
  SDKAsciiC(SDKAsciiC&& other) noexcept = default;  // leaves `other` null
  ~SDKAsciiC() = default;

  SDKAsciiC& operator=(const SDKAsciiC& other);
  SDKAsciiC& operator=(SDKAsciiC&& other) noexcept = default;  // leaves `other` null
  SDKAsciiC& operator=(const char* text);  // null clears

  // The text, "" when null.
  const char* Get() const noexcept { return m_Text ? m_Text.get() : ""; }
  operator const char*() const noexcept { return Get(); }
  bool IsNull() const noexcept { return !m_Text; }

  // Byte comparison; a null text counts as "".
  friend bool operator==(const SDKAsciiC& a, const SDKAsciiC& b) noexcept;
  friend bool operator==(const SDKAsciiC& a, const char* b) noexcept;

 private:
  static std::unique_ptr<char[]> Copy(const char* text);

  std::unique_ptr<char[]> m_Text;
};
