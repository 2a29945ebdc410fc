#pragma once
// The long value of long tags and their choices: a signed 32-bit value, as the ISIS interface
// defines it. Addresses never travel in it; callbacks are registered through typed interfaces.

#include <cstdint>

class SDKLongC {
 public:
  constexpr SDKLongC() noexcept = default;
  constexpr SDKLongC(int32_t value) noexcept : m_Value(value) {}

  constexpr SDKLongC& operator=(int32_t value) noexcept {
    m_Value = value;
    return *this;
  }
  constexpr operator int32_t() const noexcept { return m_Value; }

 private:
  int32_t m_Value = 0;
};
