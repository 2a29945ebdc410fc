/*
 * Passes each trace line to the installed sink, or to stderr when there is none and the
 * environment asks for it, with one mutex around both paths.
 */
#include "platform/ui/UiTrace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform::ui {

namespace {

std::mutex g_traceLock;
TraceSink g_sink;

bool TraceToStderr() {
  const char* v = std::getenv("M470_UI_TRACE");
  return v && *v && std::strcmp(v, "0") != 0;
}

}  // namespace

void SetTraceSink(TraceSink sink) {
  std::lock_guard g(g_traceLock);
  g_sink = std::move(sink);
}

void Trace(std::string_view line) {
  // Held while the sink runs, so a sink that calls Trace or SetTraceSink would lock this
  // non-recursive mutex twice.
  std::lock_guard g(g_traceLock);
  if (g_sink) {
    g_sink(line);
  } else if (TraceToStderr()) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  }
}

std::string OneLine(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (ch) {
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\\': out += "\\\\"; break;
      default:
        // Tested as unsigned, so UTF-8 bytes from 0x80 up pass unchanged, while 0x1B becomes \x1B.
        if (c < 0x20 || c == 0x7F) {
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += ch;
        }
    }
  }
  return out;
}

}  // namespace platform::ui
