// Validated reads and writes of tags: ranges, lists, disabled values, the window rule, the
// scan-thread cache, defaults.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/framework/TagTestDriver.h"
#include "tests/framework/ValuesRatParts.h"

namespace {

using namespace tagtest;

class TagValidation : public testing::Test {
 protected:
  TagTestDriverC m_Driver;
};

struct SnapCase {
  int32_t step;
  int32_t stored;
  int32_t valid;
};

class TagRangeSnap : public testing::TestWithParam<SnapCase> {};

TEST_P(TagRangeSnap, ReadsTheNearestStep) {
  const SnapCase& c = GetParam();
  TagTestDriverC driver;
  TestLongTagC tag(&driver, "Threshold", 100, LongChoices::Range(100, 600, c.step, 100));
  driver.InitTags();
  tag.SetLong(0, c.stored);
  EXPECT_EQ(tag.GetValidLong(0, false), c.valid);
  EXPECT_EQ(tag.GetLong(0), c.stored);  // validation does not write
}

INSTANTIATE_TEST_SUITE_P(Ranges, TagRangeSnap,
                         testing::Values(SnapCase{50, 322, 300}, SnapCase{50, 325, 350}, SnapCase{50, 90, 100},
                                         SnapCase{50, 700, 600}, SnapCase{50, 600, 600}, SnapCase{1, 322, 322},
                                         SnapCase{0, 322, 322}));

TEST_F(TagValidation, AValueNotListedReadsAsTheDefault) {
  TestLongTagC tag(&m_Driver, "Mode", 101, LongChoices::List({1, 2, 4}, 2));
  m_Driver.InitTags();
  tag.SetLong(0, 3);
  EXPECT_EQ(tag.GetValidLong(0, false), 2);
  tag.SetLong(0, 4);
  EXPECT_EQ(tag.GetValidLong(0, false), 4);
}

TEST_F(TagValidation, ARangeTurnedIntoAListComparesWholeValues) {
  TestLongTagC tag(&m_Driver, "Threshold", 100, LongChoices::Range(1, 5, 1, 3));
  m_Driver.InitTags();
  tag.AddExcludedChoice(4);
  tag.SetLong(0, 4);
  EXPECT_EQ(tag.GetValidLong(0, false), 3);
  tag.SetLong(0, 5);
  EXPECT_EQ(tag.GetValidLong(0, false), 5);
}

TEST_F(TagValidation, RationalRangeSnapsToHalves) {
  TestRatTagC tag(&m_Driver, "Gamma", 102);
  tag.m_Choices.range = true;
  tag.m_Choices.values = {SDKRatC(1), SDKRatC(10), SDKRatC(1, 2)};
  tag.m_Choices.def = SDKRatC(1);
  m_Driver.InitTags();
  tag.SetRat(0, SDKRatC(13, 4));
  EXPECT_EQ(tag.GetValidRat(0, false), SDKRatC(7, 2));
  tag.SetRat(0, SDKRatC(1, 2));
  EXPECT_EQ(tag.GetValidRat(0, false), SDKRatC(1));
  tag.SetRat(0, SDKRatC(11));
  EXPECT_EQ(tag.GetValidRat(0, false), SDKRatC(10));
}

TEST_F(TagValidation, RationalListFallsBackToItsDefault) {
  TestRatTagC tag(&m_Driver, "XResolution", 282);
  tag.m_Choices.list = true;
  tag.m_Choices.values = {SDKRatC(200), SDKRatC(300)};
  tag.m_Choices.def = SDKRatC(300);
  m_Driver.InitTags();
  tag.SetRat(0, SDKRatC::Raw(400, 2));
  EXPECT_EQ(tag.GetValidRat(0, false), SDKRatC(200));
  tag.SetRat(0, SDKRatC(250));
  EXPECT_EQ(tag.GetValidRat(0, false), SDKRatC(300));
}

TEST_F(TagValidation, TextListFallsBackToItsDefault) {
  TestAsciiTagC tag(&m_Driver, "PageSize", 1294);
  tag.m_List = {{"A4"}, {"Letter"}};
  tag.m_Default = "Letter";
  m_Driver.InitTags();
  EXPECT_STREQ(tag.GetAscii(), "Letter");
  tag.SetValidAscii("A4");
  EXPECT_STREQ(tag.GetValidAscii(false), "A4");
  tag.SetAscii("Legal");
  EXPECT_STREQ(tag.GetValidAscii(false), "Letter");
}

TEST_F(TagValidation, UnavailableTagsReadTheirDisabledValueUnlessTheTagsAreBusy) {
  TestLongTagC number(&m_Driver, "Contrast", 103, LongChoices::Any(4));
  TestRatTagC rational(&m_Driver, "Gamma", 102);
  TestAsciiTagC text(&m_Driver, "Note", 104);
  m_Driver.InitTags();
  number.SetLong(0, 4);
  rational.SetRat(0, SDKRatC(3, 2));
  text.SetAscii("On");
  number.m_Available = rational.m_Available = text.m_Available = false;

  EXPECT_EQ(number.GetValidLong(0, false), 0);
  ExpectParts(rational.GetValidRat(0, false), {0, 1});
  EXPECT_STREQ(text.GetValidAscii(false), "Off");
  number.SetValidLong(0, 9);
  rational.SetValidRat(0, SDKRatC(9));
  text.SetValidAscii("Auto");
  EXPECT_EQ(number.GetLong(0), 4);
  EXPECT_EQ(rational.GetRat(0), SDKRatC(3, 2));
  EXPECT_STREQ(text.GetAscii(), "On");

  m_Driver.SetTagBusy(true);
  EXPECT_EQ(number.GetValidLong(0, false), 4);
  number.SetValidLong(0, 9);
  rational.SetValidRat(0, SDKRatC(9));
  text.SetValidAscii("Auto");
  EXPECT_EQ(number.GetLong(0), 9);
  EXPECT_EQ(rational.GetRat(0), SDKRatC(9));
  EXPECT_STREQ(text.GetAscii(), "Auto");
}

// Values of a per-window tag by window, read without the window rule.
int32_t AtWindow(SDKTagBaseC& tag, int32_t window) { return tag.At(window).GetLongAt(); }

TEST_F(TagValidation, WithWindowZeroAPerWindowTagWritesFrontAndBack) {
  TestLongTagC tag(&m_Driver, "Brightness", 105, LongChoices::Range(0, 255, 1, 128), {"Window"});
  m_Driver.InitTags();
  ASSERT_TRUE(tag.HasWindowDimension());
  ASSERT_TRUE(tag.ReadsWindowOne());

  tag.SetValidLong(0, 50);
  EXPECT_EQ(m_Driver.m_Window.GetLong(0), 0);
  EXPECT_EQ(AtWindow(tag, 1), 50);
  EXPECT_EQ(AtWindow(tag, -1), 50);
  EXPECT_EQ(AtWindow(tag, 0), 128);

  m_Driver.m_Window.SetLong(0, 1);
  EXPECT_FALSE(tag.ReadsWindowOne());
  tag.SetValidLong(0, 70);
  m_Driver.m_Window.SetLong(0, 0);
  EXPECT_EQ(tag.GetValidLong(0, false), 70);  // window 1's value
  EXPECT_EQ(AtWindow(tag, -1), 50);
  EXPECT_EQ(m_Driver.m_Window.GetLong(0), 0);
}

TEST_F(TagValidation, AFailingWriteLeavesWindowWhereItWas) {
  TestRatTagC tag(&m_Driver, "XPositionInch", 0, {"Window"});
  m_Driver.InitTags();
  tag.m_FailAtWindow = -1;
  EXPECT_EQ(m470test::ThrownCode([&] { tag.SetValidRat(0, SDKRatC(2)); }), ERR_BAD_ARGUMENT);
  EXPECT_EQ(m_Driver.m_Window.GetLong(0), 0);
  EXPECT_EQ(tag.At(1).GetRatAt(), SDKRatC(2));  // the front write happened
  EXPECT_EQ(tag.At(-1).GetRatAt(), SDKRatC(0));

  tag.m_FailAtWindow = 1;
  EXPECT_EQ(m470test::ThrownCode([&] { tag.SetValidRat(0, SDKRatC(3)); }), ERR_BAD_ARGUMENT);
  EXPECT_EQ(m_Driver.m_Window.GetLong(0), 0);
  EXPECT_EQ(tag.At(-1).GetRatAt(), SDKRatC(0));  // no back write after a failed front write
}

TEST_F(TagValidation, TagsWithoutWindowDimensionAreLockedWhileAWindowIsSelected) {
  TestLongTagC global(&m_Driver, "Mode", 101, LongChoices::List({1, 2}, 1));
  TestLongTagC perWindow(&m_Driver, "Brightness", 105, LongChoices::Any(0), {"Window"});
  m_Driver.InitTags();
  EXPECT_FALSE(global.IsLockedForWindow());
  m_Driver.m_Window.SetLong(0, -1);
  EXPECT_TRUE(global.IsLockedForWindow());
  EXPECT_FALSE(perWindow.IsLockedForWindow());
  EXPECT_FALSE(perWindow.ReadsWindowOne());
}

TEST_F(TagValidation, NothingIsLockedForAWindowBeforeTheWindowTagHasValues) {
  // The device-selection dialog asks this before a device is connected, when only its own tags
  // have values.
  TestLongTagC global(&m_Driver, "Mode", 101, LongChoices::List({1, 2}, 1));
  EXPECT_FALSE(global.IsLockedForWindow());
}

TEST_F(TagValidation, TheScanThreadKeepsACachedValueUntilAnyTagChanges) {
  TestLongTagC cached(&m_Driver, "Mode", 101, LongChoices::List({1, 2, 4}, 2));
  TestLongTagC plain(&m_Driver, "Depth", 106, LongChoices::Any(8));
  cached.m_Cached = true;
  m_Driver.InitTags();
  m_Driver.SetScanThreadId(std::this_thread::get_id());
  m_Driver.EnableTagCaches();

  EXPECT_EQ(cached.GetValidLong(0, false), 2);
  const int32_t computed = cached.m_ChoiceReads;
  EXPECT_EQ(cached.GetValidLong(0, false), 2);
  EXPECT_EQ(cached.m_ChoiceReads, computed);  // kept, not computed again
  // Any tag set (this one or another) ends what was kept.
  cached.SetLong(0, 4);
  EXPECT_EQ(cached.GetValidLong(0, false), 4);
  EXPECT_EQ(cached.GetValidLong(0, true), 4);
  plain.SetLong(0, 1);
  EXPECT_EQ(plain.GetValidLong(0, false), 1);
  EXPECT_GT(cached.m_ChoiceReads, computed);

  m_Driver.DisableTagCaches();
  EXPECT_EQ(cached.GetValidLong(0, false), 4);
  cached.SetLong(0, 1);
  m_Driver.EnableTagCaches();
  EXPECT_EQ(cached.GetValidLong(0, false), 1);
}

// Moving Window stores no value: what the scan thread worked out at each window is kept while the
// window moves away and back; a write still ends it.
TEST_F(TagValidation, TheScanThreadKeepsWhatItComputedAtEachWindowWhileTheWindowMoves) {
  TestLongTagC perWindow(&m_Driver, "Brightness", 105, LongChoices::List({10, 20, 30}, 10), {"Window"});
  TestLongTagC global(&m_Driver, "Mode", 101, LongChoices::List({1, 2, 4}, 2));
  perWindow.m_Cached = true;
  global.m_Cached = true;
  m_Driver.InitTags();
  SDKTagBaseC& window = m_Driver.m_Window;
  window.SetLong(0, 1);
  perWindow.SetLong(0, 20);
  window.SetLong(0, -1);
  perWindow.SetLong(0, 30);
  m_Driver.SetScanThreadId(std::this_thread::get_id());
  m_Driver.EnableTagCaches();

  const auto readAt = [&](int32_t w) {
    window.SetLong(0, w);
    return perWindow.GetValidLong(0, false);
  };
  EXPECT_EQ(readAt(1), 20);
  EXPECT_EQ(readAt(-1), 30);
  EXPECT_EQ(global.GetValidLong(0, false), 2);
  const int32_t perWindowReads = perWindow.m_ChoiceReads;
  const int32_t globalReads = global.m_ChoiceReads;
  for (int32_t round = 0; round < 2; ++round) {
    EXPECT_EQ(readAt(1), 20);
    EXPECT_EQ(readAt(-1), 30);
    EXPECT_EQ(global.GetValidLong(0, false), 2);
  }
  EXPECT_EQ(perWindow.m_ChoiceReads, perWindowReads);  // kept at both windows
  EXPECT_EQ(global.m_ChoiceReads, globalReads);

  // A write at one window ends what was kept at every window.
  window.SetLong(0, -1);
  perWindow.SetLong(0, 10);
  EXPECT_EQ(readAt(1), 20);
  EXPECT_EQ(readAt(-1), 10);
  EXPECT_GT(perWindow.m_ChoiceReads, perWindowReads);
  global.SetLong(0, 4);
  EXPECT_EQ(global.GetValidLong(0, false), 4);
  // Window 0 reads window 1's value, moving Window there and back.
  EXPECT_EQ(readAt(0), 20);
  EXPECT_EQ(readAt(-1), 10);
  EXPECT_EQ(window.GetLong(0), -1);
}

// A value kept for the scan thread takes the room of its element at its window, made when first
// kept: a scan that reads a tag at one window makes no room for the elements and windows it never
// reads.
TEST_F(TagValidation, TheScanThreadMakesRoomOnlyForTheValuesItKeeps) {
  TestLongTagC perWindow(&m_Driver, "Brightness", 105, LongChoices::List({10, 20, 30}, 10), {"Window"});
  perWindow.m_Cached = true;
  m_Driver.InitTags();
  SDKTagBaseC& window = m_Driver.m_Window;
  window.SetLong(0, 1);
  m_Driver.SetScanThreadId(std::this_thread::get_id());
  m_Driver.EnableTagCaches();

  const uint64_t before = SDKTagBaseC::ScanValuesMade();
  EXPECT_EQ(perWindow.GetValidLong(0, false), 10);
  EXPECT_EQ(SDKTagBaseC::ScanValuesMade() - before, 1u);
  const int32_t reads = perWindow.m_ChoiceReads;
  EXPECT_EQ(perWindow.GetValidLong(0, false), 10);
  EXPECT_EQ(perWindow.m_ChoiceReads, reads);  // kept, in the room made
  EXPECT_EQ(SDKTagBaseC::ScanValuesMade() - before, 1u);
  window.SetLong(0, -1);
  EXPECT_EQ(perWindow.GetValidLong(0, false), 10);
  EXPECT_EQ(SDKTagBaseC::ScanValuesMade() - before, 2u);
}

// A tag whose one choice is another tag's value plus an offset, as the depth tags offer what the
// other depth allows.
class FollowingTagC : public TestLongTagC {
 public:
  FollowingTagC(SDKDriverBaseC* driver, const char* name, uint16_t number, int32_t offset)
      : TestLongTagC(driver, name, number), m_Offset(offset) {}
  SDKChoicePtrC GetChoices() const override {
    // The list refers to its values: they live in the tag.
    m_Value[0] = (m_Other ? m_Other->GetValidLong(0, false) : 0) + m_Offset;
    return SDKChoicePtrC::Make<SDKChoiceListLongC>(1, m_Value, static_cast<int32_t>(m_Value[0]), nullptr);
  }
  SDKTagBaseC* m_Other = nullptr;
  int32_t m_Offset;
  mutable SDKLongC m_Value[1] = {0};
};

// Two tags that read each other: each read alone meets the other half computed (whose stored
// value stands in), so a value computed inside the other's computation is not the one read on
// its own. The kept values agree with fresh reads in either order.
TEST_F(TagValidation, TagsThatReadEachOtherKeepWhatAFreshReadGives) {
  FollowingTagC a(&m_Driver, "Mode", 101, 10);
  FollowingTagC b(&m_Driver, "Depth", 106, 100);
  a.m_Cached = true;
  b.m_Cached = true;
  m_Driver.InitTags();
  a.SetLong(0, 1);
  b.SetLong(0, 1);
  // Only the scan thread's reads stop the circle (with the stored value of the tag under way).
  a.m_Other = &b;
  b.m_Other = &a;
  m_Driver.SetScanThreadId(std::this_thread::get_id());
  // Fresh: a reads b, which meets a's stored 1 (101); b reads a, which meets b's stored 1 (11).
  EXPECT_EQ(a.GetValidLong(0, false), 111);
  EXPECT_EQ(b.GetValidLong(0, false), 111);
  EXPECT_EQ(a.GetValidLong(0, false), 111);
  for (const bool aFirst : {true, false}) {
    SCOPED_TRACE(aFirst ? "a first" : "b first");
    m_Driver.EnableTagCaches();
    FollowingTagC& first = aFirst ? a : b;
    FollowingTagC& second = aFirst ? b : a;
    for (int32_t round = 0; round < 2; ++round) {
      EXPECT_EQ(first.GetValidLong(0, false), 111);
      EXPECT_EQ(second.GetValidLong(0, false), 111);
    }
    m_Driver.DisableTagCaches();
  }
}

// A tag whose choices read other tags in turn.
class ReadingTagC : public TestLongTagC {
 public:
  using TestLongTagC::TestLongTagC;
  SDKChoicePtrC GetChoices() const override {
    for (SDKTagBaseC* tag : m_Reads) tag->GetValidLong(0, false);
    return TestLongTagC::GetChoices();
  }
  std::vector<SDKTagBaseC*> m_Reads;
};

// A computation that reads a tag that is not cached is not kept; one it opens after that read did
// not read that tag, and is kept.
TEST_F(TagValidation, AValueWorkedOutAfterAnUncachedReadIsKept) {
  TestLongTagC uncached(&m_Driver, "Depth", 106, LongChoices::Any(8));
  TestLongTagC inner(&m_Driver, "Mode", 101, LongChoices::List({1, 2, 4}, 2));
  ReadingTagC outer(&m_Driver, "Brightness", 105, LongChoices::List({10, 20}, 10));
  inner.m_Cached = true;
  outer.m_Cached = true;
  outer.m_Reads = {&uncached, &inner};
  m_Driver.InitTags();
  m_Driver.SetScanThreadId(std::this_thread::get_id());
  m_Driver.EnableTagCaches();

  EXPECT_EQ(outer.GetValidLong(0, false), 10);
  const int32_t outerReads = outer.m_ChoiceReads;
  const int32_t innerReads = inner.m_ChoiceReads;
  EXPECT_EQ(inner.GetValidLong(0, false), 2);
  EXPECT_EQ(inner.m_ChoiceReads, innerReads);  // kept from inside the other's computation
  EXPECT_EQ(outer.GetValidLong(0, false), 10);
  EXPECT_GT(outer.m_ChoiceReads, outerReads);  // not kept: it read the uncached tag
}

TEST_F(TagValidation, ResetAllToDefaultResetsEveryWindowAndReturnsTheBusyFlag) {
  m_Driver.m_Window.m_Choices = LongChoices::List({-1, 1}, 1);
  TestLongTagC tag(&m_Driver, "Brightness", 105, LongChoices::Range(0, 255, 1, 128), {"Window"});
  m_Driver.InitTags();
  EXPECT_EQ(tag.GetElementCount(), 3);
  tag.At(-1).GetLongAt();
  m_Driver.m_Window.SetLong(0, -1);
  tag.SetLong(0, 1);
  m_Driver.m_Window.SetLong(0, 1);
  tag.SetLong(0, 2);

  EXPECT_FALSE(tag.ResetAllToDefault());
  EXPECT_FALSE(m_Driver.IsTagBusy());
  EXPECT_EQ(m_Driver.m_Window.GetLong(0), 1);
  EXPECT_EQ(AtWindow(tag, -1), 128);
  EXPECT_EQ(AtWindow(tag, 1), 128);

  m_Driver.SetTagBusy(true);
  EXPECT_TRUE(tag.ResetAllToDefault());
  EXPECT_TRUE(m_Driver.IsTagBusy());
}

TEST_F(TagValidation, ResetToDefaultWritesTheDefaultCount) {
  TestLongTagC table(&m_Driver, "GammaTable", 107, LongChoices::Range(0, 255, 1, 9, 4));
  m_Driver.InitTags();
  EXPECT_EQ(table.GetValueCount(), 4);
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(table.GetLong(i), 9);
  table.SetAllLong(3);
  EXPECT_EQ(table.GetLong(3), 3);
}

TEST_F(TagValidation, ValueNumbersAndWindowsOutsideTheTablesAreRefused) {
  TestLongTagC tag(&m_Driver, "Brightness", 105, LongChoices::Any(5), {"Window"});
  m_Driver.InitTags();
  EXPECT_EQ(m470test::ThrownCode([&] { tag.GetLong(1); }), ERR_BAD_ARGUMENT);
  EXPECT_EQ(m470test::ThrownCode([&] { tag.SetLong(-1, 7); }), ERR_BAD_ARGUMENT);
  m_Driver.m_Window.SetLong(0, 2);
  EXPECT_EQ(m470test::ThrownCode([&] { tag.SetLong(0, 7); }), ERR_BAD_ARGUMENT);
  EXPECT_EQ(m470test::ThrownCode([&] { tag.GetValueCount(); }), ERR_BAD_ARGUMENT);
  m_Driver.m_Window.SetLong(0, -2);
  EXPECT_EQ(m470test::ThrownCode([&] { tag.GetLong(0); }), ERR_BAD_ARGUMENT);
  m_Driver.m_Window.SetLong(0, 0);
  for (const int32_t w : {-1, 0, 1}) EXPECT_EQ(AtWindow(tag, w), 5);
  EXPECT_EQ(m470test::ThrownCode([&] { tag.SetValueCount(SDKTagC<SDKLongC>::kMaxValues + 1); }), ERR_BAD_ARGUMENT);
}

TEST_F(TagValidation, ADimensionTheDriverLacksFailsInitValues) {
  TestLongTagC tag(&m_Driver, "Brightness", 105, LongChoices::Any(5), {"Zone"});
  EXPECT_EQ(m470test::ThrownCode([&] { tag.InitValues(); }), ERR_TAG_NOT_FOUND);
  EXPECT_EQ(m470test::ThrownCode([&] { tag.GetLong(0); }), ERR_BAD_ARGUMENT);  // no values to read
}

TEST_F(TagValidation, ChoiceModificationsReachTheValidation) {
  TestLongTagC tag(&m_Driver, "Mode", 101, LongChoices::List({1, 2, 4}, 2));
  m_Driver.InitTags();
  EXPECT_TRUE(tag.ModifyChoice(1, 2));  // exclude the default
  tag.SetLong(0, 2);
  EXPECT_EQ(tag.GetValidLong(0, false), 1);
  EXPECT_TRUE(tag.ModifyChoice(3, 0));
  EXPECT_EQ(tag.GetValidLong(0, false), 2);
  EXPECT_FALSE(tag.ModifyChoice(7, 0));
}

TEST_F(TagValidation, BaseTagAnswersWithPlaceholders) {
  SDKTagBaseC tag(&m_Driver);
  EXPECT_EQ(tag.GetType(), SDK_TYPE_LONG);
  EXPECT_EQ(tag.GetLong(0), 1);
  EXPECT_STREQ(tag.GetAscii(), "bad");
  EXPECT_STREQ(tag.GetDisabledAscii(), "bad; called SDKTagBaseC::GetDisabledAscii");
  ExpectParts(tag.GetRat(0), {1, 1});
  ExpectParts(tag.GetRatRaw(0), {0, 1});
  EXPECT_STREQ(tag.GetName(), "bad; from SDKTagBaseC\n");
  EXPECT_EQ(tag.GetControlTextColor(), 0xFF010101u);
  EXPECT_FALSE(tag.IsSaved());
  EXPECT_FALSE(tag.GetChoices());
  EXPECT_EQ(m470test::ThrownCode([&] { tag.GetLongDefault(0); }), ERR_BAD_ARGUMENT);

  TestRatTagC rational(&m_Driver, "Gamma", 102);
  TestAsciiTagC text(&m_Driver, "Note", 104);
  EXPECT_EQ(rational.GetType(), SDK_TYPE_RATIONAL);
  EXPECT_EQ(text.GetType(), SDK_TYPE_ASCII);
  EXPECT_EQ(rational.GetLong(0), 1);  // a rational tag has no long value of its own
}

}  // namespace

namespace {

using namespace tagtest;

// The application changes a tag's modifications while the scan thread validates against them.
TEST(TagConcurrency, ChoiceModificationsDuringAScan) {
  TagTestDriverC driver;
  TestLongTagC tag(&driver, "Mode", 101, LongChoices::List({1, 2, 4, 8, 16}, 2));
  driver.InitTags();
  tag.SetLong(0, 4);
  std::atomic<bool> done{false};
  std::thread scan([&] {
    driver.SetScanThreadId(std::this_thread::get_id());
    while (!done.load()) {
      const int32_t v = tag.GetValidLong(0, true);
      ASSERT_TRUE(v == 4 || v == 1 || v == 2) << v;
    }
  });
  for (int i = 0; i < 2000; ++i) {
    tag.AddExcludedChoice(4);
    tag.AddExcludedChoice(8 + i);
    tag.ClearExcludedChoices();
  }
  done.store(true);
  scan.join();
}

}  // namespace
