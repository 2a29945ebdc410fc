#pragma once
// Rationals in test tables. Tables hold plain parts: gtest copies its parameters, and copying an
// SDKRatC normalises it, which would change the very values a case means to test.

#include "framework/values/SDKRatC.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

struct RatParts {
  int32_t num;
  int32_t den;

  SDKRatC Rat() const { return SDKRatC::Raw(num, den); }
};

inline std::ostream& operator<<(std::ostream& os, const RatParts& p) {
  return os << p.num << "/" << p.den;
}

inline void PrintTo(const SDKRatC& r, std::ostream* os) { *os << r.m_Num << "/" << r.m_Den; }

inline void ExpectParts(const SDKRatC& r, RatParts expected) {
  EXPECT_EQ(r.m_Num, expected.num) << "denominator " << r.m_Den;
  EXPECT_EQ(r.m_Den, expected.den) << "numerator " << r.m_Num;
}
