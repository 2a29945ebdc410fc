#pragma once
// Full-colour drop-out and emphasis of one custom colour, from 24-bit pixel-ordered colour to
// 8-bit gray.
//
// Gray: (299 red + 587 green + 114 blue) / 1000. A pixel has the custom colour when it has colour
// at all (largest - smallest sample at least kMinChroma, so that grays, black text and paper never
// match) and its hue differs from the custom colour's by at most the range (degrees, the shorter
// way round the circle); the hue is the HSV hue in whole degrees, as the driver's colour dialog
// computes it. Drop-out: a matching pixel becomes paper white (255). Emphasis: a matching pixel
// becomes a quarter of its gray, dark enough for any slice level the chain uses.
//
// The colour 0x00BBGGRR is read at SetFullColorDropInfo from the record's Color address; the
// handle keeps it, so the caller's value need not outlive that call.

#include <cstdint>

#include "makerlibs/roruz/RorUz.h"

namespace roruz {

inline constexpr int32_t kMinChroma = 32;

// Hue of a colour in whole degrees 0..359 (0 for a gray).
int32_t HueOf(uint8_t red, uint8_t green, uint8_t blue);

uintptr_t CreateColorDrop();
void SetColorDrop(RorUzFullColorDropRecord& record);
void DropColor(RorUzImageInfo* dst, const RorUzImageInfo* src, const RorUzFullColorDropRecord& record);
void ReleaseColorDrop(RorUzFullColorDropRecord& record);

}  // namespace roruz
