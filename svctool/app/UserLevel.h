#pragma once
// The level the user logged in at, for what checks the command table after the log-in (the
// dialogs' entry functions and their handlers): 0 until a log-in reached a level.

#include <cstdint>

namespace brisko {

int32_t CurrentUserLevel();
void SetCurrentUserLevel(int32_t level);

}  // namespace brisko
