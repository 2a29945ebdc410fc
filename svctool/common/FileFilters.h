#pragma once
// The tool's file-dialog filters are written as the class library writes them,
// "label|pattern|label|pattern||"; the file dialogs take them as pairs.

#include <string>
#include <vector>

#include "platform/ui/FileDialog.h"

namespace brisko {

// The pairs of a barred filter text; a pair without its pattern, and everything after an empty
// label, is left out.
std::vector<platform::ui::FileFilter> BarredFileFilters(const std::string& list);

}  // namespace brisko
