#pragma once
// The tool's access levels. A user reaches one at the log-in and keeps it until the tool ends.

#include <cstdint>
#include <string_view>

namespace brisko {

enum UserLevel : int32_t {
  kLevelNone = 0,  // not logged in
  kLevelService = 1,
  kLevelChecker = 3,
  kLevelFactory = 4,
  kLevelAdministrator = 5,
};

// Whether `level` is one a user can log in at (1, 3, 4 or 5).
constexpr bool IsUserLevel(int32_t level) {
  return level == kLevelService || level == kLevelChecker || level == kLevelFactory || level == kLevelAdministrator;
}

// "service", "checker", "factory", "administrator"; empty for any other value.
constexpr std::string_view LevelName(int32_t level) {
  switch (level) {
    case kLevelService: return "service";
    case kLevelChecker: return "checker";
    case kLevelFactory: return "factory";
    case kLevelAdministrator: return "administrator";
    default: return {};
  }
}

}  // namespace brisko
