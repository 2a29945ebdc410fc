#include "svctool/loc/LocFormat.h"

#include <cstring>

std::vector<std::string> FormatConversions(std::string_view text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '%') {
      ++i;
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '%') {
      i += 2;
      continue;
    }
    const size_t start = i++;
    // Everything up to and including the conversion letter: argument index, flags, width,
    // precision and length modifiers are all part of what must match.
    while (i < text.size() && std::strchr("0123456789$-+ #'.*hlLqjztI", text[i]) != nullptr) ++i;
    if (i < text.size()) ++i;
    out.emplace_back(text.substr(start, i - start));
  }
  return out;
}

bool SameFormatConversions(std::string_view source, std::string_view translation) {
  return FormatConversions(source) == FormatConversions(translation);
}
