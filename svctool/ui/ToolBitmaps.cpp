#include "svctool/ui/ToolBitmaps.h"

#include <cstdint>
#include <mutex>

#include "platform/ui/Resources.h"
#include "svctool/ui/ToolModule.h"

namespace ui = platform::ui;

namespace brisko {

namespace {

constexpr uint32_t kFace = 0xFFD4D0C8;
constexpr uint32_t kRim = 0xFF404040;
constexpr int kLampSize = 16;
constexpr int kCellWidth = 8;
constexpr int kCellHeight = 12;
constexpr int kSensorSize = 24;

// A round lamp of one colour on the dialog's face.
ui::ImageResource Lamp(uint32_t colour) {
  ui::ImageResource image;
  image.width = kLampSize;
  image.height = kLampSize;
  image.pixels.assign(kLampSize * kLampSize, kFace);
  for (int y = 0; y < kLampSize; ++y) {
    for (int x = 0; x < kLampSize; ++x) {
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

// A sensor seen from above: a framed window with its light spot, lit or dark.
ui::ImageResource Sensor(uint32_t spot) {
  ui::ImageResource image = Cell(kSensorSize, kSensorSize, 0xFF606060);
  for (int y = 0; y < kSensorSize; ++y) {
    for (int x = 0; x < kSensorSize; ++x) {
      const int dx = 2 * x + 1 - kSensorSize;
      const int dy = 2 * y + 1 - kSensorSize;
      if (dx * dx + dy * dy <= 15 * 15) image.pixels[static_cast<size_t>(y * kSensorSize + x)] = spot;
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
constexpr uint32_t kSensorSet = 0xFF30E040;
constexpr uint32_t kSensorClear = 0xFF303030;

ui::ImageResource SensorSet() { return Sensor(kSensorSet); }
ui::ImageResource SensorClear() { return Sensor(kSensorClear); }

// The sensor pictures in pairs: set, clear.
constexpr Picture kPictures[] = {
    {.id = kLampDark, .draw = [] { return Lamp(kLampGrey); }},
    {.id = kLampLit, .draw = [] { return Lamp(kLampRed); }},
    {.id = kPhaseCellDark, .draw = [] { return Cell(kCellWidth, kCellHeight, kCellGrey); }},
    {.id = kPhaseCellLit, .draw = [] { return Cell(kCellWidth, kCellHeight, kCellGreen); }},
    {.id = 137, .draw = &SensorSet},   {.id = 138, .draw = &SensorClear},
    {.id = 244, .draw = &SensorSet},   {.id = 245, .draw = &SensorClear},
    {.id = 142, .draw = &SensorSet},   {.id = 141, .draw = &SensorClear},
    {.id = 144, .draw = &SensorSet},   {.id = 139, .draw = &SensorClear},
    {.id = 143, .draw = &SensorSet},   {.id = 140, .draw = &SensorClear},
    {.id = 246, .draw = &SensorSet},   {.id = 247, .draw = &SensorClear},
};

const char* Name(int id) { return ui::MAKEINTRESOURCEA(static_cast<uintptr_t>(id)); }

void AddPictures() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const Picture& p : kPictures) ui::AddBitmap(ToolModule(), Name(p.id), p.draw());
  });
}

}  // namespace

ui::HBITMAP LoadToolBitmap(int id) {
  AddPictures();
  return ui::LoadBitmapA(ToolModule(), Name(id));
}

}  // namespace brisko
