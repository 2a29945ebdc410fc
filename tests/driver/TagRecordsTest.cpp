// The small records the tags and dialogs keep in the driver: the tab names of the settings sheet
// and the driver's list of tag pointers.
#include <gtest/gtest.h>

#include <string>

#include "driver/core/BrskDriverC.h"
#include "driver/tags/TabNames.h"
#include "host/isis/runtime/Dv1.h"
#include "tests/support/TestSysroot.h"

namespace {

TEST(TagRecords, TwentyTabNamesAreKeptAndTheTwentyFirstIsRefused) {
  DriverMembersC m;
  EXPECT_EQ(m.m_TabNameCount, 0);
  for (int32_t k = 0; k < 20; ++k) EXPECT_EQ(AddTabName(m, ("Tab" + std::to_string(k)).c_str()), k);
  EXPECT_EQ(AddTabName(m, "One too many"), -1);
  EXPECT_EQ(m.m_TabNameCount, 20);
  EXPECT_EQ(JoinTabNames(m).substr(0, 14), "Tab0|Tab1|Tab2");
  ClearTabNames(m);
  EXPECT_EQ(JoinTabNames(m), "");
  // A name longer than its slot is cut, never written past it.
  EXPECT_EQ(AddTabName(m, std::string(300, 'x').c_str()), 0);
  EXPECT_EQ(JoinTabNames(m), std::string(99, 'x'));
  EXPECT_EQ(m.m_TabNames[1][0], '\0');
}

TEST(TagRecords, AFreshDriverHasAnEmptyTagListAndLeavesItsTagsAliveWhenTheListGoes) {
  Dv1HostReset();
  m470test::TestSysroot root;
  BrskDriverC driver;
  EXPECT_EQ(driver.TagList().Count(), 0);
  driver.TagList().Add(driver.Tags().Find("Gamma"));
  driver.TagList().Clear();
  EXPECT_NE(driver.Tags().Find("gamma"), nullptr);
  EXPECT_EQ(driver.Tags().Find("gamma"), driver.Tags().Find("GAMMA"));
  EXPECT_EQ(driver.Tags().Find("NoSuchTag"), nullptr);
  Dv1HostReset();
}

}  // namespace
