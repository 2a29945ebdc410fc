#pragma once
// The program file of the running process.

#include <string>

// The full path of the program file; empty when the system does not tell it. No length limit.
std::string GetModuleFilePath();
