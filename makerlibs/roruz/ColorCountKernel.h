#pragma once
// The colour counter's work on a line (see ColorCounter.h for the rules): which pixels are colour,
// and whether the line holds a run of colour pixels that counts. The plain forms are the reference;
// the kernels are equal to them for every line (vector kernels where one chroma holds for every
// luma). The counter runs the one-pass form, MarkAndJudgeColourLine.

#include <array>
#include <cstdint>

namespace roruz {

// colour[x] = 1 where pixel x of the w RGB pixels side by side is colour, else 0.
void MarkColourPixelsPlain(const uint8_t* rgb, uint8_t* colour, uint32_t w, const std::array<uint8_t, 256>& grayChroma);
void MarkColourPixels(const uint8_t* rgb, uint8_t* colour, uint32_t w, const std::array<uint8_t, 256>& grayChroma);

// The line to judge and the lines below it, as colour marks of w pixels.
struct ColourLines {
  const uint8_t* line;
  const uint8_t* const* below;  // below[0] the next line
  uint32_t belowCount;          // at most fringe
  uint32_t w;
};

// Whether the line holds `run` (at least 1) counting colour pixels in a row. above[x]: the colour
// pixels right above the line in column x, at most fringe (1 to 65535); brought past the line.
bool JudgeColourLinePlain(const ColourLines& lines, uint16_t* above, uint32_t fringe, uint32_t run);
bool JudgeColourLine(const ColourLines& lines, uint16_t* above, uint32_t fringe, uint32_t run);

// One pass over a new line that also judges the line `fringe` lines above it. Instead of reading
// the lines below the judged one, each column keeps sinceGray: the colour pixels in a row up to the
// newest line, at most fringe (fringe before the first line); there is gray below the judged line
// when sinceGray < belowCount. Counts are bytes (fringe up to 255, vector kernel) or 16 bits.
template <class Count>
struct ColourStep {
  const uint8_t* rgb;    // the new line's pixels, or null when no line comes
  uint8_t* mark;         // its colour marks
  const uint8_t* line;   // the marks of the line to judge, or null when none is due
  Count* above;          // as for JudgeColourLine
  Count* sinceGray;
  uint32_t belowCount;   // lines below the judged line up to the newest, at most fringe
  uint32_t w;
};

// Whether the judged line holds `run` (at least 1) counting colour pixels in a row; false when no
// line is judged.
bool MarkAndJudgeColourLine(const ColourStep<uint8_t>& step, const std::array<uint8_t, 256>& grayChroma,
                            uint32_t fringe, uint32_t run);
bool MarkAndJudgeColourLine(const ColourStep<uint16_t>& step, const std::array<uint8_t, 256>& grayChroma,
                            uint32_t fringe, uint32_t run);

}  // namespace roruz
