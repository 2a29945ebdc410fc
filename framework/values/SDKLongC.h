#pragma once
// The long value of long tags and their choices.
//
// Held at the width of `long`, which on our LP64 build is pointer width: a tag value that carries
// an address is never cut to 32 bits.

class SDKLongC {
 public:
  constexpr SDKLongC() noexcept = default;
  constexpr SDKLongC(long value) noexcept : m_Value(value) {}

  constexpr SDKLongC& operator=(long value) noexcept {
    m_Value = value;
    return *this;
  }
  constexpr operator long() const noexcept { return m_Value; }

 private:
  long m_Value = 0;
};
