#pragma once
// The hole finder of Kestrum.h: dark areas joined run by run, judged, confirmed and filled.

#include <cstdint>

#include "makerlibs/Kestrum/Kestrum.h"

namespace kestrum {

// A checked image (see CheckImage).
struct View {
  uint8_t* pixels = nullptr;
  int32_t width = 0, height = 0;
  int64_t pitch = 0;
  int32_t bits = 0;   // 1, 8 or 24
  int32_t order = 0;  // 24-bit: 0 interleaved, 1 planes
  int32_t resolution = 0;
};

struct Confirmation {
  const View* same = nullptr;   // 1-bit, this side: set bits where the backing shows
  const View* other = nullptr;  // the other side, mirrored left to right
};

// Throws KestrumError for an image the library cannot take.
View CheckImage(const KestrumImage* image);

// Finds and fills the holes; the number filled.
int32_t DeleteHoles(const View& image, int32_t level, bool extended, const Confirmation& confirm);

}  // namespace kestrum
