// The stages of the page order that come with the binarisation, geometry, output and blank-page
// work. Until then each has no work and returns its input; the hooks are a model's to replace.

#include "driver/OxaClassLib/CImageInfo.h"
#include "driver/core/OxaDriverC.h"

using ImagePtr = OxaDriverC::ImagePtr;

// Binarisation, dot erase and the blank test: BinarizeStages.cpp, BlankAndJoin.cpp.

// Page geometry, output and holes: GeometryStages.cpp, HoleStages.cpp.

// Skew, size and direction: driver/pipeline/SkewCorrection.cpp.
