#pragma once
// The system's debug output (OutputDebugString): what the platform's own stand-ins have to report
// with no caller to answer, such as a registry store they refuse to rewrite. A process hands the
// lines to its trace by installing a sink (the driver does while its trace log is on); without a
// sink they go to stderr while the environment variable M470_DEBUG_OUTPUT is set (and not "0").

namespace platform {

// Receives one line (no line break of its own). Must not throw.
using DebugSink = void (*)(const char* line);

// Installs the sink (null: the default). Safe to call from any thread.
void SetDebugSink(DebugSink sink);
DebugSink GetDebugSink();

void OutputDebugLine(const char* line);

}  // namespace platform
