#pragma once
// Page images from page data: the bytes copied into a new image of the given form.

#include <cstdint>
#include <memory>

class CImageInfo;

// sync: bytes per line of one plane; order 1: the planes of a line one after another, 0: samples
// interleaved. A missing height or sync (0) is derived from the size for order 1; -4433 when it
// cannot be, -4500 when the image cannot be made. Without data the image is returned empty. Lines
// of another pitch than the image's are copied one by one, each cut to the shorter pitch, and
// never more than `size` bytes are read.
std::unique_ptr<CImageInfo> CreateImageInfo(const void* buffer, uint32_t size, int32_t width, int32_t sync,
                                            int32_t height, int32_t bps, int32_t spp, int32_t order);
