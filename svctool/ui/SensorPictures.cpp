#include "svctool/ui/SensorPictures.h"

#include <cstring>

#include "platform/ui/gdi/Gdi.h"

namespace ui = platform::ui;

namespace brisko {

namespace {

constexpr int kSide = kSensorPictureSize;
const ui::COLORREF kFace = ui::RGB(212, 208, 200);
const ui::COLORREF kInk = ui::RGB(64, 64, 64);
const ui::COLORREF kBody = ui::RGB(150, 150, 150);
const ui::COLORREF kDark = ui::RGB(96, 96, 96);
const ui::COLORREF kLit = ui::RGB(48, 224, 64);
const ui::COLORREF kPaper = ui::RGB(255, 255, 255);

// One drawing pen and brush at a time, freed when the next is chosen.
class Painter {
 public:
  explicit Painter(ui::HDC dc) : m_Dc(dc) {}
  ~Painter() { Use(ui::NULL_PEN, ui::NULL_BRUSH); }
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  // Outline `pen` of `width` (none: no outline) and fill `brush` (none: no fill).
  void Use(ui::COLORREF pen, int width, ui::COLORREF brush) { Select(ui::CreatePen(ui::PS_SOLID, width, pen), ui::CreateSolidBrush(brush)); }
  void Line(ui::COLORREF pen, int width) {
    Select(ui::CreatePen(ui::PS_SOLID, width, pen), static_cast<ui::HBRUSH>(ui::GetStockObject(ui::NULL_BRUSH)));
  }
  void Fill(ui::COLORREF brush) {
    Select(static_cast<ui::HPEN>(ui::GetStockObject(ui::NULL_PEN)), ui::CreateSolidBrush(brush));
  }

 private:
  void Use(int stockPen, int stockBrush) {
    Select(static_cast<ui::HPEN>(ui::GetStockObject(stockPen)), static_cast<ui::HBRUSH>(ui::GetStockObject(stockBrush)));
  }
  void Select(ui::HPEN pen, ui::HBRUSH brush) {
    ui::SelectObject(m_Dc, pen);
    ui::SelectObject(m_Dc, brush);
    if (m_Pen) ui::DeleteObject(m_Pen);
    if (m_Brush) ui::DeleteObject(m_Brush);
    const bool stockPen = pen == ui::GetStockObject(ui::NULL_PEN);
    const bool stockBrush = brush == ui::GetStockObject(ui::NULL_BRUSH);
    m_Pen = stockPen ? nullptr : pen;
    m_Brush = stockBrush ? nullptr : brush;
  }

  ui::HDC m_Dc;
  ui::HPEN m_Pen = nullptr;
  ui::HBRUSH m_Brush = nullptr;
};

void Polygon(ui::HDC dc, std::initializer_list<ui::POINT> points) {
  ui::Polygon(dc, points.begin(), static_cast<int>(points.size()));
}

// A panel key: its cap with the start mark, lit while pressed.
void Key(ui::HDC dc, Painter& p, bool set) {
  p.Use(kInk, 1, set ? kLit : kBody);
  ui::RoundRect(dc, 2, 4, 22, 20, 7, 7);
  p.Fill(kInk);
  Polygon(dc, {{9, 8}, {9, 16}, {16, 12}});
}

// The scanner's body and its cover, raised and lit while open.
void Cover(ui::HDC dc, Painter& p, bool set) {
  p.Use(kInk, 1, kDark);
  ui::Rectangle(dc, 2, 15, 22, 21);
  p.Use(kInk, 1, set ? kLit : kBody);
  if (set) {
    Polygon(dc, {{3, 14}, {7, 15}, {21, 4}, {18, 2}});
  } else {
    ui::Rectangle(dc, 2, 11, 22, 15);
  }
}

// A door in its frame, swung out and lit while open, with its handle while shut.
void Door(ui::HDC dc, Painter& p, bool set) {
  p.Use(kInk, 1, kDark);
  ui::Rectangle(dc, 6, 2, 19, 22);
  p.Use(kInk, 1, set ? kLit : kBody);
  if (set) {
    Polygon(dc, {{6, 2}, {14, 5}, {14, 19}, {6, 22}});
  } else {
    ui::Rectangle(dc, 7, 3, 18, 21);
    p.Fill(kInk);
    ui::Rectangle(dc, 14, 11, 17, 13);
  }
}

// A sensor's eye above the paper path; with a sheet under it, the eye and its beam lit.
void Eye(ui::HDC dc, Painter& p, int x, bool set) {
  p.Use(kInk, 1, set ? kLit : kDark);
  ui::Ellipse(dc, x, 2, x + 7, 9);
  if (set) {
    p.Line(kLit, 2);
    ui::MoveToEx(dc, x + 3, 9, nullptr);
    ui::LineTo(dc, x + 3, 15);
  }
}

// The registration sensor: its eye before the pair of registration rollers.
void RegistrationSensor(ui::HDC dc, Painter& p, bool set) {
  p.Line(kInk, 1);
  ui::MoveToEx(dc, 1, 16, nullptr);
  ui::LineTo(dc, 23, 16);
  if (set) {
    p.Use(kInk, 1, kPaper);
    ui::Rectangle(dc, 1, 14, 17, 17);
  }
  p.Use(kInk, 1, kBody);
  ui::Ellipse(dc, 16, 10, 22, 16);
  ui::Ellipse(dc, 16, 16, 22, 22);
  Eye(dc, p, 5, set);
}

// The feed sensor: its eye over the sloped paper tray.
void FeedSensor(ui::HDC dc, Painter& p, bool set) {
  p.Use(kInk, 1, kBody);
  Polygon(dc, {{1, 12}, {1, 22}, {23, 22}, {23, 20}, {12, 20}});
  if (set) {
    p.Use(kInk, 1, kPaper);
    Polygon(dc, {{1, 9}, {1, 12}, {14, 18}, {14, 16}});
  }
  Eye(dc, p, 12, set);
}

// The power switch's sign, lit while on.
void Switch(ui::HDC dc, Painter& p, bool set) {
  const ui::COLORREF ink = set ? kLit : kDark;
  p.Use(kInk, 1, kBody);
  ui::RoundRect(dc, 1, 1, 23, 23, 6, 6);
  p.Line(ink, 3);
  ui::Arc(dc, 5, 5, 19, 19, 9, 5, 15, 5);
  ui::MoveToEx(dc, 12, 3, nullptr);
  ui::LineTo(dc, 12, 12);
}

struct Shape {
  int setBitmap;
  void (*draw)(ui::HDC, Painter&, bool);
};
constexpr Shape kShapes[] = {
    {.setBitmap = 137, .draw = &Key},
    {.setBitmap = 244, .draw = &Cover},
    {.setBitmap = 142, .draw = &Door},
    {.setBitmap = 144, .draw = &RegistrationSensor},
    {.setBitmap = 143, .draw = &FeedSensor},
    {.setBitmap = 246, .draw = &Switch},
};

}  // namespace

ui::ImageResource DrawSensor(int setBitmap, bool set) {
  ui::ImageResource image;
  image.width = kSide;
  image.height = kSide;
  image.pixels.assign(static_cast<size_t>(kSide * kSide),
                      0xFF000000u | (uint32_t{ui::GetRValue(kFace)} << 16) | (uint32_t{ui::GetGValue(kFace)} << 8) |
                          ui::GetBValue(kFace));
  ui::BITMAPINFO info{};
  info.bmiHeader.biWidth = kSide;
  info.bmiHeader.biHeight = -kSide;  // top-down, as the resource's rows
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  const ui::HDC dc = ui::CreateCompatibleDC(nullptr);
  const ui::HBITMAP bitmap = ui::CreateDIBSection(dc, &info, ui::DIB_RGB_COLORS, &bits, nullptr, 0);
  if (dc != nullptr && bitmap != nullptr && bits != nullptr) {
    const ui::HGDIOBJ old = ui::SelectObject(dc, bitmap);
    {
      Painter painter(dc);
      painter.Fill(kFace);
      ui::PatBlt(dc, 0, 0, kSide, kSide, ui::PATCOPY);
      bool known = false;
      for (const Shape& shape : kShapes) {
        if (shape.setBitmap != setBitmap) continue;
        shape.draw(dc, painter, set);
        known = true;
      }
      if (!known) {
        painter.Use(kInk, 1, kFace);
        ui::Rectangle(dc, 0, 0, kSide, kSide);
      }
    }
    ui::SelectObject(dc, old);
    std::memcpy(image.pixels.data(), bits, image.pixels.size() * sizeof(uint32_t));
    // Opaque, whatever a shape's edge left in the alpha byte.
    for (uint32_t& pixel : image.pixels) pixel |= 0xFF000000u;
  }
  if (bitmap != nullptr) ui::DeleteObject(bitmap);
  if (dc != nullptr) ui::DeleteDC(dc);
  return image;
}

}  // namespace brisko
