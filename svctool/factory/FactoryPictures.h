#pragma once
// The factory tool's pictures in the tool's module: the red check of a step that has run (225) and
// a set and a clear picture of each key and sensor the dialog watches (226-251). The key pictures
// are drawn on the transparent colour of CTransparentStatic, so the dialog's face shows around them.

#include <cstdint>

namespace brisko {

inline constexpr uint16_t kDoneMarkBitmap = 225;

// Registers the pictures once per process.
void AddFactoryPictures();

}  // namespace brisko
