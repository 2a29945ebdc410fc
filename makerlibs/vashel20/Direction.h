#pragma once
// The text-direction library "vashel20.dll": OcrRecognizeDirection on a 1-bit page gives the
// clockwise turn (0, 90, 180, 270 degrees) that makes its text upright.
//
// A set bit is ink. Ink joined to the page's edge is not text: the backing around a sheet that
// was not cut to its paper, the sheet's dark edge, a border; it is left out first.
//
// Method: the remaining ink's row and column profiles show the text lines as runs separated by
// empty gaps: the axis with more such runs is the one across the lines. Runs much thicker or
// thinner than the median run are not text lines (pictures, rules, marks) and are left out.
// Left-to-right text is set flush at its start and ragged at its end, so of the two ends of the
// lines the one that more neighbouring lines share is where the lines begin (once the slant their
// ends share is taken out, so a sheet lying a few degrees turned keeps its flush edge; a page of
// columns, blocks and tables has its starts on several edges, each shared by its neighbours). When
// neither end is clearly shared more, the end whose positions scatter less from one straight edge
// (the median absolute deviation) is the start: the left for an upright page, the right for one
// upside down, the top for a page turned a quarter clockwise (it takes 270 to right it), the bottom
// for one turned the other way.
// Justified text, fewer than three lines or no clear alignment are not recognised.
//
// Results: 0 recognised (the direction written), 1 not recognised (direction 0), 2 a record that
// cannot be used, 3 no memory for the page. Memory: a copy of the page's bits, two profiles and
// the line list, kept by the thread between pages.

#include <cstdint>

#define VASHEL_EXPORT extern "C" __attribute__((visibility("default")))

struct VashelImage {
  uint8_t* buffer;
  int32_t sync, width, height, resolution;
};

enum VashelResult : int32_t {
  kVashelRecognised = 0,
  kVashelNotRecognised = 1,
  kVashelBadRecord = 2,
  kVashelNoMemory = 3,
};

using VashelRecognizeFn = int32_t(VashelImage* image, int32_t* direction);

VASHEL_EXPORT int32_t OcrRecognizeDirection(VashelImage* image, int32_t* direction);
