// The device names the tool offers the connection, by level.

#include <gtest/gtest.h>

#include "svctool/app/AccessLevel.h"
#include "svctool/app/BriskoToolApp.h"

namespace {

using namespace brisko;

// Compares whole vectors, so the order counts as well as the names: three levels get the same
// three names, and the administrator gets those three first and one more after them.
TEST(DeviceNames, OnlyTheAdministratorAddsTheTX6620C) {
  const std::vector<std::string> everyone{"STI\\TARVO TX-470 USB", "STI\\TARVO M-470 USB", "STI\\TARVO TX-2280C USB"};
  std::vector<std::string> administrator = everyone;
  administrator.push_back("STI\\TARVO TX-6620C USB");
  for (const int32_t level : {kLevelService, kLevelChecker, kLevelFactory}) {
    EXPECT_EQ(DeviceNamesFor(level), everyone) << level;
  }
  EXPECT_EQ(DeviceNamesFor(kLevelAdministrator), administrator);
}

}  // namespace
