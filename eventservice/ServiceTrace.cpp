/*
 * Formats a trace line into a fixed buffer, cutting it at 511 characters, for the debug output.
 */
#include "eventservice/ServiceTrace.h"

#include <cstdarg>
#include <cstdio>

#include "platform/debug/DebugOutput.h"

namespace svc {

void SvcTrace(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  platform::OutputDebugLine(line);
}

}  // namespace svc
