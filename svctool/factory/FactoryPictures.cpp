/*
 * Draws the factory dialog's pictures in memory, pixel by pixel, and registers them as bitmaps of
 * the tool's module. Each drawing function returns a finished image, and AddFactoryPictures gives
 * it the number under which the dialog loads it later. The registration must therefore come before
 * the dialog loads its bitmaps, which the dialog's constructor sees to.
 */
#include "svctool/factory/FactoryPictures.h"

#include <cstdlib>
#include <mutex>

#include "platform/ui/Resources.h"
#include "svctool/factory/TransparentStatic.h"
#include "svctool/ui/ToolModule.h"

namespace ui = platform::ui;

namespace brisko {

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kRed = 0xFFE01010;
// The same red, green and blue as CTransparentStatic::kTransparent. The two must change together,
// or a box would show around the keys.
constexpr uint32_t kFace = 0xFF000000 | (uint32_t{236} << 16) | (uint32_t{233} << 8) | 216;  // transparent
constexpr uint32_t kEdge = 0xFF404040;
constexpr uint32_t kKeyUp = 0xFFC8C8C8;
constexpr uint32_t kKeyDown = 0xFF20A040;
constexpr uint32_t kGlyph = 0xFF202020;
constexpr uint32_t kLampOff = 0xFF909090;
constexpr int kKeyWidth = 30;
constexpr int kKeyHeight = 22;
constexpr int kLampSize = 20;

enum class Glyph { Start, Stop, Down, Up };

ui::ImageResource Blank(int width, int height, uint32_t colour) {
  ui::ImageResource image;
  image.width = width;
  image.height = height;
  image.pixels.assign(static_cast<size_t>(width * height), colour);
  return image;
}

void Put(ui::ImageResource& image, int x, int y, uint32_t colour) {
  // Clips points outside the image, so shapes may be drawn without checks of their own. Pixels lie
  // row by row, hence y * width + x.
  if (x >= 0 && y >= 0 && x < image.width && y < image.height) image.pixels[static_cast<size_t>(y * image.width + x)] = colour;
}

// The red check of a step that has run, on white (which CTransparentedBmp leaves out).
ui::ImageResource DoneMark() {
  constexpr int kSize = 20;
  ui::ImageResource image = Blank(kSize, kSize, kWhite);
  // Three copies, each one pixel lower, give the strokes their thickness. The short stroke runs
  // from (3, 9) to (8, 14), the long one from there up to (18, 4).
  for (int t = 0; t < 3; ++t) {
    for (int i = 0; i <= 5; ++i) Put(image, 3 + i, 9 + i + t, kRed);
    for (int i = 0; i <= 10; ++i) Put(image, 8 + i, 14 - i + t, kRed);
  }
  return image;
}

// A panel key seen from above: a rounded cap, lit green while pressed, with its symbol.
ui::ImageResource Key(Glyph glyph, bool pressed) {
  ui::ImageResource image = Blank(kKeyWidth, kKeyHeight, kFace);
  // The loops leave out the outermost pixels and the corner test skips four more; these keep the
  // transparent colour, which makes the cap look rounded.
  for (int y = 1; y < kKeyHeight - 1; ++y) {
    for (int x = 1; x < kKeyWidth - 1; ++x) {
      const bool corner = (x == 1 || x == kKeyWidth - 2) && (y == 1 || y == kKeyHeight - 2);
      if (corner) continue;
      const bool edge = x == 1 || y == 1 || x == kKeyWidth - 2 || y == kKeyHeight - 2;
      Put(image, x, y, edge ? kEdge : (pressed ? kKeyDown : kKeyUp));
    }
  }
  const int cx = kKeyWidth / 2;
  const int cy = kKeyHeight / 2;
  for (int d = -5; d <= 5; ++d) {
    for (int e = -5; e <= 5; ++e) {
      bool on = false;
      switch (glyph) {
        // The half height shrinks as d grows: at d = -4 it is 5, at d = 4 it is 1, so the wide
        // side is on the left. Down and Up use the same slope along e.
        case Glyph::Start: on = d >= -4 && d <= 4 && std::abs(e) <= (4 - d) / 2 + 1; break;  // pointing right
        case Glyph::Stop: on = std::abs(d) <= 4 && std::abs(e) <= 4; break;
        case Glyph::Down: on = e >= -4 && e <= 4 && std::abs(d) <= (4 - e) / 2 + 1; break;
        case Glyph::Up: on = e >= -4 && e <= 4 && std::abs(d) <= (e + 4) / 2 + 1; break;
      }
      if (on) Put(image, cx + d, cy + e, kGlyph);
    }
  }
  return image;
}

// A sensor's lamp: its colour while the input is set, grey while clear.
ui::ImageResource Lamp(uint32_t colour) {
  ui::ImageResource image = Blank(kLampSize, kLampSize, 0xFFD4D0C8);
  for (int y = 0; y < kLampSize; ++y) {
    for (int x = 0; x < kLampSize; ++x) {
      // Doubled coordinates put the centre between pixels 9 and 10 without fractions. The limits
      // are doubled as well: 15 is a radius of 7.5 pixels and 19 one of 9.5. In row 9, pixel 3
      // gives 169 + 1 = 170 and is coloured, pixel 2 gives 226 and belongs to the rim, and pixel 0
      // gives 362 and stays background.
      const int dx = 2 * x + 1 - kLampSize;
      const int dy = 2 * y + 1 - kLampSize;
      const int r2 = dx * dx + dy * dy;
      if (r2 <= 15 * 15) Put(image, x, y, colour);
      else if (r2 <= 19 * 19) Put(image, x, y, kEdge);
    }
  }
  return image;
}

void Add(uint16_t id, ui::ImageResource image) {
  ui::AddBitmap(ToolModule(), ui::MAKEINTRESOURCEA(id), std::move(image));
}

}  // namespace

void AddFactoryPictures() {
  static std::once_flag once;
  // Every dialog constructed calls this, but only the first call in the process registers
  // anything.
  std::call_once(once, [] {
    static_assert(CTransparentStatic::kTransparent == ui::RGB(236, 233, 216));
    // These numbers pair with the set and clear columns of the dialog's sensor table: the pressed
    // key and the coloured lamp are the set pictures.
    Add(kDoneMarkBitmap, DoneMark());
    Add(230, Key(Glyph::Start, true));
    Add(231, Key(Glyph::Start, false));
    Add(233, Key(Glyph::Stop, true));
    Add(234, Key(Glyph::Stop, false));
    Add(238, Key(Glyph::Down, true));
    Add(236, Key(Glyph::Down, false));
    Add(242, Key(Glyph::Up, true));
    Add(243, Key(Glyph::Up, false));
    Add(248, Lamp(0xFFF0A000));  // cover
    Add(249, Lamp(kLampOff));
    Add(229, Lamp(0xFFF0A000));  // door
    Add(226, Lamp(kLampOff));
    Add(227, Lamp(0xFF20C040));  // feed sensor
    Add(228, Lamp(kLampOff));
    Add(250, Lamp(0xFF20C040));  // power switch
    Add(251, Lamp(kLampOff));
  });
}

}  // namespace brisko
