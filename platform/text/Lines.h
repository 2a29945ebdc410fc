#pragma once
// Line-by-line reading of a text in memory, for the readers of the system's text files.

#include <string_view>

namespace platform::text {

// Takes the first line off `text` (up to its LF, or the rest) and returns it without a CR before
// the LF: text files come from Windows and from Unix alike.
inline std::string_view TakeLine(std::string_view& text) {
  const size_t end = text.find('\n');
  std::string_view line = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace platform::text
