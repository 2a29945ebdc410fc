// The blank test's ink level under the window's tone: unchanged at the middle tone, and elsewhere
// the tone the device's curve gives the raw sample that the middle tone makes the level.
#include <gtest/gtest.h>

#include "driver/commands/SetWindow.h"
#include "driver/scan/BlankSkipLevel.h"

namespace {

// Checks how the blank test's ink level of 128 follows brightness, contrast and composition, first
// against fixed results and then as a rule over the brightness range. The table gives one tone and
// its expected level per row; the second test sweeps brightness at three contrasts for one and
// three samples. Both call the same pure-looking conversion with literal tones, so no device or
// page is needed.
struct LevelCase {
  const char* what;
  WindowToneC tone;
  // Samples per pixel: 1 for gray, halftone and line art, 3 for colour.
  int32_t samples;
  int32_t expected;
};

// Brightness 230 lifts the level to 231 in gray but leaves it at 128 in line art, where only
// contrast moves it.
TEST(BlankSkipLevel, TheLevelMovesWithTheDevicesToneCurve) {
  const LevelCase cases[] = {
      {"gray, middle", {.Brightness = 128, .Contrast = 128, .Composition = kCompositionGrey}, 1, 128},
      {"colour, middle", {.Brightness = 128, .Contrast = 128, .Composition = kCompositionColour}, 3, 128},
      {"halftone, middle", {.Brightness = 128, .Contrast = 128, .Composition = kCompositionHalftone}, 1, 128},
      {"line art, middle", {.Brightness = 128, .Contrast = 128, .Composition = kCompositionLineArt}, 1, 128},
      {"zeros count as the middle", {.Composition = kCompositionGrey}, 1, 128},
      {"gray, bright", {.Brightness = 230, .Contrast = 128, .Composition = kCompositionGrey}, 1, 231},
      {"colour, bright", {.Brightness = 200, .Contrast = 128, .Composition = kCompositionColour}, 3, 201},
      {"colour, dark", {.Brightness = 50, .Contrast = 128, .Composition = kCompositionColour}, 3, 49},
      {"colour, bright and flat", {.Brightness = 230, .Contrast = 1, .Composition = kCompositionColour}, 3, 251},
      {"gray, flat", {.Brightness = 128, .Contrast = 1, .Composition = kCompositionGrey}, 1, 141},
      {"gray, dark and steep: still ink", {.Brightness = 1, .Contrast = 255, .Composition = kCompositionGrey}, 1, 1},
      {"line art: brightness is its threshold",
       {.Brightness = 230, .Contrast = 128, .Composition = kCompositionLineArt}, 1, 128},
      {"line art, steep", {.Brightness = 128, .Contrast = 255, .Composition = kCompositionLineArt}, 1, 206},
  };
  for (const LevelCase& c : cases) {
    EXPECT_EQ(BlankLevelUnderTone(128, c.tone, c.samples), c.expected) << c.what;
  }
}

TEST(BlankSkipLevel, BrighterNeverLowersTheLevel) {
  for (const int32_t samples : {1, 3}) {
    for (const int32_t contrast : {1, 128, 255}) {
      // Below the lowest level allowed, so the first brightness has nothing to fail against.
      int32_t last = 0;
      // Starts at 1 because 0 counts as the middle tone and would break the rising order.
      for (int32_t b = 1; b <= 255; ++b) {
        const int32_t level =
            BlankLevelUnderTone(128, {.Brightness = b, .Contrast = contrast, .Composition = kCompositionGrey}, samples);
        // Equal neighbours are allowed, as the level stops at its limits.
        EXPECT_GE(level, last) << samples << " samples, contrast " << contrast << ", brightness " << b;
        // At level 0 no sample could lie below it, and nothing would count as ink.
        EXPECT_GE(level, 1);
        EXPECT_LE(level, 255);
        last = level;
      }
    }
  }
}

}  // namespace
