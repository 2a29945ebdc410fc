#pragma once
// The tool's one translation table and the text look-up every shown text goes through. The table
// is loaded from the first localisation file found, on the first look-up; while none is found,
// every look-up searches again and shows the source text. Look-ups are safe from any thread.

#include <cstddef>
#include <string>
#include <vector>

// The current language of every look-up (initially 1033, English).
void SetLocLanguage(unsigned languageId);
unsigned GetLocLanguage();

// The places of a localisation file in the order they are tried: "470Tool.LOC" and "Torvask.LOC"
// in the program's own folder, then "tressel/Torvask.LOC" in the Windows folder. Never a place
// relative to the current directory: whoever can write there would choose every text the tool
// shows.
std::vector<std::string> LocFileCandidates();
// Loads the first candidate that reads; false when none does (the table stays empty).
bool LoadLocFile();

// The length in bytes of the localised text of source; loads the table first when it is not.
size_t GetLocTextLength(const char* source);
// Copies the localised text (at most size - 1 bytes and a terminating zero) into buffer and
// returns it. Does not load the table.
char* GetLocText(char* buffer, size_t size, const char* source);
// Both calls in one.
std::string GetLocString(const char* source);
