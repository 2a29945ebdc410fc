#pragma once
// The order of samples in the raw stream (RawLines.h): a one-sided line mirrored, a two-sided one
// the mirrored front and the back sample by sample. Each vector form gives its plain form's
// bytes; the plain forms are their reference.

#include <cstdint>

namespace m470sim::scan {

// out[i] = in[n - 1 - i].
void MirrorSamples(const uint8_t* in, uint32_t n, uint8_t* out);
void MirrorSamplesPlain(const uint8_t* in, uint32_t n, uint8_t* out);

// out[2 i] = front[n - 1 - i], out[2 i + 1] = back[i], for i below n.
void MirrorFrontBesideBack(const uint8_t* front, const uint8_t* back, uint32_t n, uint8_t* out);
void MirrorFrontBesideBackPlain(const uint8_t* front, const uint8_t* back, uint32_t n, uint8_t* out);

}  // namespace m470sim::scan
