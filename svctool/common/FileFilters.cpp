/*
 * Cuts a filter text at its bars and joins the parts in twos.
 */
#include "svctool/common/FileFilters.h"

namespace brisko {

std::vector<platform::ui::FileFilter> BarredFileFilters(const std::string& list) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t bar; (bar = list.find('|', from)) != std::string::npos; from = bar + 1) {
    parts.push_back(list.substr(from, bar - from));
  }
  std::vector<platform::ui::FileFilter> filters;
  // "A|*.a||" gives the parts "A", "*.a" and an empty one, hence one pair; text after the last bar
  // is never a part.
  for (size_t i = 0; i + 1 < parts.size() && !parts[i].empty(); i += 2) filters.push_back({parts[i], parts[i + 1]});
  return filters;
}

}  // namespace brisko
