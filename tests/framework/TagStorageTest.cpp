// Per-element values: element addressing, value counts, saved-value stacks, the scan copy, and
// the element accessor.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>
#include <utility>
#include <vector>

#include "tests/framework/TagTestDriver.h"

namespace {

using namespace tagtest;

class TagStorage : public testing::Test {
 protected:
  TagTestDriverC m_Driver;
};

TEST_F(TagStorage, WindowValuesAddressTheirOwnElements) {
  TestLongTagC tag(&m_Driver, "Brightness", 105, LongChoices::Any(0), {"Window"});
  m_Driver.InitTags();
  EXPECT_EQ(tag.GetElementCount(), 3);
  const SDKDimensionEntryC& d = tag.GetDimensionEntry(0);
  EXPECT_EQ(d.m_First, -1);
  EXPECT_EQ(d.m_Span, 3);
  EXPECT_EQ(d.m_ChoiceCount, 3);
  for (const int32_t w : {-1, 0, 1}) {
    m_Driver.m_Window.SetLong(0, w);
    EXPECT_EQ(tag.GetElementIndex(), w + 1);
    tag.SetLong(0, 10 * w);
  }
  for (const int32_t w : {-1, 0, 1}) EXPECT_EQ(tag.At(w).GetLongAt(), 10 * w);
}

TEST(TagElementIndex, FirstDimensionVariesFastest) {
  TagTestDriverC driver;
  driver.m_Window.m_Choices = LongChoices::Range(-2, 2, 1, 0);
  driver.m_SubWindow.m_Choices = LongChoices::Range(0, 3, 1, 0);
  TestRatTagC area(&driver, "XPositionInch", 0, {"Window", "SubWindow"});
  driver.InitTags();
  EXPECT_EQ(area.GetElementCount(), 20);
  driver.m_Window.SetLong(0, 1);
  driver.m_SubWindow.SetLong(0, 2);
  EXPECT_EQ(area.GetElementIndex(), 13);
  EXPECT_EQ(area.GetSubWindowTag(), &driver.m_SubWindow);  // bound by the Window dimension
}

TEST_F(TagStorage, SetValueCountKeepsTheLeadingValues) {
  TestLongTagC tag(&m_Driver, "Table", 107, LongChoices::Any(7));
  m_Driver.InitTags();
  tag.SetValueCount(3);
  EXPECT_EQ(tag.GetValueCount(), 3);
  EXPECT_EQ(tag.GetLong(0), 7);
  EXPECT_EQ(tag.GetLong(2), 0);
  tag.SetValueCount(1);
  EXPECT_EQ(tag.GetValueCount(), 1);
  EXPECT_EQ(tag.GetLong(0), 7);
  EXPECT_EQ(m470test::ThrownCode([&] { tag.SetValueCount(-1); }), ERR_BAD_ARGUMENT);
}

// What is worked out from the tags (the image type, the choices the rules build) is kept while
// nothing changes: setting a count a table already has changes nothing, any other count does.
TEST_F(TagStorage, OnlyANewValueCountCountsAsAChange) {
  struct Case {
    int32_t from;
    int32_t to;
    bool changes;
  };
  const Case kCases[] = {{1, 1, false}, {3, 3, false}, {0, 0, false}, {1, 3, true}, {3, 1, true}, {2, 0, true}};
  TestLongTagC tag(&m_Driver, "Table", 107, LongChoices::Any(7));
  m_Driver.InitTags();
  for (const Case& c : kCases) {
    tag.SetValueCount(c.from);
    if (c.from > 0) tag.SetLong(0, 9);
    const uint64_t before = m_Driver.ValueGeneration();
    tag.SetValueCount(c.to);
    EXPECT_EQ(m_Driver.ValueGeneration() != before, c.changes) << c.from << " -> " << c.to;
    EXPECT_EQ(tag.GetValueCount(), c.to);
    if (c.to > 0 && c.from > 0) EXPECT_EQ(tag.GetLong(0), 9) << c.from << " -> " << c.to;
  }
}

TEST_F(TagStorage, SavedValuesComeBackInStackOrder) {
  TestLongTagC tag(&m_Driver, "Mode", 101, LongChoices::Any(1));
  m_Driver.InitTags();
  tag.SaveValue();
  tag.SetLong(0, 5);
  tag.SaveValue();
  tag.SetLong(0, 6);
  EXPECT_EQ(tag.GetSavedCount(), 2);
  tag.RestoreValue();
  EXPECT_EQ(tag.GetLong(0), 5);
  tag.RestoreValue();
  EXPECT_EQ(tag.GetLong(0), 1);
  EXPECT_EQ(m470test::ThrownCode([&] { tag.RestoreValue(); }), ERR_BAD_ARGUMENT);
  EXPECT_EQ(tag.GetLong(0), 1);

  tag.SaveValue();
  tag.SetLong(0, 8);
  tag.FlushValue();
  EXPECT_EQ(tag.GetLong(0), 8);
  EXPECT_EQ(m470test::ThrownCode([&] { tag.FlushValue(); }), ERR_BAD_ARGUMENT);
}

TEST_F(TagStorage, SavedSetsHoldEveryElementAndText) {
  TestAsciiTagC tag(&m_Driver, "Note", 104, {"Window"});
  m_Driver.InitTags();
  m_Driver.m_Window.SetLong(0, -1);
  tag.SetAscii("back");
  tag.SaveValue();
  tag.SetAscii("changed");
  m_Driver.m_Window.SetLong(0, 1);
  tag.SetAscii("front");
  tag.RestoreValue();
  EXPECT_STREQ(tag.GetAscii(), "");
  m_Driver.m_Window.SetLong(0, -1);
  EXPECT_STREQ(tag.GetAscii(), "back");
}

// What is worked out from the tags is kept while no value changes: a value stored again over
// itself counts no change, one written differently does (2/4 is saved as written, not as 1/2).
TEST_F(TagStorage, OnlyAStoredValueThatDiffersCountsAChange) {
  TestLongTagC mode(&m_Driver, "Mode", 101, LongChoices::Any(1), {"Window"});
  TestRatTagC ratio(&m_Driver, "Ratio", 102);
  TestAsciiTagC note(&m_Driver, "Note", 104);
  m_Driver.InitTags();
  mode.SetLong(0, 5);
  ratio.SetRat(0, SDKRatC::Raw(1, 2));
  note.SetAscii("text");
  struct Step {
    const char* what;
    std::function<void()> store;
    bool changes;
  };
  const Step steps[] = {
      {.what = "the same long", .store = [&] { mode.SetLong(0, 5); }, .changes = false},
      {.what = "another long", .store = [&] { mode.SetLong(0, 6); }, .changes = true},
      {.what = "the same long at another window",
       .store =
           [&] {
             m_Driver.m_Window.SetLong(0, 1);
             mode.SetLong(0, 6);
             m_Driver.m_Window.SetLong(0, 0);
           },
       .changes = true},
      {.what = "the same rational", .store = [&] { ratio.SetRat(0, SDKRatC::Raw(1, 2)); }, .changes = false},
      {.what = "an equal rational written otherwise",
       .store = [&] { ratio.SetRat(0, SDKRatC::Raw(2, 4)); },
       .changes = true},
      {.what = "the same text", .store = [&] { note.SetAscii("text"); }, .changes = false},
      {.what = "another text", .store = [&] { note.SetAscii("Text"); }, .changes = true},
      {.what = "no text", .store = [&] { note.SetAscii(nullptr); }, .changes = true},
      {.what = "no text again", .store = [&] { note.SetAscii(nullptr); }, .changes = false},
      {.what = "an empty text after none", .store = [&] { note.SetAscii(""); }, .changes = true},
  };
  for (const Step& step : steps) {
    const uint64_t before = m_Driver.ValueGeneration();
    step.store();
    EXPECT_EQ(m_Driver.ValueGeneration() != before, step.changes) << step.what;
  }
  EXPECT_EQ(mode.GetLong(0), 6);
  EXPECT_EQ(ratio.StoredValue(0).m_Den, 4);
  EXPECT_STREQ(note.GetAscii(), "");
}

// The scan thread reads the copy made at the scan's start; the application keeps its live values.
TEST_F(TagStorage, TheScanThreadReadsTheScanCopy) {
  TestLongTagC tag(&m_Driver, "Brightness", 105, LongChoices::Range(0, 255, 1, 128), {"Window"});
  m_Driver.InitTags();
  m_Driver.m_Window.SetLong(0, 1);
  tag.SetLong(0, 10);
  m_Driver.MakeScanCopyAll();
  m_Driver.SetScanning(true);

  std::promise<void> started, changed, scanned;
  std::promise<std::pair<int32_t, int32_t>> reads;
  std::thread scan([&] {
    started.get_future().wait();
    const int32_t before = tag.GetValidLong(0, true);
    changed.get_future().wait();
    const int32_t after = tag.GetLong(0);
    tag.SetLong(0, 99);  // a page-time change stays in the copy
    reads.set_value({before, after});
    scanned.get_future().wait();
  });
  m_Driver.SetScanThreadId(scan.get_id());
  started.set_value();
  tag.SetLong(0, 20);
  changed.set_value();
  const auto [before, after] = reads.get_future().get();
  EXPECT_EQ(before, 10);
  EXPECT_EQ(after, 10);
  EXPECT_EQ(tag.GetLong(0), 20);
  scanned.set_value();
  scan.join();

  m_Driver.SetScanning(false);
  m_Driver.FreeScanCopyAll();
  EXPECT_FALSE(tag.HasScanCopy());
  EXPECT_EQ(tag.GetLong(0), 20);
}

TEST_F(TagStorage, AtReadsOneWindowAndPutsWindowBack) {
  TestLongTagC tag(&m_Driver, "Brightness", 105, LongChoices::Any(0), {"Window"});
  tag.m_Cached = true;
  m_Driver.InitTags();
  m_Driver.m_Window.SetLong(0, -1);
  tag.SetLong(0, 33);
  m_Driver.m_Window.SetLong(0, 1);
  m_Driver.EnableTagCaches();
  tag.DisableCache();

  SDKTagIteratorC back = tag.At(-1);
  EXPECT_EQ(back.GetLongAt(), 33);
  EXPECT_EQ(back.GetLong(0), 33);
  EXPECT_EQ(m_Driver.m_Window.GetLong(0), 1);
  EXPECT_TRUE(m_Driver.AreTagCachesOn());
  EXPECT_FALSE(tag.IsCacheEnabled());  // left as it was: the caches are kept per window

  TestLongTagC flat(&m_Driver, "Mode", 101, LongChoices::Any(4));
  flat.InitValues();
  flat.ResetAllToDefault();
  EXPECT_EQ(flat.At(-1).GetLongAt(), 4);  // nothing to pin
}

// Another thread reads window -1 through an accessor and holds it there while this thread reads:
// each sees its own window, and the shown value at Window 0 (both) is window 1's.
TEST_F(TagStorage, EachThreadReadsItsOwnWindowWhileAnotherReadsElsewhere) {
  TestLongTagC length(&m_Driver, "ImageLength", 257, LongChoices::Any(0), {"Window"});
  m_Driver.InitTags();
  const std::pair<int32_t, int32_t> values[] = {{-1, 200}, {0, 300}, {1, 100}};
  for (const auto& [w, v] : values) {
    m_Driver.m_Window.SetLong(0, w);
    length.SetLong(0, v);
  }

  struct Case {
    int32_t window;    // this thread's window
    int32_t pinned;    // the window the other thread holds meanwhile
    int32_t direct;    // what GetLong reads here
    int32_t shown;     // what an application is shown here
  };
  const Case cases[] = {{1, -1, 100, 100}, {0, -1, 300, 100}, {-1, 1, 200, 200}, {0, 1, 300, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "window " << c.window << ", other thread at " << c.pinned);
    m_Driver.m_Window.SetLong(0, c.window);
    std::promise<void> holding;
    std::promise<void> released;
    std::shared_future<void> release = released.get_future().share();
    int32_t otherSaw[3] = {};
    std::thread other([&] {
      length.At(c.pinned).Walk([&] {
        otherSaw[0] = m_Driver.m_Window.GetLong(0);
        holding.set_value();
        release.wait();
        otherSaw[1] = length.GetLong(0);
        otherSaw[2] = m_Driver.m_Window.GetLong(0);
      });
    });
    holding.get_future().wait();
    const int32_t window = m_Driver.m_Window.GetLong(0);
    const int32_t direct = length.GetLong(0);
    const int32_t shown = length.GetShownLong(0);
    // This thread reading another window moves nothing the other thread reads either.
    const int32_t otherWindow = length.At(-c.pinned).GetLongAt();
    released.set_value();
    other.join();
    EXPECT_EQ(window, c.window);
    EXPECT_EQ(direct, c.direct);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(otherWindow, c.pinned == 1 ? 200 : 100);
    EXPECT_EQ(otherSaw[0], c.pinned);
    EXPECT_EQ(otherSaw[1], c.pinned == 1 ? 100 : 200);
    EXPECT_EQ(otherSaw[2], c.pinned);
    EXPECT_EQ(m_Driver.m_Window.GetLong(0), c.window);
  }
}

// A tag over dimensions A (2 choices) and B (3 choices, with a gap): the walk visits 6 elements,
// B turning fastest, and leaves both where they were.
class TagWalk : public testing::Test {
 protected:
  void SetUp() override {
    m_A.InitValues();
    m_B.InitValues();
    m_A.SetLong(0, 1);
    m_B.SetLong(0, 7);
    m_Tag.InitValues();
  }

  TagTestDriverC m_Driver;
  TestLongTagC m_A{&m_Driver, "A", 201, LongChoices::List({0, 1}, 0)};
  TestLongTagC m_B{&m_Driver, "B", 202, LongChoices::List({5, 7, 9}, 5)};
  TestLongTagC m_Tag{&m_Driver, "Table", 203, LongChoices::Any(0), {"A", "B"}};
};

TEST_F(TagWalk, VisitsEveryCombinationLikeAnOdometer) {
  EXPECT_EQ(m_Tag.GetElementCount(), 10);  // B spans 5 .. 9
  std::vector<std::pair<int32_t, int32_t>> visited;
  m_Tag.AllElements().Walk([&] { visited.emplace_back(m_A.GetLong(0), m_B.GetLong(0)); });
  const std::vector<std::pair<int32_t, int32_t>> expected = {{0, 5}, {0, 7}, {0, 9}, {1, 5}, {1, 7}, {1, 9}};
  EXPECT_EQ(visited, expected);
  EXPECT_EQ(m_A.GetLong(0), 1);
  EXPECT_EQ(m_B.GetLong(0), 7);
}

TEST_F(TagWalk, PutsTheDimensionsBackWhenAVisitFails) {
  int visits = 0;
  EXPECT_EQ(m470test::ThrownCode([&] {
              m_Tag.AllElements().Walk([&] {
                if (++visits == 4) throw static_cast<int>(ERR_BAD_ARGUMENT);
              });
            }),
            ERR_BAD_ARGUMENT);
  EXPECT_EQ(visits, 4);
  EXPECT_EQ(m_A.GetLong(0), 1);
  EXPECT_EQ(m_B.GetLong(0), 7);
}

TEST_F(TagWalk, ForEachResetsEveryElement) {
  m_Tag.m_Choices = LongChoices::Any(42);
  m_Tag.AllElements().ForEach();
  std::vector<int32_t> values;
  m_Tag.AllElements().Walk([&] { values.push_back(m_Tag.GetLong(0)); });
  EXPECT_EQ(values, std::vector<int32_t>(6, 42));
  // A value number of its own makes an accessor for the current element only.
  int visits = 0;
  SDKTagIteratorC(&m_Tag, 0).Walk([&] { ++visits; });
  EXPECT_EQ(visits, 1);
}

}  // namespace
