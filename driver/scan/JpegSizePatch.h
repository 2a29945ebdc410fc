#pragma once
// The device writes a JPEG page's header before it knows the page's length. The first portion of
// such a page gets the window's width and height written into its frame header, so that a reader
// of the stream sees the page's real size.

#include <cstddef>
#include <cstdint>

// Writes width and height into the first start-of-frame segment of the JPEG stream in `data`.
// False, with nothing written, when the bytes hold no complete frame header before the first
// scan, when they are no JPEG stream, or when a size does not fit the header's 16 bits.
bool SetJpegImageSize(uint8_t* data, size_t size, int64_t width, int64_t height);
