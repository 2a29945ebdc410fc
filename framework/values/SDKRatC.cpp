#include "framework/values/SDKRatC.h"

#include <cstdlib>
#include <limits>

// Every value returned here is a prvalue built in place: a named local would be returned through
// the normalising copy and be normalised twice.

namespace {

// Sums of two 64-bit cross products can reach 2^63, so the arithmetic works one size up.
__extension__ typedef __int128 Wide;

constexpr int64_t kMin32 = std::numeric_limits<int32_t>::min();
constexpr int64_t kMax32 = std::numeric_limits<int32_t>::max();

constexpr bool Fits32(Wide v) { return v >= kMin32 && v <= kMax32; }

int64_t Den(const SDKRatC& r) { return r.m_Den == 0 ? 1 : r.m_Den; }

// Both parts are within the 32-bit range; 64-bit arithmetic keeps every step defined, also for
// INT32_MIN (whose magnitude and quotient by -1 do not fit 32 bits).
SDKRatC Normalise(int64_t n, int64_t d) {
  if (d == 0) d = 1;
  int64_t a = n;
  int64_t b = d;
  while (b != 0) {
    const int64_t rest = a % b;
    a = b;
    b = rest;
  }
  const int64_t g = std::llabs(a);  // not 0: d is not 0
  n /= g;
  d /= g;
  while (d > SDKRatC::kMaxDenominator) {
    n /= 10;
    d /= 10;
  }
  return SDKRatC::Raw(static_cast<int32_t>(n), static_cast<int32_t>(d));
}

// Halving truncates toward zero at every step, the same as halving the 64-bit values would.
SDKRatC ReduceWide(Wide n, Wide d) {
  while (!Fits32(n) || !Fits32(d)) {
    n /= 2;
    d /= 2;
  }
  return Normalise(static_cast<int64_t>(n), static_cast<int64_t>(d));
}

int32_t Clamp32(long n) {
  if (n < kMin32) return static_cast<int32_t>(kMin32);
  if (n > kMax32) return static_cast<int32_t>(kMax32);
  return static_cast<int32_t>(n);
}

}  // namespace

SDKRatC::SDKRatC(long numerator, long denominator) noexcept {
  const SDKRatC r = ReduceWide(numerator, denominator);
  m_Num = r.m_Num;
  m_Den = r.m_Den;
}

SDKRatC::SDKRatC(long n) noexcept : m_Num(Clamp32(n)), m_Den(1) {}

SDKRatC::SDKRatC(const SDKRatC& other) noexcept {
  const SDKRatC r = Normalise(other.m_Num, other.m_Den);
  m_Num = r.m_Num;
  m_Den = r.m_Den;
}

SDKRatC& SDKRatC::operator=(long n) noexcept {
  m_Num = Clamp32(n);
  m_Den = 1;
  return *this;
}

SDKRatC& SDKRatC::CopyTo(SDKRatC& target) const noexcept {
  target = *this;
  return target;
}

SDKRatC SDKRatC::Reduce64(int64_t numerator, int64_t denominator) noexcept {
  return ReduceWide(numerator, denominator);
}

SDKRatC::operator long() const noexcept { return static_cast<long>(m_Num / Den(*this)); }

SDKRatC operator*(const SDKRatC& a, const SDKRatC& b) noexcept {
  return ReduceWide(Wide{a.m_Num} * b.m_Num, Wide{Den(a)} * Den(b));
}

SDKRatC operator/(const SDKRatC& a, const SDKRatC& b) noexcept {
  return ReduceWide(Wide{a.m_Num} * Den(b), Wide{Den(a)} * b.m_Num);
}

SDKRatC operator+(const SDKRatC& a, const SDKRatC& b) noexcept {
  return ReduceWide(Wide{a.m_Num} * Den(b) + Wide{b.m_Num} * Den(a), Wide{Den(a)} * Den(b));
}

SDKRatC operator-(const SDKRatC& a, const SDKRatC& b) noexcept {
  return ReduceWide(Wide{a.m_Num} * Den(b) - Wide{b.m_Num} * Den(a), Wide{Den(a)} * Den(b));
}

bool operator==(const SDKRatC& a, const SDKRatC& b) noexcept {
  return int64_t{a.m_Num} * Den(b) == int64_t{b.m_Num} * Den(a);
}

std::weak_ordering operator<=>(const SDKRatC& a, const SDKRatC& b) noexcept {
  const int64_t left = int64_t{a.m_Num} * Den(b);
  const int64_t right = int64_t{b.m_Num} * Den(a);
  // a/b - c/d has the sign of (a·d - c·b) times the sign of b·d.
  const bool flip = (Den(a) < 0) != (Den(b) < 0);
  return flip ? right <=> left : left <=> right;
}
