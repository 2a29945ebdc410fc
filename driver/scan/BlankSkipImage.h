#pragma once
// The image the blank test counts on a sheet read whole: the page's ink brought to 100 dpi 8-bit
// (black is zero, as many dots as the sheet has ink), the dark backing around the sheet and a
// border inside the sheet's edge left out, so that only what lies on the paper can count as ink.
// The working memory is kept from sheet to sheet.

#include <cstdint>
#include <functional>
#include <vector>

class CLargeBuffer;

// How the kept lines of a side are laid out.
struct KeptPageLayoutC {
  int32_t width = 0;       // pixels
  int64_t lineBytes = 0;   // bytes per kept line
  int32_t bitsPerSample = 0;
  int32_t samplesPerPixel = 0;
  bool planes = false;       // colour lines as three planes
  bool whiteIsZero = false;  // photometric 0
  int32_t xResolution = 0, yResolution = 0;
  // A page pixel darker than this (1..255) is ink; the device's tone curve moves it.
  int32_t inkLevel = 128;
};

struct BlankImageWorkC {
  static constexpr int32_t kResolution = 100;
  int32_t width = 0, height = 0;
  std::vector<uint8_t> gray;  // width x height: the mean levels, then the image the test counts
  std::vector<uint8_t> ink;   // width x height: each pixel's share of ink, 255 all ink
  std::vector<uint8_t> before;
  std::vector<uint8_t> band;
  std::vector<uint32_t> sums, inks;
  std::vector<uint32_t> columnSums, columnInks;  // per source column
  std::vector<int32_t> columnOf, columnPixels;
  std::vector<uint64_t> reciprocals;  // per 100-dpi column, for the pixel counts of the row made
  std::vector<int32_t> first, last;
  std::vector<const uint8_t*> rowLines;  // the source lines of one 100-dpi row
};

enum class BlankImageResult {
  Made,
  Unreadable,  // the kept lines are not a page this test reads
  NoPaper,     // no sheet shows on the backing: none, or one about as dark as the backing
};

// Fills work.gray from the kept lines (read from the start; the buffer is left rewound). `edge` is
// the border left out inside the sheet, in 100-dpi pixels. `beforeMask`, when given, works on the
// 100-dpi mean levels while the backing still lies around the sheet (punched holes are found by
// it); what it changes holds no ink.
// Throws what the buffer's read throws.
BlankImageResult MakeBlankTestImage(CLargeBuffer& kept, const KeptPageLayoutC& layout, int32_t edge,
                                    BlankImageWorkC& work,
                                    const std::function<void(BlankImageWorkC&)>& beforeMask = nullptr);

// The first step alone: work.gray and work.ink from the kept lines, whole rows at a time, or with
// `plain` a pixel at a time (the reference the tests hold the first against). Unreadable as above.
BlankImageResult ReduceForBlankTest(CLargeBuffer& kept, const KeptPageLayoutC& layout, BlankImageWorkC& work,
                                    bool plain);
// The second step alone, on what the first made: the backing and the border whitened and the ink
// made dots, over the sheet's runs, or with `plain` a pixel at a time (the reference).
BlankImageResult MaskForBlankTest(int32_t edge, BlankImageWorkC& work, bool plain);
