#pragma once
// Whether a line of w RGB pixels holds a run of `run` consecutive colour pixels, a pixel being
// colour when its chroma (largest sample minus smallest) is above grayChroma[its luma] (luma
// 299/587/114, rounded): the plain form, which is the reference, and the kernel the colour counter
// runs, equal to it for every line (a vector kernel where one chroma holds for every luma).

#include <array>
#include <cstdint>

namespace roruz {

bool HasColourRunPlain(const uint8_t* rgb, uint32_t w, const std::array<uint8_t, 256>& grayChroma, uint32_t run);
bool HasColourRun(const uint8_t* rgb, uint32_t w, const std::array<uint8_t, 256>& grayChroma, uint32_t run);

}  // namespace roruz
