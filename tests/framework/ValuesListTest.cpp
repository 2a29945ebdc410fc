/*
 * Checks SDKLongC on its own and then SDKValueListC over three element types: longs, rationals and
 * texts. Kind<T> supplies what differs between them: how to make the value for index i, how to
 * write a value as text, and what a default looks like. The ValueList fixture builds lists from
 * Kind and turns them into string vectors, so the same typed tests compare whole lists without
 * using the elements' own operators. A last test covers text buffers, which those string
 * comparisons cannot see.
 */
#include "framework/SDKErrors.h"
#include "framework/values/SDKAsciiC.h"
#include "framework/values/SDKLongC.h"
#include "framework/values/SDKRatC.h"
#include "framework/values/SDKValueListC.h"
#include "tests/support/ThrownCode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

TEST(Long, HoldsASigned32BitValue) {
  SDKLongC v;
  EXPECT_EQ(static_cast<int32_t>(v), 0);
  v = -7;
  EXPECT_EQ(static_cast<int32_t>(v), -7);
  v = INT32_MIN;
  EXPECT_EQ(static_cast<int32_t>(v), INT32_MIN);
}

// Typed over the three value kinds: how to make a distinct value i and how to read it back.
template <class T>
struct Kind;

template <>
struct Kind<SDKLongC> {
  // Counting from 100 keeps the made values apart from the default 0, so a lost value cannot pass
  // as a kept one.
  static SDKLongC Make(int i) { return SDKLongC(100 + i); }
  static std::string Read(const SDKLongC& v) { return std::to_string(static_cast<long>(v)); }
  static std::string Default() { return "0"; }
};

template <>
struct Kind<SDKRatC> {
  // Unreduced on purpose: the list carries values over as they are.
  static SDKRatC Make(int i) { return SDKRatC::Raw(2 * i + 2, 4); }
  // Both parts are written out because == on rationals compares cross products: 2/4 and 1/2 would
  // count as equal and hide a normalised element.
  static std::string Read(const SDKRatC& v) {
    return std::to_string(v.m_Num) + "/" + std::to_string(v.m_Den);
  }
  static std::string Default() { return "0/1"; }
};

template <>
struct Kind<SDKAsciiC> {
  static SDKAsciiC Make(int i) { return SDKAsciiC(("text " + std::to_string(i)).c_str()); }
  // A null text gets its own marker, since Get() would give the same "" as for an empty text.
  static std::string Read(const SDKAsciiC& v) { return v.IsNull() ? "(null)" : v.Get(); }
  static std::string Default() { return "(null)"; }
};

template <class T>
class ValueList : public testing::Test {
 protected:
  using K = Kind<T>;

  // A new list already holds one default value; Resize sets the exact length, and the loop then
  // overwrites each slot. With n = 0 the list ends up empty.
  static SDKValueListC<T> Filled(long n) {
    SDKValueListC<T> list;
    list.Resize(n);
    for (long i = 0; i < n; ++i) list[i] = K::Make(static_cast<int>(i));
    return list;
  }

  // Every value of the list as text.
  static std::vector<std::string> Values(const SDKValueListC<T>& list) {
    std::vector<std::string> out;
    for (long i = 0; i < list.GetCount(); ++i) out.push_back(K::Read(list[i]));
    return out;
  }

  // The made values come first and the defaults after them, the order Resize leaves. For longs,
  // Expected(2, 1) is "100", "101", "0".
  static std::vector<std::string> Expected(long made, long defaults) {
    std::vector<std::string> out;
    for (long i = 0; i < made; ++i) out.push_back(K::Read(K::Make(static_cast<int>(i))));
    for (long i = 0; i < defaults; ++i) out.push_back(K::Default());
    return out;
  }
};

using Kinds = testing::Types<SDKLongC, SDKRatC, SDKAsciiC>;
TYPED_TEST_SUITE(ValueList, Kinds);

TYPED_TEST(ValueList, NewListHoldsOneDefaultValue) {
  const SDKValueListC<TypeParam> list;
  EXPECT_EQ(list.GetCount(), 1);
  // The fixture is a dependent base class in a typed test, so its members are found only through
  // this->.
  EXPECT_EQ(this->Values(list), this->Expected(0, 1));
}

TYPED_TEST(ValueList, ResizeKeepsTheFirstValuesAndAddsDefaults) {
  struct {
    long from;
    long to;
  } const cases[] = {{3, 5}, {5, 2}, {3, 3}, {3, 0}, {0, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
    SDKValueListC<TypeParam> list = this->Filled(c.from);
    list.Resize(c.to);
    EXPECT_EQ(list.GetCount(), c.to);
    // For 3 -> 5 three values stay and two defaults follow; for 5 -> 2 two stay and none follow.
    const long kept = std::min(c.from, c.to);
    EXPECT_EQ(this->Values(list), this->Expected(kept, c.to - kept));
  }
}

TYPED_TEST(ValueList, NegativeSizeIsABadArgumentAndChangesNothing) {
  SDKValueListC<TypeParam> list = this->Filled(2);
  EXPECT_EQ(m470test::ThrownCode([&] { list.Resize(-1); }), ERR_BAD_ARGUMENT);
  // The refused call must leave both the length and the values as they were.
  EXPECT_EQ(this->Values(list), this->Expected(2, 0));
}

TYPED_TEST(ValueList, CopiesEveryValue) {
  const SDKValueListC<TypeParam> source = this->Filled(3);
  SDKValueListC<TypeParam> copy(source);
  EXPECT_EQ(this->Values(copy), this->Expected(3, 0));

  // Begins with one element, so the assignment has to take over the length as well as the values.
  SDKValueListC<TypeParam> assigned = this->Filled(1);
  assigned = source;
  EXPECT_EQ(this->Values(assigned), this->Expected(3, 0));

  const SDKValueListC<TypeParam>& same = assigned;
  assigned = same;
  EXPECT_EQ(this->Values(assigned), this->Expected(3, 0));
}

TYPED_TEST(ValueList, MoveHandsTheValuesOver) {
  SDKValueListC<TypeParam> source = this->Filled(3);
  SDKValueListC<TypeParam> moved(std::move(source));
  EXPECT_EQ(this->Values(moved), this->Expected(3, 0));
  // A moved-from list has no elements at all, unlike a new one, which has one.
  EXPECT_EQ(source.GetCount(), 0);  // NOLINT(bugprone-use-after-move)
}

TYPED_TEST(ValueList, CheckedAccessRefusesIndexesOutsideTheList) {
  SDKValueListC<TypeParam> list = this->Filled(2);
  // With two elements, 2 is the first index past the end.
  EXPECT_EQ(m470test::ThrownCode([&] { list.At(2); }), ERR_BAD_ARGUMENT);
  EXPECT_EQ(m470test::ThrownCode([&] { list.At(-1); }), ERR_BAD_ARGUMENT);
  using K = Kind<TypeParam>;
  EXPECT_EQ(K::Read(list.At(1)), K::Read(K::Make(1)));
}

TEST(ValueListText, CopiesAreDeep) {
  SDKValueListC<SDKAsciiC> source;
  // Index 0 exists without a Resize because a new list holds one value.
  source[0] = "Letter";
  SDKValueListC<SDKAsciiC> copy(source);
  EXPECT_NE(copy[0].Get(), source[0].Get());
  source[0] = "A4";
  EXPECT_STREQ(copy[0].Get(), "Letter");
}

}  // namespace
