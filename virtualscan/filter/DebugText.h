#pragma once
// Debug value files of the filters ("ShadingBlackData.log", "GammaData", ...) in the private
// temporary directory: an optional first line, the number of values, then one value a line, each
// line ended by CR LF. A file that cannot be written is skipped; links are not followed.

#include <cstdint>

void WriteDebugValues(const char* fileName, const char* firstLine, const uint16_t* values, uint32_t count);
void WriteDebugValues(const char* fileName, const char* firstLine, const uint8_t* values, uint32_t count);
