#pragma once
// How the property page finds a library of the maker's shared files: a name with a "\" as given;
// else the HKLM "SOFTWARE\Tarvo Electronics Inc.\Shared Files" value named after the file, that
// key's default value as a folder, the Program Files folder (the machine's, then the registry's
// "ProgramFilesDir") + "\Tarvo Electronics\Shared Files", the common files folder (the machine's,
// then "CommonFilesDir") + "\Tarvo Electronics". Each step runs while nothing is loaded.
//
// Only paths inside the install tree load; a path elsewhere fails as access denied. A bare name is
// never handed to a system search, so nothing from the current directory or a search path loads.

#include <string_view>

#include "platform/WinTypes.h"
#include "platform/library/Library.h"

namespace cpl {

// An empty library when nothing loaded; *lastError then has the last attempt's Windows code.
platform::library::Library LoadSharedFile(std::string_view name, platform::DWORD* lastError);

}  // namespace cpl
