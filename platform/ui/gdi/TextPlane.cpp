// Text planes, drawn by the painting library.

#include "platform/ui/gdi/TextPlane.h"

#include <stdexcept>
#include <string>

#include "platform/ui/gdi/PaintTable.h"

namespace platform::ui {

namespace {

// Turns a missing library into an exception carrying the reason, for the two entry points that can
// run before any plane exists.
const gdi::PaintTable& PlanePainting() {
  const gdi::PaintTable* table = gdi::Painting();
  if (table == nullptr) throw std::runtime_error("text cannot be set: " + gdi::WhyNoPainting());
  return *table;
}

}  // namespace

int TextPlane::Stride(int width) { return PlanePainting().planeStride(width); }

TextPlane::TextPlane(uint8_t* bytes, int width, int height, int stride, double xScale, double yScale) {
  m_State = PlanePainting().planeOpen(bytes, width, height, stride, xScale, yScale);
  // Throwing from the constructor means the destructor does not run, so neither it nor the methods
  // below meet a null m_State.
  if (m_State == nullptr) throw std::runtime_error("text cannot be set on a plane of that size");
}

// A plane exists only with the painting library, which stays once loaded.
TextPlane::~TextPlane() { gdi::Painting()->planeClose(m_State); }

// The text goes on as a view and needs no terminating zero; the font name is a C string and does.
double TextPlane::Block(std::string_view text, const char* font, double x, double y, double width, double limit) {
  return gdi::Painting()->planeBlock(m_State, text, font, x, y, width, limit);
}

void TextPlane::Rule(double x, double y, double width, double height) {
  gdi::Painting()->planeRule(m_State, x, y, width, height);
}

void TextPlane::Flush() { gdi::Painting()->planeFlush(m_State); }

}  // namespace platform::ui
