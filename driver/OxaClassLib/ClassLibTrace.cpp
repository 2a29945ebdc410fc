/*
 * Keeps two process-wide function pointers, one for the trace log and one for debugger output, and
 * passes text to whichever is set. Each writing function loads its pointer once and tests and
 * calls that copy, so clearing it on another thread cannot turn the call into a null call.
 */
#include "driver/OxaClassLib/ClassLibTrace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "platform/ui/MessageBox.h"

namespace OxaClassLib {

namespace {
std::atomic<TraceWriter> g_trace{nullptr};
std::atomic<TraceWriter> g_debug{nullptr};
}  // namespace

void SetTraceWriter(TraceWriter writer) { g_trace.store(writer); }
TraceWriter GetTraceWriter() { return g_trace.load(); }
bool IsTraceOn() { return g_trace.load() != nullptr; }

void WriteTrace(const char* line) {
  if (TraceWriter writer = g_trace.load()) writer(line ? line : "");
}

void WriteTraceF(const char* format, ...) {
  TraceWriter writer = g_trace.load();
  // Leaves before any formatting, so a switched-off log costs little more than the load.
  if (!writer) return;
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  writer(line);
}

void SetDebugOutput(TraceWriter sink) { g_debug.store(sink); }

void DebugOutput(const char* text) {
  if (TraceWriter sink = g_debug.load()) sink(text ? text : "");
}

void NoCodeHere(const char* sourceFile, int caseNumber) {
  char text[1024];
  std::snprintf(text, sizeof text, "No Code Here %s : %d", sourceFile, caseNumber);
  platform::ui::MessageBoxA(nullptr, text, nullptr, platform::ui::MB_OK);
}

void ThrowCode(int32_t code, const char* name, const char* file, int line) {
  // Has to come first, as the throw below does not return.
  WriteTraceF("%s(%d) : %s", file, line, name);
  IsisThrow(code);
}

}  // namespace OxaClassLib
