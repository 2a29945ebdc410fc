// The stages of the page order that come with the binarisation, geometry, output and blank-page
// work. Until then each has no work and returns its input; the hooks are a model's to replace.

#include "driver/OxaClassLib/CImageInfo.h"
#include "driver/core/OxaDriverC.h"

using ImagePtr = OxaDriverC::ImagePtr;

ImagePtr OxaDriverC::FltStretch(ImagePtr image, CTIP*, uint32_t, CMultiScanList*) { return image; }
ImagePtr OxaDriverC::FltBinarize(ImagePtr image, CTIP*, uint32_t, CMultiScanList*, int32_t) { return image; }
ImagePtr OxaDriverC::FltBinFilter(ImagePtr image, CTIP*, uint32_t, CMultiScanList*) { return image; }
ImagePtr OxaDriverC::FltIsolateErase(ImagePtr image, CTIP*, uint32_t, CMultiScanList*) { return image; }
ImagePtr OxaDriverC::FLTPacking(ImagePtr image, CTIP*, uint32_t, CMultiScanList*) { return image; }
ImagePtr OxaDriverC::FltBlankCheck(ImagePtr image, CTIP*, uint32_t, CMultiScanList*) { return image; }
ImagePtr OxaDriverC::FLTSkewCorrection(ImagePtr image, CTIP*, uint32_t, CMultiScanList*) { return image; }
ImagePtr OxaDriverC::FltMask(ImagePtr image, CTIP*, uint32_t, CMultiScanList*) { return image; }
ImagePtr OxaDriverC::FltRotate90(ImagePtr image, CTIP*, uint32_t, CMultiScanList*) { return image; }
ImagePtr OxaDriverC::FltMirror(ImagePtr image, CTIP*, uint32_t, CMultiScanList*) { return image; }
ImagePtr OxaDriverC::FltAddon(ImagePtr image, CTIP*, uint32_t, CMultiScanList*) { return image; }
ImagePtr OxaDriverC::FltPrePackingHook(ImagePtr image, CTIP*, CMultiScanList*) { return image; }
ImagePtr OxaDriverC::FltPostRotateHook(ImagePtr image, CTIP*, CMultiScanList*) { return image; }
ImagePtr OxaDriverC::FltDeleteHole(ImagePtr image, CTIP*, CMultiScanList*) { return image; }
