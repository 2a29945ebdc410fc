// The driver's tag registry and its scan-time switches.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "tests/framework/TagTestDriver.h"

namespace {

using namespace tagtest;

class TagRegistry : public testing::Test {
 protected:
  TagTestDriverC m_Driver;
};

TEST_F(TagRegistry, FindsTagsByNumberOnceNumbered) {
  TestLongTagC mode(&m_Driver, "Mode", 101, LongChoices::Any(3));
  TestLongTagC nameOnly(&m_Driver, "SnapCoords", 0, LongChoices::Any(1));
  EXPECT_EQ(m_Driver.FindTag(101), nullptr);  // numbers stay 0 until numbered
  m_Driver.NumberTag(2);
  EXPECT_EQ(m_Driver.FindTag(101), &mode);
  EXPECT_EQ(m_Driver.FindTag(SDK_TAG_WINDOW), nullptr);
  m_Driver.InitTags();
  EXPECT_EQ(m_Driver.GetTag(101), &mode);
  EXPECT_EQ(m_Driver.GetTag(0x12340000u | 101), &mode);  // the low 16 bits only
  EXPECT_EQ(m_Driver.GetTag(SDK_TAG_WINDOW), &m_Driver.m_Window);
  EXPECT_EQ(m470test::ThrownCode([&] { m_Driver.GetTag(0); }), ERR_TAG_NOT_FOUND);  // not the name-only tag
  EXPECT_EQ(m470test::ThrownCode([&] { m_Driver.GetTag(999); }), ERR_TAG_NOT_FOUND);
  EXPECT_EQ(m_Driver.FindTag(999), nullptr);
  EXPECT_EQ(m_Driver.GetLongValueOr(101, 0, -5), 3);
  EXPECT_EQ(m_Driver.GetLongValueOr(999, 0, -5), -5);

  m_Driver.NumberTag(2);  // numbering again changes nothing
  EXPECT_EQ(m470test::ThrownCode([&] { m_Driver.NumberTag(4); }), ERR_BAD_ARGUMENT);
  ASSERT_EQ(m_Driver.GetTagCount(), 4);
  EXPECT_EQ(m_Driver.GetTagEntry(2).m_Tag, &mode);
  EXPECT_EQ(m_Driver.GetTagEntry(2).m_Number, 101);
  EXPECT_EQ(m_Driver.GetTagEntry(3).m_Number, 0);
  EXPECT_EQ(m470test::ThrownCode([&] { m_Driver.GetTagEntry(4); }), ERR_BAD_ARGUMENT);
}

TEST_F(TagRegistry, FindsTagsByNameWithoutRegardToCase) {
  TestLongTagC snap(&m_Driver, "SnapCoords", 0, LongChoices::Any(1));
  EXPECT_EQ(m_Driver.GetTagByName("snapcoords"), &snap);
  EXPECT_EQ(m_Driver.FindTagByName("WINDOW"), &m_Driver.m_Window);
  EXPECT_EQ(m470test::ThrownCode([&] { m_Driver.GetTagByName("Snap"); }), ERR_TAG_NOT_FOUND);
  EXPECT_EQ(m_Driver.FindTagByName(nullptr), nullptr);
  EXPECT_EQ(m_Driver.GetWindowTag(), &m_Driver.m_Window);
  EXPECT_EQ(m_Driver.GetSubWindowTag(), &m_Driver.m_SubWindow);
}

// The entry found last is remembered by each driver for itself: a lookup in a driver with few
// tags after one in a driver with many stays within its own array (ASan watches).
TEST_F(TagRegistry, EachDriverRemembersItsOwnLastEntry) {
  TagTestDriverC small;
  std::vector<std::unique_ptr<TestLongTagC>> many;
  for (uint16_t n = 1; n <= 30; ++n) many.push_back(std::make_unique<TestLongTagC>(&m_Driver, "T", n));
  m_Driver.NumberTags();
  small.NumberTags();
  EXPECT_EQ(m_Driver.GetTag(30), many.back().get());
  EXPECT_EQ(small.GetTag(1709), &small.m_SubWindow);
  EXPECT_EQ(small.GetTag(SDK_TAG_WINDOW), &small.m_Window);
  EXPECT_EQ(m_Driver.GetTag(30), many.back().get());
  many.pop_back();  // the remembered entry goes away
  EXPECT_EQ(m_Driver.FindTag(30), nullptr);
  EXPECT_EQ(m_Driver.GetTag(29), many.back().get());
}

TEST_F(TagRegistry, TagsLeaveTheirDriver) {
  {
    TestLongTagC window(&m_Driver, "Window", 55);
    EXPECT_EQ(m_Driver.GetTagCount(), 3);
    EXPECT_EQ(m_Driver.GetWindowTag(), &m_Driver.m_Window);  // the first of the name
  }
  EXPECT_EQ(m_Driver.GetTagCount(), 2);
  EXPECT_EQ(m_Driver.GetWindowTag(), &m_Driver.m_Window);
}

TEST_F(TagRegistry, CachesOfEveryTagFollowTheDriver) {
  TestLongTagC mode(&m_Driver, "Mode", 101);
  m_Driver.EnableTagCaches();
  EXPECT_TRUE(m_Driver.AreTagCachesOn());
  EXPECT_TRUE(mode.IsCacheEnabled());
  EXPECT_TRUE(m_Driver.m_Window.IsCacheEnabled());
  m_Driver.DisableTagCaches();
  EXPECT_FALSE(m_Driver.AreTagCachesOn());
  EXPECT_FALSE(mode.IsCacheEnabled());
}

// The cache scope turns the caches on for the scan thread's run of reads, emptied, and off after it;
// on another thread, or inside a page that has them on already, it leaves them as they are.
TEST_F(TagRegistry, TheCacheScopeActsOnlyOnTheScanThreadWithTheCachesOff) {
  TestLongTagC mode(&m_Driver, "Mode", 101);
  {
    SDKTagCacheScopeC scope(&m_Driver);
    EXPECT_FALSE(m_Driver.AreTagCachesOn()) << "not the scan thread";
  }
  m_Driver.SetScanThreadId(std::this_thread::get_id());
  const uint64_t before = m_Driver.ValueGeneration();
  {
    SDKTagCacheScopeC scope(&m_Driver);
    EXPECT_TRUE(m_Driver.AreTagCachesOn());
    EXPECT_TRUE(mode.IsCacheEnabled());
    EXPECT_GT(m_Driver.ValueGeneration(), before) << "nothing kept from before";
  }
  EXPECT_FALSE(m_Driver.AreTagCachesOn());
  EXPECT_FALSE(mode.IsCacheEnabled());
  m_Driver.EnableTagCaches();
  {
    SDKTagCacheScopeC scope(&m_Driver);
  }
  EXPECT_TRUE(m_Driver.AreTagCachesOn()) << "a page's caches stay on";
}

TEST_F(TagRegistry, ScanThreadAndScanningFlag) {
  EXPECT_FALSE(m_Driver.IsScanThread());
  std::thread other([] {});
  m_Driver.SetScanThreadId(other.get_id());
  EXPECT_FALSE(m_Driver.IsScanThread());
  other.join();
  m_Driver.SetScanThreadId(std::this_thread::get_id());
  EXPECT_TRUE(m_Driver.IsScanThread());
  EXPECT_FALSE(m_Driver.IsScanning());
  m_Driver.SetScanning(true);
  EXPECT_TRUE(m_Driver.IsScanning());
  EXPECT_FALSE(m_Driver.SetTagBusy(true));
  EXPECT_TRUE(m_Driver.SetTagBusy(false));
}

// A tag whose scan copy cannot be made.
class NoCopyTagC : public TestLongTagC {
 public:
  using TestLongTagC::TestLongTagC;
  void MakeScanCopy() override { throw static_cast<int>(ZIZ_ERR_NOMEM); }
};

TEST_F(TagRegistry, AFailedScanCopyReleasesTheOthers) {
  NoCopyTagC last(&m_Driver, "Last", 130);
  m_Driver.InitTags();
  EXPECT_EQ(m470test::ThrownCode([&] { m_Driver.MakeScanCopyAll(); }), ZIZ_ERR_NOMEM);
  EXPECT_FALSE(m_Driver.m_Window.HasScanCopy());
  EXPECT_FALSE(m_Driver.m_SubWindow.HasScanCopy());
}

}  // namespace
