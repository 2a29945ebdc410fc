#pragma once
// The tool's small pictures, held under its module as numbered bitmaps: the lamps (186 dark, 187
// lit), the phase cells (188 dark, 189 lit) and the sensor pictures of the DCON check (a "set" and
// a "clear" picture per sensor, shared by the checker's sensor page). They are drawn once, the first
// time any of them is asked for.

#include "platform/ui/UiTypes.h"

namespace brisko {

inline constexpr int kLampDark = 186;
inline constexpr int kLampLit = 187;
inline constexpr int kPhaseCellDark = 188;
inline constexpr int kPhaseCellLit = 189;

// The bitmap `id` of the tool's module, loaded for the caller, who deletes it (DeleteObject);
// null when the tool has no picture of that number.
platform::ui::HBITMAP LoadToolBitmap(int id);

}  // namespace brisko
