#pragma once
// The rational of every measure in inches (resolutions, scan-area edges, page sizes).
//
// Numerator and denominator are 32-bit. Constructors normalise: a zero denominator becomes 1, both
// parts are divided by their greatest common divisor, then, while the denominator exceeds
// 1,000,000, both are divided by 10. A negative denominator keeps its sign and is never capped.
// Assignment, moving and CopyTo keep the parts as they are; copy construction normalises, and so
// does the copy construction of any record or container element that holds an SDKRatC.

#include <compare>
#include <cstdint>

class SDKRatC {
 public:
  static constexpr int32_t kMaxDenominator = 1000000;

  constexpr SDKRatC() noexcept = default;
  // Pairs outside the 32-bit range are first halved together into it, as Reduce64 does.
  SDKRatC(long numerator, long denominator) noexcept;
  // n/1; a value outside the 32-bit range is held at the nearest end of it.
  SDKRatC(long n) noexcept;
  // Normalising copy: also what hands a value over by value.
  SDKRatC(const SDKRatC& other) noexcept;
  // Moving keeps the parts, so a value returned from a function is never normalised twice.
  SDKRatC(SDKRatC&& other) noexcept = default;

  SDKRatC& operator=(const SDKRatC& other) noexcept = default;
  SDKRatC& operator=(long n) noexcept;

  // Writes the value as it is into `target` and returns `target`.
  SDKRatC& CopyTo(SDKRatC& target) const noexcept;

  // Halves both parts together until each fits 32 bits, then normalises.
  static SDKRatC Reduce64(int64_t numerator, int64_t denominator) noexcept;

  // The parts as they are, without normalisation (a value read from a message or record).
  static constexpr SDKRatC Raw(int32_t numerator, int32_t denominator) noexcept {
    return SDKRatC(RawTag{}, numerator, denominator);
  }

  // Numerator divided by denominator, truncated toward zero.
  explicit operator long() const noexcept;

  // The parts; a zero denominator (only in a value written as raw parts) reads as 1 everywhere.
  int32_t m_Num = 0;
  int32_t m_Den = 1;

  friend SDKRatC operator*(const SDKRatC& a, const SDKRatC& b) noexcept;
  friend SDKRatC operator/(const SDKRatC& a, const SDKRatC& b) noexcept;
  friend SDKRatC operator+(const SDKRatC& a, const SDKRatC& b) noexcept;
  friend SDKRatC operator-(const SDKRatC& a, const SDKRatC& b) noexcept;

  // Equal when the cross products agree, without reduction. The order compares the same cross
  // products, with the sign of a negative denominator taken into account.
  friend bool operator==(const SDKRatC& a, const SDKRatC& b) noexcept;
  friend std::weak_ordering operator<=>(const SDKRatC& a, const SDKRatC& b) noexcept;

 private:
  struct RawTag {};
  constexpr SDKRatC(RawTag, int32_t numerator, int32_t denominator) noexcept
      : m_Num(numerator), m_Den(denominator) {}
};
