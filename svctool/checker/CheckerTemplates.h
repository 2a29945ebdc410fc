#pragma once
// The dialog templates of the checker wizard's pages: every page has the left column of the five
// checks with their marks, the status line, the results box, Skip and Retry All; the motor and
// CMOS pages add Retry, and each page its own controls.

#include <string>
#include <vector>

#include "platform/ui/Dialog.h"

namespace brisko {

struct CheckPageLayout {
  int templateId;
  const char* caption;
  bool retry;
  // The left column's marks carry the sensor page's ids.
  bool sensorMarks;
};

// Adds the page's template (its common controls and `own`) to the tool's module.
void AddCheckPageTemplate(const CheckPageLayout& layout, std::vector<platform::ui::DialogItem> own = {});

}  // namespace brisko
