// The painting library's one export: its table.

#include "platform/ui/gdi/PaintTable.h"
#include "platform/ui/paint/Paint.h"

namespace platform::ui::paint {
namespace {

// The designators must follow the order in which PaintTable declares its members, so a new entry
// goes in the same place in both. `size` is the size this library was compiled with, by which a
// reader built with another layout can tell the difference.
const PaintTable kTable = {
    .size = sizeof(PaintTable),
    .polyline = Polyline,
    .lineTo = LineTo,
    .polygon = Polygon,
    .rectangle = Rectangle,
    .roundRect = RoundRect,
    .ellipse = Ellipse,
    .arc = Arc,
    .chord = Chord,
    .pie = Pie,
    .fillRect = FillRect,
    .frameRect = FrameRect,
    .drawFocusRect = DrawFocusRect,
    .drawEdge = DrawEdge,
    .drawFrameControl = DrawFrameControl,
    .drawIconEx = DrawIconEx,
    .extTextOut = ExtTextOutA,
    .drawText = DrawTextA,
    .textExtent = GetTextExtentPoint32A,
    .faceMetrics = FaceMetrics,
    .freeDescription = FreeDescription,
    .fontsUp = FontsUp,
    .fontFileOf = FontFileOf,
    .fontFileForFamily = FontFileForFamily,
    .sharedFontMap = SharedFontMap,
    .measuredMetrics = MeasuredMetrics,
    .writePixelsPng = WritePixelsPng,
    .writeBitmapPng = WriteBitmapPng,
    .readPngPixels = ReadPngPixels,
    .planeStride = PlaneStride,
    .planeOpen = OpenPlane,
    .planeClose = ClosePlane,
    .planeBlock = PlaneBlock,
    .planeRule = PlaneRule,
    .planeFlush = FlushPlane,
};

}  // namespace
}  // namespace platform::ui::paint

// C linkage keeps the name unmangled for a lookup by name, and the attribute exports it even when
// symbols are hidden by default. The table is static: it lasts as long as the library is loaded
// and isn't the caller's to free.
extern "C" __attribute__((visibility("default"))) const platform::ui::gdi::PaintTable* M470PaintTable() {
  return &platform::ui::paint::kTable;
}
