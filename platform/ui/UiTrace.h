#pragma once
// Every box, dialog and other user interaction of the headless UI writes one trace line, so a run
// without a screen still shows what a person would have been asked and what was answered.
// Default sink: stderr, only while the environment variable M470_UI_TRACE is set (and not "0").

#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace platform::ui {

using TraceSink = std::function<void(std::string_view line)>;

// Installs the sink for all UI trace lines (null: the default). Calls to the sink are serialised;
// a sink must not show UI itself.
void SetTraceSink(TraceSink sink);
void Trace(std::string_view line);

// The text on one line: CR, LF, tab and other control bytes written as \r, \n, \t, \xNN; backslash doubled.
std::string OneLine(std::string_view text);

// Installs a sink for the lifetime of the object, restoring the default afterwards.
class ScopedTraceSink {
 public:
  explicit ScopedTraceSink(TraceSink sink) { SetTraceSink(std::move(sink)); }
  ~ScopedTraceSink() { SetTraceSink(nullptr); }
  ScopedTraceSink(const ScopedTraceSink&) = delete;
  ScopedTraceSink& operator=(const ScopedTraceSink&) = delete;
};

}  // namespace platform::ui
