#pragma once
// The plug-in's trace lines go to the system's debug output.

namespace svc {

void SvcTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace svc
