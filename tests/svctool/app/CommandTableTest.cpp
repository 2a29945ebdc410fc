// Who may run what: the one table every command asks.

#include <gtest/gtest.h>

#include <set>

#include "svctool/app/AccessLevel.h"
#include "svctool/app/CommandTable.h"

namespace {

using namespace brisko;

// Collects the ids of one window's rows that MayRun allows at a level, so that whole sets of
// buttons can be compared per level. The other tests ask MayRun directly with window and id pairs,
// listed or not, and check that the table's keys are unique. They all go through CommandRows(),
// MayRun or FindCommand, so a change to a row shows up here.
std::set<uint16_t> MainDialogCommandsFor(int32_t level) {
  std::set<uint16_t> ids;
  for (const CommandRow& row : CommandRows()) {
    // The set swallows a row listed twice, so a duplicate would pass unseen here;
    // EveryCommandIsListedOnce catches it.
    if (row.window == kMainDialog && MayRun(level, row.window, row.id)) ids.insert(row.id);
  }
  return ids;
}

TEST(CommandTable, TheMainDialogsButtonsFollowTheLevel) {
  const std::set<uint16_t> service{1029, 1028, 1289, 1292, 1025, 8, 1143, 1003, 1031, 1138};
  std::set<uint16_t> administrator = service;
  // The administrator's buttons are the service level's ten and these nine more, 19 in all.
  administrator.insert({1020, 1127, 1030, 1002, 1026, 1024, 1249, 1290, 1291});
  EXPECT_EQ(MainDialogCommandsFor(kLevelService), service);
  EXPECT_EQ(MainDialogCommandsFor(kLevelAdministrator), administrator);
  EXPECT_EQ(MainDialogCommandsFor(kLevelChecker), std::set<uint16_t>{});
  EXPECT_EQ(MainDialogCommandsFor(kLevelFactory), std::set<uint16_t>{});
  EXPECT_EQ(MainDialogCommandsFor(kLevelNone), std::set<uint16_t>{});
}

TEST(CommandTable, EachLevelGetsItsOwnDialogAndNobodyTheUnshownCommands) {
  struct Case {
    uint16_t window;
    uint16_t id;
    std::set<int32_t> levels;
  };
  const Case cases[] = {
      {kApplication, kRunMainDialog, {kLevelService, kLevelAdministrator}},
      {kApplication, kRunCheckerWizard, {kLevelChecker}},
      {kApplication, kRunFactoryTool, {kLevelFactory}},
      {kApplication, kDeviceLine, {kLevelService, kLevelChecker, kLevelFactory, kLevelAdministrator}},
      // Hidden for everyone, and bound without a control.
      {kMainDialog, 9, {}},
      {kMainDialog, 1137, {}},
      {kMainDialog, 1250, {}},
      {kMainDialog, 2500, {}},
      {kMainDialog, 1021, {}},
      {kMainDialog, 1027, {}},
      {kMainDialog, 1185, {}},
      // Same ids in another window are other commands.
      {kCountersDialog, 10, {kLevelService, kLevelAdministrator}},
      {kCountersDialog, 1165, {kLevelService, kLevelAdministrator}},
      {kMainDialog, 10, {}},
      {kMainDialog, 1165, {}},
      // Not in the table at all.
      {kMainDialog, 4242, {}},
      {777, 1138, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.window << "/" << c.id);
    // Values that are no level, such as -1, 2 or 32, are in no case's set, so MayRun must refuse
    // them for every pair.
    for (int32_t level : {-1, 0, 1, 2, 3, 4, 5, 6, 31, 32}) {
      EXPECT_EQ(MayRun(level, c.window, c.id), c.levels.count(level) == 1) << "level " << level;
    }
  }
}

TEST(CommandTable, EveryCommandIsListedOnce) {
  std::set<std::pair<uint16_t, uint16_t>> seen;
  for (const CommandRow& row : CommandRows()) {
    EXPECT_TRUE(seen.insert({row.window, row.id}).second) << row.window << "/" << row.id;
    // Compares addresses, not contents: the lookup must give the row inside the table itself, not
    // a copy or another row with the same key.
    EXPECT_EQ(FindCommand(row.window, row.id), &row);
  }
}

}  // namespace
