#pragma once
// Debug dumps of raw data, "<stem><n><extension>" in the private temporary directory with the first
// n of 0 to 99 that no file has yet (the last one is reused when all are taken). The file is created
// for this user only and never through a link; a dump that cannot be written is skipped.

#include <cstdint>

bool WriteNumberedDump(const char* stem, const char* extension, const uint8_t* bytes, uint32_t length);
