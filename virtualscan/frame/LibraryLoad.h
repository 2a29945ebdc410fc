#pragma once
// What the library does when it is loaded into a process.

// A user who set "WriteLog" in the module's key gets the trace log "<module title>.log" opened, the
// loading thread named "APPLI" in it and the log headed with its name and the library's address.
// Never fails: the library is always loaded.
void OpenTraceLogAtLoad(const void* moduleBase);
