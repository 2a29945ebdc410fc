#pragma once
// One output line of the 3 x 3 median or average (see RorUzFilters.h): the plain forms, which are
// the reference, and the kernels the band filters run, equal to them byte for byte at every width.

#include <cstdint>

namespace roruz {

// a, b, c: the source lines above, at and below the output line, each `count` pixels of `spp`
// samples side by side (1 to 3); every sample from the 3 x 3 samples of its own channel, the
// columns outside the line repeating the edge column. out may not alias the sources.
void MedianLinePlain(const uint8_t* a, const uint8_t* b, const uint8_t* c, uint8_t* out, uint32_t count, uint32_t spp);
void MedianLine(const uint8_t* a, const uint8_t* b, const uint8_t* c, uint8_t* out, uint32_t count, uint32_t spp);
void AverageLinePlain(const uint8_t* a, const uint8_t* b, const uint8_t* c, uint8_t* out, uint32_t count, uint32_t spp);
void AverageLine(const uint8_t* a, const uint8_t* b, const uint8_t* c, uint8_t* out, uint32_t count, uint32_t spp);

}  // namespace roruz
