/*
 * Counts in one pass, consuming a backslash together with its follower, so `A\d[\x` gives 2 and a
 * lone backslash at the end adds nothing.
 */
#include "svctool/scan/ImprintText.h"

namespace brisko {

size_t CountImprintCharacters(std::string_view text) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '[') continue;
    if (c == '\\') {
      if (i + 1 < text.size()) {
        const char next = text[++i];
        if (next == 'd' || next == 'l' || next == 'r' || next == 'u') ++count;
      }
      continue;
    }
    ++count;
  }
  return count;
}

}  // namespace brisko
