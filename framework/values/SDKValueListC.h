#pragma once
// The values of one tag element: a count and that many values (SDKLongC, SDKRatC or SDKAsciiC).
//
// A new list holds one default value. Values are carried over by assignment, so copying or
// resizing a list keeps every value as it is (texts copied deeply, rationals not renormalised).

#include "framework/SDKErrors.h"

#include <memory>
#include <new>
#include <utility>

template <class T>
class SDKValueListC {
 public:
  SDKValueListC() : m_Count(1), m_Values(Allocate(1)) {}

  SDKValueListC(const SDKValueListC& other)
      : m_Count(other.m_Count), m_Values(Allocate(other.m_Count)) {
    for (long i = 0; i < m_Count; ++i) m_Values[i] = other.m_Values[i];
  }

  // The moved-from list is left empty (count 0).
  SDKValueListC(SDKValueListC&& other) noexcept
      : m_Count(other.m_Count), m_Values(std::move(other.m_Values)) {
    other.m_Count = 0;
  }

  SDKValueListC& operator=(const SDKValueListC& other) {
    if (this != &other) {
      SDKValueListC copy(other);
      *this = std::move(copy);
    }
    return *this;
  }

  SDKValueListC& operator=(SDKValueListC&& other) noexcept {
    if (this != &other) {
      m_Values = std::move(other.m_Values);
      m_Count = other.m_Count;
      other.m_Count = 0;
    }
    return *this;
  }

  ~SDKValueListC() = default;

  long GetCount() const noexcept { return m_Count; }

  // Unchecked, like an array.
  T& operator[](long i) noexcept { return m_Values[i]; }
  const T& operator[](long i) const noexcept { return m_Values[i]; }

  // Checked: ERR_BAD_ARGUMENT outside 0 .. count - 1.
  T& At(long i) {
    Check(i);
    return m_Values[i];
  }
  const T& At(long i) const {
    Check(i);
    return m_Values[i];
  }

  // n default values, the first min(n, count) taken from the old ones. ERR_BAD_ARGUMENT for a
  // negative n, ZIZ_ERR_NOMEM when the array cannot be had; either leaves the list unchanged.
  void Resize(long n) {
    if (n < 0) IsisThrow(ERR_BAD_ARGUMENT);
    std::unique_ptr<T[]> values = Allocate(n);
    const long keep = n < m_Count ? n : m_Count;
    for (long i = 0; i < keep; ++i) values[i] = m_Values[i];
    m_Values = std::move(values);
    m_Count = n;
  }

 private:
  static std::unique_ptr<T[]> Allocate(long n) {
    try {
      return std::unique_ptr<T[]>(new T[static_cast<size_t>(n)]);
    } catch (const std::bad_alloc&) {
      IsisThrow(ZIZ_ERR_NOMEM);
    }
  }

  void Check(long i) const {
    if (i < 0 || i >= m_Count) IsisThrow(ERR_BAD_ARGUMENT);
  }

  long m_Count;
  std::unique_ptr<T[]> m_Values;
};
