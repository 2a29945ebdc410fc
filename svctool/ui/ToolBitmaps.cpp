/*
 * Registers the tool's small pictures as numbered bitmaps of its module and hands out loaded
 * copies. Lamps and phase cells are computed here pixel by pixel; the sensor pictures come from
 * DrawSensor. LoadToolBitmap passes through AddPictures first, so the pictures are registered
 * before the lookup, while SensorLabel only searches the constant table.
 */
#include "svctool/ui/ToolBitmaps.h"

#include <cstdint>
#include <mutex>

#include "platform/ui/Resources.h"
#include "svctool/ui/SensorPictures.h"
#include "svctool/ui/ToolModule.h"

namespace ui = platform::ui;

namespace brisko {

namespace {

// The same grey as the face in SensorPictures.cpp (212, 208, 200), with an opaque alpha byte on
// top; the two have to change together to keep one background.
constexpr uint32_t kFace = 0xFFD4D0C8;
constexpr uint32_t kRim = 0xFF404040;
constexpr int kLampSize = 16;
constexpr int kCellWidth = 8;
constexpr int kCellHeight = 12;

// A round lamp of one colour on the dialog's face.
ui::ImageResource Lamp(uint32_t colour) {
  ui::ImageResource image;
  image.width = kLampSize;
  image.height = kLampSize;
  image.pixels.assign(kLampSize * kLampSize, kFace);
  for (int y = 0; y < kLampSize; ++y) {
    for (int x = 0; x < kLampSize; ++x) {
      // Distances are doubled because the centre lies between pixels 7 and 8: x = 7 gives -1, x =
      // 8 gives 1. The limits 13 and 15 thus mean radii of 6.5 and 7.5 pixels. In row 7, x = 2
      // gives 122 (colour), x = 1 gives 170 (rim) and x = 0 gives 226 (face).
      const int dx = 2 * x + 1 - kLampSize;
      const int dy = 2 * y + 1 - kLampSize;
      const int r2 = dx * dx + dy * dy;
      if (r2 <= 13 * 13) image.pixels[static_cast<size_t>(y * kLampSize + x)] = colour;
      else if (r2 <= 15 * 15) image.pixels[static_cast<size_t>(y * kLampSize + x)] = kRim;
    }
  }
  return image;
}

// A framed rectangle of one colour.
ui::ImageResource Cell(int width, int height, uint32_t colour) {
  ui::ImageResource image;
  image.width = width;
  image.height = height;
  image.pixels.assign(static_cast<size_t>(width * height), colour);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool edge = x == 0 || y == 0 || x == width - 1 || y == height - 1;
      if (edge) image.pixels[static_cast<size_t>(y * width + x)] = kRim;
    }
  }
  return image;
}

struct Picture {
  int id;
  ui::ImageResource (*draw)();
};

constexpr uint32_t kLampGrey = 0xFF909090;
constexpr uint32_t kLampRed = 0xFFE02020;
constexpr uint32_t kCellGrey = 0xFF808080;
constexpr uint32_t kCellGreen = 0xFF20C040;
constexpr Picture kPictures[] = {
    {.id = kLampDark, .draw = [] { return Lamp(kLampGrey); }},
    {.id = kLampLit, .draw = [] { return Lamp(kLampRed); }},
    {.id = kPhaseCellDark, .draw = [] { return Cell(kCellWidth, kCellHeight, kCellGrey); }},
    {.id = kPhaseCellLit, .draw = [] { return Cell(kCellWidth, kCellHeight, kCellGreen); }},
};

const char* Name(int id) { return ui::MAKEINTRESOURCEA(static_cast<uintptr_t>(id)); }

void AddPictures() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const Picture& p : kPictures) ui::AddBitmap(ToolModule(), Name(p.id), p.draw());
    for (const SensorPictures& sensor : kSensorPictures) {
      ui::AddBitmap(ToolModule(), Name(sensor.setBitmap), DrawSensor(sensor.setBitmap, true));
      // The clear picture is also asked for by the set number, since DrawSensor knows its shapes
      // by that alone: 138 is drawn as (137, false). Passing 138 would yield the empty frame.
      ui::AddBitmap(ToolModule(), Name(sensor.clearBitmap), DrawSensor(sensor.setBitmap, false));
    }
  });
}

}  // namespace

const char* SensorLabel(int bitmap) {
  for (const SensorPictures& sensor : kSensorPictures) {
    if (sensor.setBitmap == bitmap || sensor.clearBitmap == bitmap) return sensor.label;
  }
  return "";
}

ui::HBITMAP LoadToolBitmap(int id) {
  AddPictures();
  return ui::LoadBitmapA(ToolModule(), Name(id));
}

}  // namespace brisko
