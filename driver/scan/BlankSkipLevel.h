#pragma once
// The level below which the blank test counts a dot as ink, in the tones of the page the device
// delivered. The test's level holds for the page at the device's middle tone; the device's tone
// curve for the window's brightness and contrast moves the paper and the print alike, so the level
// moves with them.

#include <cstdint>

#include "driver/commands/ScanSetupState.h"

// `level` (in the middle tone) as it reads on an 8-bit page of `samples` samples made with `tone`:
// exactly `level` at brightness 128 and middle contrast, at least 1 (a page of ink is never blank)
// and at most 255.
int32_t BlankLevelUnderTone(int32_t level, const WindowToneC& tone, int32_t samples);
