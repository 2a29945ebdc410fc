// Choice sets: items, special indexes, ranges, and the application's modifications.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/SDKErrors.h"
#include "framework/choices/CNodeList.h"
#include "framework/choices/SDKChoiceAnyC.h"
#include "framework/choices/SDKChoiceListC.h"
#include "framework/choices/SDKChoiceOneC.h"
#include "framework/choices/SDKChoicePtrC.h"
#include "framework/choices/SDKChoiceRangeC.h"
#include "tests/framework/TagTestDriver.h"
#include "tests/framework/ValuesRatParts.h"

namespace {


// Reads the entries through plain indexes 0 to GetCount() - 1, so the special indexes never show
// up here. It works for a range as well as for a list, since both answer GetLong by index.
std::vector<int32_t> Longs(const SDKChoiceBaseC& c) {
  std::vector<int32_t> out;
  for (int32_t k = 0; k < c.GetCount(); ++k) out.push_back(c.GetLong(k));
  return out;
}

// ---- Ranges ----

struct RangeCase {
  // A step of 0 means that no spacing is given, and the set then divides min to max into 1200
  // equal intervals.
  RatParts min, max, step;
  int32_t count;
  int32_t k;  // an item index, special ones included
  RatParts item;
};

class ChoiceRangeItems : public testing::TestWithParam<RangeCase> {};

// Without a manager the set stays a range, so items are computed from min and step rather than
// read from a list. Items compare as rationals; the message prints the raw parts for a failing
// case.
TEST_P(ChoiceRangeItems, CountAndItem) {
  const RangeCase& c = GetParam();
  const SDKChoiceRangeC range(c.min.Rat(), c.max.Rat(), c.step.Rat(), c.min.Rat(), 1, nullptr);
  EXPECT_EQ(range.GetFlags(), SDK_CHOICE_RANGE);
  EXPECT_EQ(range.GetCount(), c.count);
  EXPECT_EQ(range.GetRat(c.k), c.item.Rat()) << range.GetRat(c.k).m_Num << "/" << range.GetRat(c.k).m_Den;
}

// The count is (max - min) / step + 1: from 1 to 2 by 1/4 that is 5, and from 100 to 600 by 50 it
// is 11. Item 2 of the first is 1 + 2/4 = 3/2, item 4 of the second 100 + 4 * 50 = 300. Three
// special indexes exist in two spellings, as 16-bit values and as negatives: 0xFFFF or -1 gives
// the minimum, 0xFFFE or -2 the maximum, 0xFFFD or -3 the step.
INSTANTIATE_TEST_SUITE_P(
    Ranges, ChoiceRangeItems,
    testing::Values(
        // Step 0: 1201 points, 1200 equal intervals.
        RangeCase{{0, 1}, {10, 1}, {0, 1}, 1201, 600, {5, 1}},
        RangeCase{{0, 1}, {10, 1}, {0, 1}, 1201, 0xFFFE, {10, 1}},
        RangeCase{{1, 1}, {2, 1}, {1, 4}, 5, 0xFFFE, {2, 1}},
        RangeCase{{1, 1}, {2, 1}, {1, 4}, 5, 0xFFFD, {1, 4}},
        RangeCase{{1, 1}, {2, 1}, {1, 4}, 5, -3, {1, 4}},
        RangeCase{{1, 1}, {2, 1}, {1, 4}, 5, 2, {3, 2}},
        RangeCase{{100, 1}, {600, 1}, {50, 1}, 11, 0xFFFF, {100, 1}},
        RangeCase{{100, 1}, {600, 1}, {50, 1}, 11, -1, {100, 1}},
        RangeCase{{100, 1}, {600, 1}, {50, 1}, 11, -2, {600, 1}},
        RangeCase{{100, 1}, {600, 1}, {50, 1}, 11, 4, {300, 1}}));

TEST(ChoiceRange, RefusesEntriesOutsideIt) {
  const SDKChoiceRangeC range(SDKRatC(100), SDKRatC(600), SDKRatC(50), SDKRatC(300), 1, nullptr);
  // These are the nearest neighbours of what is accepted: 11 is one past the last of the 11 items,
  // -4 and 0xFFFC lie one below the special indexes, and 0x10000 lies one above them.
  for (const int32_t k : {11, -4, 0xFFFC, 0x10000}) {
    EXPECT_EQ(m470test::ThrownCode([&] { range.GetRat(k); }), ERR_BAD_ARGUMENT) << k;
  }
  EXPECT_EQ(range.GetLong(10), 600);
  EXPECT_EQ(range.GetLongDefault(0), 300);
  EXPECT_TRUE(range.IsRangeList());
}

// Of 1, 2, 3, 4, 5 the values 3 and 1 go, which leaves 2, 4, 5. The default 1 went with them, so
// the first value left, 2, takes its place. IsRangeList still tells that the list came from a
// range, while GetFlags reports what it is now.
TEST(ChoiceRange, ModificationsTurnItIntoARationalList) {
  CNodeListManager<SDKRatC> manager;
  manager.AddExcluded(SDKRatC(3));
  manager.AddExcluded(SDKRatC(1));  // the default
  const SDKChoiceRangeC range(SDKRatC(1), SDKRatC(5), SDKRatC(1), SDKRatC(1), 2, &manager);
  EXPECT_EQ(range.GetFlags(), SDK_CHOICE_LIST);
  EXPECT_TRUE(range.IsRangeList());
  EXPECT_EQ(Longs(range), (std::vector<int32_t>{2, 4, 5}));
  EXPECT_EQ(range.GetLongDefault(0), 2);
  // The fifth constructor argument comes back unchanged, whatever the modifications did to the
  // items.
  EXPECT_EQ(range.GetDefaultCount(), 2);
  // A list has no step, so the index that gives a range's step is refused once the range has
  // become a list.
  EXPECT_EQ(m470test::ThrownCode([&] { range.GetRat(0xFFFD); }), ERR_BAD_ARGUMENT);
}

// Included values only filter, they add nothing: 99 is not among the six points, so no point
// passes. The set must not become empty, so one value remains and also replaces the default 0.
TEST(ChoiceRange, WithNothingLeftOffersItsMiddleValue) {
  CNodeListManager<SDKRatC> manager;
  manager.AddIncluded(SDKRatC(99));
  const SDKChoiceRangeC range(SDKRatC(0), SDKRatC(10), SDKRatC(2), SDKRatC(0), 1, &manager);
  EXPECT_EQ(Longs(range), (std::vector<int32_t>{6}));  // entry 6 / 2 = 3 of 0, 2, ... 10
  EXPECT_EQ(range.GetLongDefault(0), 6);
}

TEST(ChoiceRange, StaysARangeWithoutModificationsOrWhenTooLarge) {
  CNodeListManager<SDKRatC> manager;
  const SDKChoiceRangeC unmodified(SDKRatC(0), SDKRatC(10), SDKRatC(0), SDKRatC(3), 1, &manager);
  EXPECT_EQ(unmodified.GetFlags(), SDK_CHOICE_RANGE);

  manager.AddExcluded(SDKRatC(5));
  // The 1201 points of this range contain 5 (item 600), so an exclusion that survived the clearing
  // would turn the set into a list and show in the flags.
  manager.ClearExcluded();  // an emptied manager is no modification
  const SDKChoiceRangeC cleared(SDKRatC(0), SDKRatC(10), SDKRatC(0), SDKRatC(3), 1, &manager);
  EXPECT_EQ(cleared.GetFlags(), SDK_CHOICE_RANGE);
  EXPECT_EQ(cleared.GetLongDefault(0), 3);

  manager.AddExcluded(SDKRatC(5));
  // 0 to 63999 by 1 has 64000 points, which is the first size that is not expanded. The exclusion
  // of 5 then has no effect: the count stays 64000.
  const SDKChoiceRangeC large(SDKRatC(0), SDKRatC(63999), SDKRatC(1), SDKRatC(3), 1, &manager);
  EXPECT_EQ(large.GetCount(), 64000);
  EXPECT_EQ(large.GetFlags(), SDK_CHOICE_RANGE);
  // One point fewer, 63999, is still expanded, and dropping 5 leaves 63998 entries.
  const SDKChoiceRangeC below(SDKRatC(0), SDKRatC(63998), SDKRatC(1), SDKRatC(3), 1, &manager);
  EXPECT_EQ(below.GetFlags(), SDK_CHOICE_LIST);
  EXPECT_EQ(below.GetCount(), 63998);
}

// ---- Lists and their modifications ----

struct ModificationCase {
  // Becomes the suffix of the generated test's name, so it has to be unique and may hold only
  // letters and digits.
  const char* name;
  std::vector<int32_t> excluded;
  std::vector<int32_t> included;
  std::vector<int32_t> offered;
  int32_t def;
};

class ChoiceListModifications : public testing::TestWithParam<ModificationCase> {};

// Each case starts from 100, 200, 300 with default 200. The 7 passed to GetLongDefault shows that
// its argument does not select an entry: there is one default for the whole list.
TEST_P(ChoiceListModifications, OfferAndDefault) {
  const ModificationCase& c = GetParam();
  static const SDKLongC kList[] = {100, 200, 300};
  CNodeListManager<SDKRatC> manager;
  for (const int32_t v : c.excluded) manager.AddExcluded(SDKRatC(v));
  for (const int32_t v : c.included) manager.AddIncluded(SDKRatC(v));
  const SDKChoiceListLongC list(3, kList, 200, &manager);
  EXPECT_EQ(Longs(list), c.offered);
  EXPECT_EQ(list.GetLongDefault(7), c.def);
}

// Excluding the default moves it to the first entry left, 100. Including 300 and 400 keeps only
// 300, since 400 is not in the list. In the last case exclusion removes the one included entry,
// and 200 is offered; it is both the middle entry (3 / 2 = 1) and the old default, so this case
// does not tell the two rules apart.
INSTANTIATE_TEST_SUITE_P(
    Lists, ChoiceListModifications,
    testing::Values(ModificationCase{"None", {}, {}, {100, 200, 300}, 200},
                    ModificationCase{"ExcludeDefault", {200}, {}, {100, 300}, 100},
                    ModificationCase{"Include", {}, {300, 400}, {300}, 300},
                    ModificationCase{"NothingLeft", {300}, {300, 400}, {200}, 200}),
    [](const auto& info) { return std::string(info.param.name); });

// First and last can be asked for through special indexes as with a range, but the step index has
// no meaning in a list and throws like an index past the end.
TEST(ChoiceList, SpecialIndexesAndEntriesOutside) {
  static const SDKLongC kList[] = {1, 2, 4};
  const SDKChoiceListLongC list(3, kList, 2, nullptr);
  EXPECT_EQ(list.GetLong(0xFFFF), 1);
  EXPECT_EQ(list.GetLong(-2), 4);
  EXPECT_EQ(m470test::ThrownCode([&] { list.GetLong(0xFFFD); }), ERR_BAD_ARGUMENT);
  EXPECT_EQ(m470test::ThrownCode([&] { list.GetLong(3); }), ERR_BAD_ARGUMENT);
  EXPECT_EQ(m470test::ThrownCode([&] { list.GetLong(-4); }), ERR_BAD_ARGUMENT);
  EXPECT_EQ(m470test::ThrownCode([&] { list.GetRat(0); }), ERR_BAD_ARGUMENT);  // not a rational list
  EXPECT_EQ(list.GetDefaultCount(), 1);
  EXPECT_FALSE(list.IsRangeList());
}

TEST(ChoiceList, RationalEntriesCompareByCrossProducts) {
  const SDKRatC entries[] = {SDKRatC::Raw(1, 2), SDKRatC::Raw(3, 4)};
  CNodeListManager<SDKRatC> manager;
  // 2/4 has other parts than the entry 1/2 but the same value, because 2 * 2 = 1 * 4. Comparing
  // numerators and denominators one by one would miss it and leave both entries, with the default
  // still 1/2.
  manager.AddExcluded(SDKRatC::Raw(2, 4));
  const SDKChoiceListRatC list(2, entries, SDKRatC::Raw(1, 2), &manager);
  ASSERT_EQ(list.GetCount(), 1);
  ExpectParts(list.GetRat(0), {3, 4});
  ExpectParts(list.GetRatDefault(0), {3, 4});
}

TEST(ChoiceList, TakesOverAnArrayItIsGiven) {
  // From SetOwnsElements on, the list has to release this array, so the test must not delete it.
  // The array comes from new[] and needs the matching delete[].
  auto* entries = new SDKAsciiChoiceItemC[2]{{"A4", 1, 2}, {"Letter", 3, 4}};
  SDKChoiceListAsciiC list(2, entries, SDKAsciiChoiceItemC("Letter"), nullptr);
  list.SetOwnsElements(true);  // ASan reports a leak otherwise
  int32_t second = -1;
  EXPECT_EQ(list.FindAscii("Letter", &second), 3);
  EXPECT_EQ(second, 4);
}

TEST(ChoiceTextList, FindAsciiWithoutMatchGivesZeros) {
  const SDKAsciiChoiceItemC entries[] = {{"A4", 1, 2}};
  const SDKChoiceListAsciiC list(1, entries, entries[0], nullptr);
  // Starts at -1 so that the 0 checked below proves that FindAscii writes the second value even
  // when no entry matches.
  int32_t second = -1;
  EXPECT_EQ(list.FindAscii("Legal", &second), 0);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(list.GetAsciiLength(0), 2);
  // A text list reports 3 here, where the list of longs above reports 1.
  EXPECT_EQ(list.GetDefaultCount(), 3);
}

// Only "A" survives, so the text default moves to it. GetDefaultItem keeps answering with the item
// given to the constructor, "B", even though that entry is no longer offered; the two calls are
// not interchangeable after a modification.
TEST(ChoiceTextList, ModificationsMoveTheDefaultText) {
  const SDKAsciiChoiceItemC entries[] = {{"A"}, {"B"}, {nullptr}};
  CNodeListManager<SDKAsciiChoiceItemC> manager;
  manager.AddExcluded(SDKAsciiChoiceItemC("B"));
  manager.AddExcluded(SDKAsciiChoiceItemC(""));  // matches the entry without a text
  const SDKChoiceListAsciiC list(3, entries, entries[1], &manager);
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_STREQ(list.GetAscii(0), "A");
  EXPECT_STREQ(list.GetAsciiDefault(), "A");
  EXPECT_STREQ(list.GetDefaultItem().m_Text, "B");
}

// ---- The modification lists ----

TEST(ChoiceNodeList, KeepsOneNodePerValue) {
  CNodeList<SDKRatC> list;
  list.Add(SDKRatC(3));
  // 6/2 equals 3, so Add finds the value present and the count stays at 1 until 4 is added.
  // Removing 3 once is therefore enough to be rid of it.
  list.Add(SDKRatC::Raw(6, 2));  // the same value
  list.Add(SDKRatC(4));
  EXPECT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.GetHead()->m_Value, SDKRatC(4));  // the newest first
  list.Remove(SDKRatC(3));
  EXPECT_EQ(list.GetCount(), 1);
  EXPECT_FALSE(list.Contains(SDKRatC(3)));
  list.Clear();
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.GetHead(), nullptr);
}

TEST(ChoiceNodeList, AMissingTextCountsAsEmpty) {
  CNodeList<SDKAsciiChoiceItemC> list;
  list.Add(SDKAsciiChoiceItemC(nullptr));
  EXPECT_TRUE(list.Contains(SDKAsciiChoiceItemC("")));
  EXPECT_FALSE(list.Contains(SDKAsciiChoiceItemC(" ")));
}

// With no included values everything is kept; from the first one on, only included values are.
// Exclusion wins over inclusion, so 1 is dropped while it stands in both lists. Removing it from
// both makes the manager empty again.
TEST(ChoiceNodeListManager, IncludedAndExcluded) {
  CNodeListManager<SDKRatC> m;
  EXPECT_TRUE(m.KeepsLocked(SDKRatC(1)));
  m.AddIncluded(SDKRatC(1));
  EXPECT_TRUE(m.HasIncluded());
  EXPECT_TRUE(m.IsIncluded(SDKRatC(1)));
  EXPECT_FALSE(m.KeepsLocked(SDKRatC(2)));
  m.AddExcluded(SDKRatC(1));
  EXPECT_TRUE(m.IsExcluded(SDKRatC(1)));
  EXPECT_FALSE(m.KeepsLocked(SDKRatC(1)));
  m.RemoveExcluded(SDKRatC(1));
  m.RemoveIncluded(SDKRatC(1));
  EXPECT_TRUE(m.IsEmptyLocked());
}

// ---- Any and one values ----

TEST(ChoiceAnyAndOne, AnswerWithoutIndexes) {
  // The arguments 3, 2 form the default 3/2, and 4 is the default count. The index 9 is not
  // checked against anything. Asked for another type, the set does not throw: the long default is
  // 0 and the text is "bad".
  const SDKChoiceAnyRatC any(nullptr, 3, 2, 4);
  EXPECT_EQ(any.GetFlags(), SDK_CHOICE_ANY);
  EXPECT_EQ(any.GetCount(), 1);
  EXPECT_EQ(any.GetDefaultCount(), 4);
  ExpectParts(any.GetRatDefault(9), {3, 2});
  EXPECT_EQ(any.GetLongDefault(0), 0);
  EXPECT_STREQ(any.GetAscii(0), "bad");

  // A null default text reads as an empty string, so callers get a valid pointer.
  const SDKChoiceAnyAsciiC text(nullptr, nullptr);
  EXPECT_STREQ(text.GetAsciiDefault(), "");

  const SDKChoiceOneLongC one(7);
  EXPECT_EQ(one.GetFlags(), SDK_CHOICE_LIST);
  // A list refuses this index, but a set of one value gives that value for it. The type is still
  // checked, as the throwing GetRat shows.
  EXPECT_EQ(one.GetLong(0xFFFD), 7);
  EXPECT_EQ(one.GetLongDefault(3), 7);
  EXPECT_EQ(m470test::ThrownCode([&] { one.GetRat(0); }), ERR_BAD_ARGUMENT);
  const SDKChoiceOneAsciiC off("Off");
  EXPECT_EQ(off.GetDefaultCount(), 4);
}

// ---- The holder ----

// A set larger than the holder's own room, counting its destructions.
class BigSetC final : public SDKChoiceBaseC {
 public:
  explicit BigSetC(int* destroyed) : m_Destroyed(destroyed) {}
  ~BigSetC() override { ++*m_Destroyed; }
  int32_t GetCount() const override { return 1; }
  uint32_t GetFlags() const override { return SDK_CHOICE_ANY; }
  void ApplyModifications(const CBaseChoiceManager*) override {}

 private:
  // Points at a counter of the test, which has to outlive each set because the destructor writes
  // to it.
  int* m_Destroyed;

 public:
  // Makes the object too big to be built inside the holder, which forces the separate allocation.
  char m_Payload[512] = {};
};

TEST(ChoicePtr, BuildsCommonSetsInPlaceAndDeletesEveryKind) {
  static const SDKLongC kList[] = {1, 2};
  {
    const SDKChoicePtrC list = SDKChoicePtrC::Make<SDKChoiceListLongC>(2, kList, 1, nullptr);
    const SDKChoicePtrC range =
        SDKChoicePtrC::Make<SDKChoiceRangeC>(SDKRatC(0), SDKRatC(1), SDKRatC(1), SDKRatC(0), 1, nullptr);
    const SDKChoicePtrC one = SDKChoicePtrC::Make<SDKChoiceOneLongC>(0);
    // The long text does not count against the holder's own room: the set is still built in place.
    const SDKChoicePtrC any = SDKChoicePtrC::Make<SDKChoiceAnyAsciiC>(nullptr, "a default text longer than a short string");
    EXPECT_TRUE(list.IsInline() && range.IsInline() && one.IsInline() && any.IsInline());
    EXPECT_EQ(list->GetLong(1), 2);
  }
  // Declared outside the block below, so that it can be read after the holders have been
  // destroyed. One set is made by the holder and one is handed over as a pointer; each is deleted
  // once, and the empty holder adds nothing, which gives 2.
  int destroyed = 0;
  {
    const SDKChoicePtrC big = SDKChoicePtrC::Make<BigSetC>(&destroyed);
    EXPECT_FALSE(big.IsInline());
    const SDKChoicePtrC adopted(new BigSetC(&destroyed));
    const SDKChoicePtrC none;
    EXPECT_FALSE(none);
  }
  EXPECT_EQ(destroyed, 2);
}

}  // namespace
