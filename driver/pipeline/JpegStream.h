#pragma once
// Small helpers over a JPEG page stream as the device sends it. Every search stays inside the given
// length; a marker's segment length counts itself (big-endian), SOI, EOI and RSTn stand alone.

#include <cstdint>

// Bytes from SOI to EOI inclusive; -1 when either is missing. A length under 2, or a block that
// starts 0xFF 0xFF, returns the length given. A length of 0 finds no stream.
int32_t GetJpegStreamLength(const uint8_t* buffer, uint32_t length);

// Writes the page size into the stream's SOF0 (height, then width, each only when positive): 1 when
// written, 1 without a change for a block that starts 0xFF 0xFF, 0 when there is no SOF0 before the
// scan data or the length is under 2.
int32_t SetJpegImageSize(uint8_t* buffer, uint32_t length, int32_t width, int32_t height);
