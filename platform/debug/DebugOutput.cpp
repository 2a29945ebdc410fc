/*
 * Passes each line to the sink in one atomic pointer, or to stderr on request.
 */
#include "platform/debug/DebugOutput.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {
std::atomic<DebugSink> g_sink{nullptr};
}  // namespace

void SetDebugSink(DebugSink sink) { g_sink.store(sink); }

DebugSink GetDebugSink() { return g_sink.load(); }

void OutputDebugLine(const char* line) {
  // Loaded once, so a sink cleared meanwhile by another thread cannot leave a null call.
  if (const DebugSink sink = g_sink.load()) {
    sink(line);
    return;
  }
  const char* v = std::getenv("M470_DEBUG_OUTPUT");
  if (v && *v && std::strcmp(v, "0") != 0) std::fprintf(stderr, "%s\n", line);
}

}  // namespace platform
