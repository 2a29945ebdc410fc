#pragma once
// The file behind the last "library missing" (ERR_LIBRARY_MISSING) or "export missing"
// (ERR_EXPORT_MISSING) of this process, so that the code's text names it: the runtime's text alone
// ("Cannot found library.") does not say which file, nor why. Safe from any thread.

#include <cstdint>
#include <string>
#include <string_view>

// Keeps `what` (a path, and why it failed) for the code; other codes are ignored.
void SDKNoteMissingFile(int32_t code, std::string_view what);
// What was kept for the code; empty when nothing was.
std::string SDKMissingFile(int32_t code);
