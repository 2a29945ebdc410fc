// The messengers and log-ons these tests start run with windows turned off, where their warnings
// answer with their defaults, unless a test asks otherwise (a window test under Xvfb, a test of
// what they do where no window can be shown).

#include <cstdlib>

namespace {

const bool kWindowsOff = [] {
  setenv("M470_UI", "headless", 1);
  return true;
}();

}  // namespace
