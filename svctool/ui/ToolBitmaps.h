#pragma once
// The tool's small pictures, held under its module as numbered bitmaps: the lamps (186 dark, 187
// lit), the phase cells (188 dark, 189 lit) and the sensor pictures of the DCON check (a "set" and
// a "clear" picture per input, each input its own, shared by the checker's sensor page). They are
// drawn once, the first time any of them is asked for.

#include "platform/ui/UiTypes.h"

namespace brisko {

inline constexpr int kLampDark = 186;
inline constexpr int kLampLit = 187;
inline constexpr int kPhaseCellDark = 188;
inline constexpr int kPhaseCellLit = 189;

// The six inputs of the sensor pictures, by their bitmaps: the key, the cover, the door, the
// registration sensor, the feed sensor and the on/off switch.
struct SensorPictures {
  int setBitmap;
  int clearBitmap;
  const char* label;  // the short name shown beside the picture
};
inline constexpr SensorPictures kSensorPictures[] = {
    {.setBitmap = 137, .clearBitmap = 138, .label = "Key"},
    {.setBitmap = 244, .clearBitmap = 245, .label = "Cover"},
    {.setBitmap = 142, .clearBitmap = 141, .label = "Door"},
    {.setBitmap = 144, .clearBitmap = 139, .label = "Reg. sensor"},
    {.setBitmap = 143, .clearBitmap = 140, .label = "Feed sensor"},
    {.setBitmap = 246, .clearBitmap = 247, .label = "Switch"},
};
// The label of the input whose picture is bitmap `bitmap`; empty for any other bitmap.
const char* SensorLabel(int bitmap);

// The bitmap `id` of the tool's module, loaded for the caller, who deletes it (DeleteObject);
// null when the tool has no picture of that number.
platform::ui::HBITMAP LoadToolBitmap(int id);

}  // namespace brisko
