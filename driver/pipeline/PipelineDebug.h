#pragma once
// Debug dumps and histogram files of the pipeline. Every file goes to the private temporary
// folder (platform::folders::TempDir, mode 0700) and is opened without following links; a name
// from the settings is taken only as a plain file name (no separators, not "." or "..").

#include <cstdint>
#include <string>
#include <vector>

class CHistogram;
struct TIP;

// Whether a name from the settings may name a file of the temporary folder.
bool IsPlainFileName(const std::string& name);
// The path of a file of the temporary folder.
std::string TempFilePath(const std::string& name);
// Writes bytes to a file of the temporary folder, replacing it; false when it cannot be written.
bool WriteTempFile(const std::string& name, const void* data, size_t size);
// "GammaData.txt" ("%d\n" per entry) and "GammaData.dat" (the bytes).
void WriteGammaDump(const std::vector<uint8_t>& table);
// One "%d\n" per element.
void WriteElementDump(const char* name, const uint16_t* elements, size_t count);
