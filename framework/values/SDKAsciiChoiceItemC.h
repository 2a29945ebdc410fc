#pragma once
// One entry of a text choice list: a text and two longs. Page-size lists keep a page's width in
// the first and its length in the second, each packed by PackRational16.

#include "framework/values/SDKAsciiC.h"

class SDKAsciiChoiceItemC {
 public:
  SDKAsciiChoiceItemC() noexcept = default;
  SDKAsciiChoiceItemC(const char* text) : m_Text(text) {}
  SDKAsciiChoiceItemC(const char* text, int32_t value1, int32_t value2)
      : m_Text(text), m_Value1(value1), m_Value2(value2) {}

  SDKAsciiC m_Text;
  int32_t m_Value1 = 0;
  int32_t m_Value2 = 0;
};
