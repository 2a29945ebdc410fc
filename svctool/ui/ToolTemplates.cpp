/*
 * Builds dialog templates and their items from positions and sizes, and draws the tool's icon in
 * memory, registering it on the first request.
 */
#include "svctool/ui/ToolTemplates.h"

#include <mutex>

#include "platform/ui/Resources.h"
#include "svctool/ui/ToolModule.h"

namespace ui = platform::ui;

namespace brisko {

ui::DialogItem ToolItem(const char* className, std::string text, int id, int x, int y, int cx, int cy,
                        platform::DWORD style, bool hidden) {
  ui::DialogItem item;
  item.className = className;
  item.text = std::move(text);
  item.id = id;
  // The rectangle holds edges, not sizes: position 10, 20 with size 50, 14 becomes 10, 20, 60, 34.
  item.rect = ui::RECT{x, y, x + cx, y + cy};
  // `hidden` only leaves out WS_VISIBLE; a `style` that contains the bit shows the item anyway.
  item.style = ui::WS_CHILD | (hidden ? platform::DWORD{0} : platform::DWORD{ui::WS_VISIBLE}) | style;
  return item;
}

ui::DialogTemplate ToolDialogTemplate(std::string caption, int cx, int cy, platform::DWORD style,
                                      std::vector<ui::DialogItem> items) {
  ui::DialogTemplate t;
  t.caption = std::move(caption);
  t.style = style;
  t.rect = ui::RECT{0, 0, cx, cy};
  t.items = std::move(items);
  return t;
}

ui::HICON ToolIcon() {
  static std::once_flag added;
  std::call_once(added, [] {
    // A scanner seen from the front: a grey body, a dark paper slot and a green lamp.
    constexpr int kSize = 32;
    ui::ImageResource image;
    image.width = kSize;
    image.height = kSize;
    image.pixels.assign(kSize * kSize, 0x00000000);
    // The end coordinates are exclusive and nothing is clipped, so they have to stay within 0 to
    // 32.
    auto fill = [&](int x0, int y0, int x1, int y1, uint32_t argb) {
      for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) image.pixels[static_cast<size_t>(y * kSize + x)] = argb;
      }
    };
    // Later fills cover earlier ones, so the order matters: the grey body leaves a one-pixel rim
    // of the first, and the white sheet hides the body's top down to row 13, ending where the slot
    // begins.
    fill(2, 10, 30, 26, 0xFF404040);
    fill(3, 11, 29, 25, 0xFFC8C8C8);
    fill(6, 14, 26, 17, 0xFF202020);
    fill(22, 20, 26, 22, 0xFF20C020);
    fill(8, 4, 24, 14, 0xFFFFFFFF);
    fill(8, 4, 24, 5, 0xFF808080);
    ui::AddIcon(ToolModule(), ui::MAKEINTRESOURCEA(kToolIcon), std::move(image));
  });
  return ui::LoadIconA(ToolModule(), ui::MAKEINTRESOURCEA(kToolIcon));
}

}  // namespace brisko
