#pragma once
// Texts from an application (the ScannerID it sets) become parts of lock names, registry keys and
// file names only through this: path separators, characters that files and keys cannot hold, and
// control characters become '_', and a name of only dots is refused.

#include <string>
#include <string_view>

// The name made safe; "_" for a name that is empty or only dots.
std::string SafeProfileName(std::string_view name);
