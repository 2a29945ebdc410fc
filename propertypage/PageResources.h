#pragma once
// The property page's resources: the "Maintenance" page and the texts of its boxes, registered
// under the library's module when the library is loaded.

#include <string>

#include "platform/ui/UiTypes.h"

namespace cpl {

inline constexpr int kMaintenancePage = 109;

// Controls of the page.
enum : int {
  kResetRollerButton = 1000,
  kResetPadButton = 1002,
  kTotalField = 1004,
  kRollerField = 1005,
  kPadField = 1006,
};

// Strings.
enum : unsigned {
  kErrorCaption = 101,       // caption of error boxes
  kCannotReset = 102,
  kCannotChange = 103,
  kConfirmReset = 104,
  kConfirmCaption = 105,
};

// The library's module, its resources registered on the first call.
platform::ui::HINSTANCE PageModule();
// A string of the module in the thread's language.
std::string PageString(unsigned id);

}  // namespace cpl
