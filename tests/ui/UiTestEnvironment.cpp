// test_ui never opens a real window: headless from before the first test on, unless a test
// program of real windows asks otherwise.

#include <cstdlib>

#include "platform/ui/Backend.h"

namespace {

const bool kHeadless = [] {
  setenv("M470_UI", "headless", 1);
  platform::ui::SetHeadless();
  return true;
}();

}  // namespace
