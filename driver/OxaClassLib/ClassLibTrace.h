#pragma once
// The class library's view of the driver's trace log and of the debugger output.
//
// The driver core owns the trace log; while its "WriteLog" setting is on it installs its line
// writer here, and the class library writes through it (nothing is written while none is set).
// Debugger output (the "retry ..." lines of the memory retry rule) goes to a second sink that is
// empty by default.

#include <cstdint>

#include "framework/SDKErrors.h"

namespace OxaClassLib {

// Receives one line of text (no line break of its own). Must not throw.
using TraceWriter = void (*)(const char* line);

// Installs the trace log writer (null: the log is off). Safe to call from any thread.
void SetTraceWriter(TraceWriter writer);
TraceWriter GetTraceWriter();
bool IsTraceOn();

void WriteTrace(const char* line);
// printf-style; lines are cut at 1023 characters.
void WriteTraceF(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Debugger output: the text as given (it carries its own "\r\n").
void SetDebugOutput(TraceWriter sink);
void DebugOutput(const char* text);

// The box of an unsupported pixel format: "No Code Here %s : %d" with the source file and the
// number of the case. Headless, it answers at once and never blocks a worker thread.
void NoCodeHere(const char* sourceFile, int caseNumber);

// Writes "<file>(<line>) : <name>" to the trace log, then throws the code (as int32_t).
[[noreturn]] void ThrowCode(int32_t code, const char* name, const char* file, int line);

}  // namespace OxaClassLib

// Throws an error code after the trace line that names the source position and the code.
#define OXA_THROW(code) ::OxaClassLib::ThrowCode((code), #code, __FILE__, __LINE__)
