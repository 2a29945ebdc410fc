#pragma once
// The pieces of a band's mask (1: dark, after opening), taken one at a time: the 4-connected
// piece through a pixel is marked 2 and given as its row runs. The run form is what the library
// runs; the pixel form, one pixel after another from a stack, is the reference the tests hold it to.

#include <cstdint>
#include <vector>

namespace kestrum {

struct MaskSpan {
  int32_t y, x0, x1;  // [x0, x1) of line y
};

struct PieceExtent {
  int32_t x0, y0, x1, y1;  // box, exclusive ends
  int64_t pixels;
};

// `start` must hold 1. `spans` is cleared and receives the piece; `stack` is working memory.
PieceExtent TakePiece(uint8_t* mask, int32_t w, int32_t h, int32_t start, std::vector<MaskSpan>& spans,
                      std::vector<int32_t>& stack);
// The same a pixel at a time, each pixel its own span.
PieceExtent TakePiecePlain(uint8_t* mask, int32_t w, int32_t h, int32_t start, std::vector<MaskSpan>& spans,
                           std::vector<int32_t>& stack);

}  // namespace kestrum
