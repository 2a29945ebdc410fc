#pragma once
// The driver module's name: its file name without folder and extension ("libM470.so" gives
// "M470", the name the module had as "M470.dll"). It names the driver's setscan.ini section, its
// preset folder, its profile name and its localisation file.

#include <cstddef>
#include <string>
#include <string_view>

// Writes the name of the module that holds this code into buffer (at most size - 1 characters and
// a terminator; 260 is always enough). Throws ZIZ_ERR_SOFTWARE when the module's file cannot be
// named, ERR_BAD_ARGUMENT for a null buffer or size 0.
void SDKGetModuleName(char* buffer, std::size_t size);
std::string SDKGetModuleName();

// The module name a file path gives: the part after the last '/', '\\' or ':', without a leading
// "lib", ending at its first '.'.
std::string SDKModuleNameFromPath(std::string_view path);
