#pragma once
// The path of a help file for a UI language: "<program files>/Tarvo Electronics/Help/<llll>/
// <base>.HLP" for the full language id, its primary language and English (9), the first that
// exists; else "<base>.HLP". The base name loses its last extension first.

#include <cstddef>
#include <cstdint>

// 1, or 0 for a null base name; the path is cut to the output's size.
int32_t FindLocalizedHelpFile(const char* baseName, int32_t languageId, char* output, size_t outputSize);
