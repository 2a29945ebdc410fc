#pragma once
// The colour-space exports of the dialog library "derizi.dll" (C calling convention), as the
// driver calls them.
//
// A colour is 0x00BBGGRR: red in the low byte, then green, then blue (the top byte is ignored).
// Hue is in whole degrees 0..359, saturation and value in 0..255 (value = the largest component,
// saturation = (largest - smallest) x 255 / largest, both rounded). A grey has hue 0 and
// saturation 0. Hues outside 0..359 are taken modulo 360; saturation and value outside 0..255 are
// held at the nearest end. Conversions round to the nearest integer, so a colour that goes to HSV
// and back differs by at most one step of the hue in each component.

#include <cstdint>

#ifndef DERIZI_EXPORT
#define DERIZI_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// Any of the three outputs may be null.
DERIZI_EXPORT void ColorRGBtoHSV(uint32_t colour, int32_t* hue, int32_t* saturation, int32_t* value);
DERIZI_EXPORT uint32_t ColorHSVtoRGB(int32_t hue, int32_t saturation, int32_t value);
