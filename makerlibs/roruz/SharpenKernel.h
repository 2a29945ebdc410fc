#pragma once
// The edge emphasis of one line (see Edge.h for the rule): the plain form, which is the reference,
// and the vector kernel the library runs, equal to it byte for byte at every width.

#include <cstdint>

namespace roruz {

// rows: the line above, the line, the line below (width x spp samples each); out may not alias them.
void SharpenLinePlain(const uint8_t* const* rows, uint8_t* out, uint32_t width, uint32_t spp, int32_t strength);
void SharpenLine(const uint8_t* const* rows, uint8_t* out, uint32_t width, uint32_t spp, int32_t strength);

}  // namespace roruz
