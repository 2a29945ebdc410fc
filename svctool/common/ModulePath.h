#pragma once
// The program file of the running process.

#include <filesystem>
#include <string>
#include <string_view>

// The full path of the program file; empty when the system does not tell it. No length limit.
std::string GetModuleFilePath();

// A file beside the program named as the program with `extension` (".KEY", ".INI"): a final ".EXE"
// in any case is replaced, else the extension is appended. The path keeps its case.
std::filesystem::path BesideProgram(const std::filesystem::path& program, std::string_view extension);
