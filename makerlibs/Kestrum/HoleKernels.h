#pragma once
// The hole finder's row kernels, each with its plain form (a pixel at a time), the reference the
// tests hold it to: the dark pixels of a line, the ends of runs of ones in a mask, and the pieces of
// a band's mask (1: dark, after opening) taken one at a time, the 4-connected piece through a pixel
// marked 2 and given as its row runs.

#include <cstdint>
#include <vector>

namespace kestrum {

// dark[x] = 1 where line[x] < level, else 0, for x in [0, w): 16 pixels a step, or with
// the plain form one at a time.
void DarkOfGray(const uint8_t* line, int32_t w, int32_t level, uint8_t* dark);
void DarkOfGrayPlain(const uint8_t* line, int32_t w, int32_t level, uint8_t* dark);

// dark[x] = 1 where r + 2 g + b < 4 level, for colour pixels side by side (planeBytes 0) or as
// three planes planeBytes apart: 16 pixels a step, or with the plain form one at a time.
void DarkOfColour(const uint8_t* line, int32_t w, int64_t planeBytes, int32_t level, uint8_t* dark);
void DarkOfColourPlain(const uint8_t* line, int32_t w, int64_t planeBytes, int32_t level, uint8_t* dark);

// dark[x] = bit x of the line (the first pixel in the top bit): a byte of pixels a step, or with the
// plain form a pixel at a time.
void DarkOfBits(const uint8_t* line, int32_t w, uint8_t* dark);
void DarkOfBitsPlain(const uint8_t* line, int32_t w, uint8_t* dark);

// The runs of bytes other than 0 in a line of w bytes, as their edges in order: each run's first
// index, then one past its last (w for a run that reaches the end). Room for w + 1 edges; returns
// their count. 64 bytes a step, or with the plain form one at a time.
int32_t RunEdges(const uint8_t* line, int32_t w, int32_t* edges);
int32_t RunEdgesPlain(const uint8_t* line, int32_t w, int32_t* edges);

// RunEdges of the line DarkOfColour makes, without making it: the dark pixels of 64 colour pixels
// taken as bits at once, or with the plain form a pixel at a time.
int32_t ColourRunEdges(const uint8_t* line, int32_t w, int64_t planeBytes, int32_t level, int32_t* edges);
int32_t ColourRunEdgesPlain(const uint8_t* line, int32_t w, int64_t planeBytes, int32_t level, int32_t* edges);

// The first index of [from, to) whose byte is not 1, or `to`.
int32_t OnesEnd(const uint8_t* line, int32_t from, int32_t to);

// Wearing a mask of 0 and 1 away by k: out[x] = 1 for each x with in[x - k .. x + k] all 1 (out
// is otherwise left as it is), along the line a run at a time, or with the plain form a pixel at a
// time.
void WearAcross(const uint8_t* in, int32_t w, int32_t k, uint8_t* out);
void WearAcrossPlain(const uint8_t* in, int32_t w, int32_t k, uint8_t* out);
// Down the columns, a line at a time: runs[x] counts the 1s ending at this line in column x (held at
// span = 2k + 1); out[x] = 1 where it reaches span (out: the line k above, or null while no count
// can reach span). 16 columns a step, or with the plain form one at a time.
void WearDown(const uint8_t* in, int32_t w, int32_t span, uint16_t* runs, uint8_t* out);
void WearDownPlain(const uint8_t* in, int32_t w, int32_t span, uint16_t* runs, uint8_t* out);

// depth[x] = the first line, counted from the top (or from the bottom), whose byte x is 1; -1 where
// none is. Eight columns a step, ending when every column has its depth, or with the plain form a
// pixel at a time.
void ColumnDepths(const uint8_t* mask, int32_t w, int32_t h, bool fromBottom, int32_t* depth);
void ColumnDepthsPlain(const uint8_t* mask, int32_t w, int32_t h, bool fromBottom, int32_t* depth);

struct MaskSpan {
  int32_t y, x0, x1;  // [x0, x1) of line y
};

struct PieceExtent {
  int32_t x0, y0, x1, y1;  // box, exclusive ends
  int64_t pixels;
};

// `start` must hold 1. `spans` is cleared and receives the piece; `stack` is working memory. The
// plain form gives each pixel as a span of its own.
PieceExtent TakePiece(uint8_t* mask, int32_t w, int32_t h, int32_t start, std::vector<MaskSpan>& spans,
                      std::vector<int32_t>& stack);
PieceExtent TakePiecePlain(uint8_t* mask, int32_t w, int32_t h, int32_t start, std::vector<MaskSpan>& spans,
                           std::vector<int32_t>& stack);

}  // namespace kestrum
