#pragma once
// The pictures of the six inputs the DCON check and the checker's sensor page show, drawn through
// the window system's GDI on a 32-bit bitmap: each input its own shape, so that a checker tells
// them apart, and its moving part lit while the input is set (operated), dark while clear.

#include "platform/ui/Resources.h"

namespace brisko {

inline constexpr int kSensorPictureSize = 24;

// The picture of the input whose "set" bitmap is `setBitmap` (see kSensorPictures), set or clear;
// an empty frame for a bitmap that names no input.
platform::ui::ImageResource DrawSensor(int setBitmap, bool set);

}  // namespace brisko
