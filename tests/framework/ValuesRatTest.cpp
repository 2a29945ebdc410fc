/*
 * Checks the exact numerator and denominator SDKRatC holds after construction, copying, 64-bit
 * reduction and arithmetic, then its conversion to long and its comparisons. Tables feed the
 * parameterised tests, and ExpectParts compares the stored parts, because == would accept any
 * equal ratio. Much depends on when normalising happens: constructing from two numbers and copy
 * construction do it, while Raw, assignment and CopyTo leave the parts alone. Normalising reduces
 * by the common divisor, keeps signs where they are and divides both parts by 10 while the
 * denominator is above 1,000,000.
 */
#include "framework/values/SDKRatC.h"
#include "tests/framework/ValuesRatParts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>

namespace {

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();

// 64 bits wide, so that a table can hold inputs that do not fit the 32-bit parts of a rational.
struct Parts {
  int64_t num;
  int64_t den;
};

struct NormaliseCase {
  Parts in;
  int32_t num;
  int32_t den;
};

std::ostream& operator<<(std::ostream& os, const NormaliseCase& c) {
  return os << c.in.num << "/" << c.in.den;
}

class RatNormalise : public testing::TestWithParam<NormaliseCase> {};

TEST_P(RatNormalise, ConstructorFromTwoLongs) {
  const auto& c = GetParam();
  // ExpectParts takes the rational by reference. A copy would normalise again and turn an expected
  // 0/300000 into 0/1.
  ExpectParts(SDKRatC(c.in.num, c.in.den), {c.num, c.den});
}

INSTANTIATE_TEST_SUITE_P(Table, RatNormalise, testing::Values(
    NormaliseCase{{3, -6}, 1, -2},            // the sign stays with the denominator
    NormaliseCase{{0, 5}, 0, 1},
    NormaliseCase{{7, 0}, 7, 1},
    NormaliseCase{{1, 3000000}, 0, 300000},   // one division by 10, no reduction after it
    NormaliseCase{{6, 4}, 3, 2},
    NormaliseCase{{-6, 4}, -3, 2},
    NormaliseCase{{-6, -4}, -3, -2},
    NormaliseCase{{0, -5}, 0, -1},
    NormaliseCase{{3, 1000000}, 3, 1000000},  // at the cap
    NormaliseCase{{3, 1000001}, 0, 100000},
    NormaliseCase{{123456789, 10000000}, 12345678, 1000000},
    NormaliseCase{{1, -3000000}, 1, -3000000},  // a negative denominator is not capped
    NormaliseCase{{kMin, -1}, kMin, -1},
    NormaliseCase{{kMin, kMin}, -1, -1},
    NormaliseCase{{kMin, 2}, -1073741824, 1},
    NormaliseCase{{0, kMin}, 0, -1},
    NormaliseCase{{kMax, kMin}, kMax, kMin},
    // Pairs beyond 32 bits are halved together into range first.
    NormaliseCase{{int64_t{1} << 40, int64_t{1} << 41}, 1, 2},
    NormaliseCase{{int64_t{kMax} * 2, 1}, kMax, 1}));

TEST(RatValue, DefaultIsZeroOverOne) { ExpectParts(SDKRatC(), {0, 1}); }

TEST(RatValue, ALongIsHeldOverOneAndKeptInTheLongRange) {
  ExpectParts(SDKRatC(5), {5, 1});
  ExpectParts(SDKRatC(kMin), {kMin, 1});
  // A single number is clamped to the 32-bit range, whereas the constructor with two numbers
  // halves both parts until they fit.
  ExpectParts(SDKRatC(int64_t{1} << 40), {kMax, 1});
  ExpectParts(SDKRatC(-(int64_t{1} << 40)), {kMin, 1});
  // Starts with a denominator of 4 to show that assigning a long also puts the denominator back to
  // 1.
  SDKRatC r(3, 4);
  r = -9L;
  ExpectParts(r, {-9, 1});
  r = int64_t{1} << 33;
  ExpectParts(r, {kMax, 1});
}

// 0/300000 is what normalising 1/3,000,000 leaves; a second normalisation reduces it further.
TEST(RatValue, CopyConstructionNormalisesAssignmentAndCopyToDoNot) {
  const SDKRatC half = SDKRatC::Raw(2, 4);
  ExpectParts(SDKRatC(half), {1, 2});
  ExpectParts(SDKRatC(SDKRatC(1, 3000000)), {0, 300000});  // a returned value is built in place
  // A named object, so the next line really runs the copy constructor; the temporary used before
  // it was built in place and not copied.
  const SDKRatC capped(1, 3000000);
  ExpectParts(SDKRatC(capped), {0, 1});

  SDKRatC assigned;
  assigned = SDKRatC::Raw(2, 4);
  ExpectParts(assigned, {2, 4});
  assigned = capped;
  ExpectParts(assigned, {0, 300000});

  const SDKRatC raw = SDKRatC::Raw(6, 0);
  SDKRatC target(9, 1);
  // The zero denominator survives, and the returned reference is the target itself.
  SDKRatC& result = raw.CopyTo(target);
  EXPECT_EQ(&result, &target);
  ExpectParts(target, {6, 0});
}

TEST(RatValue, HandingOverByValueNormalises) {
  const SDKRatC raw = SDKRatC::Raw(10, 20);
  // The parameter is copy-constructed from raw, so 10/20 arrives as 1/2.
  auto byValue = [](SDKRatC v) { return v.m_Den; };
  EXPECT_EQ(byValue(raw), 2);
}

struct Reduce64Case {
  Parts in;
  int32_t num;
  int32_t den;
};

std::ostream& operator<<(std::ostream& os, const Reduce64Case& c) {
  return os << c.in.num << "/" << c.in.den;
}

class RatReduce64 : public testing::TestWithParam<Reduce64Case> {};

TEST_P(RatReduce64, HalvesIntoRangeThenNormalises) {
  const auto& c = GetParam();
  // Both parts are halved together until both fit 32 bits. For the smallest 64-bit value over 1
  // that takes 32 steps; the 1 drops to 0 at the first, and a zero denominator then counts as 1,
  // which leaves the smallest 32-bit value over 1.
  ExpectParts(SDKRatC::Reduce64(c.in.num, c.in.den), {c.num, c.den});
}

INSTANTIATE_TEST_SUITE_P(Table, RatReduce64, testing::Values(
    Reduce64Case{{int64_t{kMax} * 2, 1}, kMax, 1},   // halved once; 1 halves to 0, taken as 1
    Reduce64Case{{6, 0}, 6, 1},
    Reduce64Case{{12, 8}, 3, 2},
    Reduce64Case{{kMin64, 1}, kMin, 1},
    Reduce64Case{{kMin64, kMin64}, -1, -1},
    Reduce64Case{{kMax64, kMax64}, 1, 1},
    // Truncation toward zero: -3 halves to -1 and then 0 (flooring would keep -1).
    Reduce64Case{{-3, int64_t{1} << 32}, 0, 1},
    Reduce64Case{{int64_t{kMin} - kMax, 1}, -kMax, 1}));

enum class Op { Mul, Div, Add, Sub };

// The operands are plain parts, so unreduced pairs and zero denominators reach the operators as
// the table gives them.
struct OpCase {
  RatParts a;
  Op op;
  RatParts b;
  int32_t num;
  int32_t den;
};

std::ostream& operator<<(std::ostream& os, const OpCase& c) {
  return os << c.a << " op" << static_cast<int>(c.op) << " " << c.b;
}

class RatArithmetic : public testing::TestWithParam<OpCase> {};

TEST_P(RatArithmetic, ProductsInSixtyFourBitsThenReduced) {
  const auto& c = GetParam();
  const SDKRatC a = c.a.Rat();
  const SDKRatC b = c.b.Rat();
  // Assignment does not normalise, so r keeps exactly the parts the operator returned.
  SDKRatC r;
  switch (c.op) {
    case Op::Mul: r = a * b; break;
    case Op::Div: r = a / b; break;
    case Op::Add: r = a + b; break;
    case Op::Sub: r = a - b; break;
  }
  // For kMin/kMin - kMax/kMin the cross products give 2^63 - 2^31 over 2^62. Halving 32 times
  // leaves 2147483647 over 1073741824, which have no common divisor, and four divisions by 10
  // bring the denominator under the cap: 214748/107374. The two parts are both even, as nothing
  // reduces them after the cap.
  ExpectParts(r, {c.num, c.den});
}

INSTANTIATE_TEST_SUITE_P(Table, RatArithmetic, testing::Values(
    OpCase{RatParts{kMax, 1}, Op::Mul, RatParts{2, 1}, kMax, 1},
    OpCase{RatParts{1, 2}, Op::Mul, RatParts{2, 3}, 1, 3},
    OpCase{RatParts{1, 2}, Op::Add, RatParts{1, 3}, 5, 6},
    OpCase{RatParts{1, 2}, Op::Sub, RatParts{1, 3}, 1, 6},
    OpCase{RatParts{1, 2}, Op::Div, RatParts{1, 4}, 2, 1},
    OpCase{RatParts{3, 1}, Op::Div, RatParts{0, 1}, 3, 1},  // by a zero rational
    OpCase{RatParts{1, -2}, Op::Add, RatParts{1, 2}, 0, -1},
    OpCase{RatParts{kMin, 1}, Op::Mul, RatParts{kMin, 1}, 1 << 30, 1},
    OpCase{RatParts{kMin, 1}, Op::Sub, RatParts{kMax, 1}, -kMax, 1},
    // The sum of the two cross products is 2^63 here.
    OpCase{RatParts{kMin, kMin}, Op::Add, RatParts{kMin, kMin}, 2, 1},
    OpCase{RatParts{kMin, kMin}, Op::Sub, RatParts{kMax, kMin}, 214748, 107374},
    // A raw zero denominator counts as 1 in every operation.
    OpCase{RatParts{5, 0}, Op::Add, RatParts{1, 1}, 6, 1},
    OpCase{RatParts{5, 0}, Op::Mul, RatParts{2, 0}, 10, 1}));

TEST(RatValue, ConversionToLongTruncatesTowardZero) {
  struct {
    // The rationals are built in place inside the array, so the raw parts stay unreduced.
    SDKRatC r;
    long expected;
  } const cases[] = {
      {SDKRatC::Raw(7, 2), 3},
      {SDKRatC::Raw(-7, 2), -3},
      {SDKRatC::Raw(7, -2), -3},
      {SDKRatC::Raw(kMin, -1), 2147483648L},
      {SDKRatC::Raw(5, 0), 5},
  };
  // Taken by reference, since copying a case would normalise its rational. The case kMin over -1
  // needs a division wider than 32 bits, as 2147483648 does not fit an int32_t.
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<long>(c.r), c.expected) << c.r.m_Num << "/" << c.r.m_Den;
  }
}

TEST(RatValue, EqualWhenCrossProductsAgreeWithoutReduction) {
  EXPECT_EQ(SDKRatC::Raw(1, 2), SDKRatC::Raw(2, 4));
  // 1 * 2 and -1 * -2 both give 2, so it does not matter which part carries the sign.
  EXPECT_EQ(SDKRatC::Raw(1, -2), SDKRatC::Raw(-1, 2));
  EXPECT_EQ(SDKRatC(10, 2), 5);
  EXPECT_NE(SDKRatC::Raw(1, 2), SDKRatC::Raw(1, 3));
  EXPECT_NE(SDKRatC::Raw(kMin, 1), SDKRatC::Raw(kMax, 1));
}

TEST(RatValue, OrderHonoursNegativeDenominators) {
  EXPECT_LT(SDKRatC::Raw(1, 3), SDKRatC::Raw(1, 2));
  // The bare cross products would compare 3 with -2 and give the wrong order; when just one
  // denominator is negative, the comparison has to be turned round.
  EXPECT_LT(SDKRatC::Raw(1, -2), SDKRatC::Raw(1, 3));
  EXPECT_GT(SDKRatC::Raw(1, 3), SDKRatC::Raw(1, -2));
  EXPECT_LT(SDKRatC::Raw(-1, 2), SDKRatC::Raw(1, -3));
  // Here both denominators are negative, so their signs cancel and the order of the cross
  // products, -3 and 2, stands.
  EXPECT_LT(SDKRatC::Raw(1, -2), SDKRatC::Raw(-1, -3));
  EXPECT_LE(SDKRatC::Raw(2, 4), SDKRatC::Raw(1, 2));
  // 2147483647 against 2147483648: the larger value exists only as kMin over -1, so negating that
  // numerator in 32 bits would overflow.
  EXPECT_LT(SDKRatC::Raw(kMax, 1), SDKRatC::Raw(kMin, -1));
}

}  // namespace
