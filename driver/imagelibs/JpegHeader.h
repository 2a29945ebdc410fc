#pragma once
// The built-in JPEG header: a complete baseline header (8-bit, one component) with no scan data.
// It stands for a page the device sent no stream for, and is what the blank-page encoder is fed:
// a codec that meets it makes a white page of the size its SOF0 names.

#include <array>
#include <cstdint>

inline constexpr uint32_t kBuiltInJpegHeaderBytes = 285;
extern const std::array<uint8_t, kBuiltInJpegHeaderBytes> kBuiltInJpegHeader;
