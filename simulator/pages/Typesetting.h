#pragma once
// Real text on a sheet: a text plane of the window system's (platform/ui/gdi/TextPlane.h: the DejaVu
// faces through its own font set-up), so that the glyphs are the same on every machine. The text and
// any rules are drawn as coverage on a plane the size of the sheet, then laid on the sheet as ink:
// anti-aliased glyphs blend over what the sheet already shows, and a sheet pixel covered half or
// more is ink in the sheet's mask.
//
// The font map is one for the process: a Typesetter holds it for its life, so one sheet is set at
// a time.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/ui/gdi/TextPlane.h"
#include "simulator/pages/Documents.h"

namespace m470sim::pages {

class Typesetter {
 public:
  // Throws std::runtime_error when there is no memory for the plane.
  Typesetter(uint32_t width, uint32_t length, uint32_t xres, uint32_t yres);
  ~Typesetter();
  Typesetter(const Typesetter&) = delete;
  Typesetter& operator=(const Typesetter&) = delete;

  // The sheet's size in points (1/72 inch), the unit of everything below.
  double WidthPt() const { return m_WidthPt; }
  double LengthPt() const { return m_LengthPt; }

  // Lays the text out at (x, y), wrapped at words to `width`, and draws it when it ends at or above
  // `limit`; returns the height it takes, drawn or not.
  double Block(const std::string& text, const char* font, double x, double y, double width, double limit = 1e9);
  // A filled rectangle of ink (a rule of a table, a bar).
  void Rule(double x, double y, double width, double height);

  // Lays the plane on the sheet in the ink's level; with keepMask the sheet gets the mask of its
  // ink and the smallest area that holds it (Sheet::ink, Sheet::textArea).
  void Ink(Sheet& sheet, uint8_t inkLevel, bool keepMask);

 private:
  std::unique_lock<std::mutex> m_Hold;
  std::unique_ptr<platform::ui::TextPlane> m_Plane;
  size_t m_Stride = 0;
  uint32_t m_Width = 0, m_Length = 0;
  double m_WidthPt, m_LengthPt;
};

// Words drawn from a fixed list of office prose by the seed: a sentence of `words` words for
// position n, a paragraph of two to five of them.
std::string Sentence(uint64_t seed, uint64_t n, size_t words);
std::string Paragraph(uint64_t seed, uint64_t n);

}  // namespace m470sim::pages
