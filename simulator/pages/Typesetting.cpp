#include "simulator/pages/Typesetting.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "platform/ui/gdi/TextPlane.h"
#include "simulator/pages/InkLine.h"

namespace m470sim::pages {

namespace {

constexpr const char* kWords[] = {
    "the",       "of",        "and",      "to",        "in",         "for",       "we",        "your",
    "order",     "delivery",  "account",  "invoice",   "scanner",    "document",  "please",    "receive",
    "service",   "customer",  "request",  "attached",  "department", "schedule",  "meeting",   "report",
    "quarter",   "contract",  "payment",  "balance",   "shipment",   "warehouse", "questions", "regarding",
    "following", "agreement", "confirm",  "available", "quality",    "approval",  "records",   "copies",
    "office",    "a",         "is",       "on",        "with",       "will",      "be",        "our",
    "that",      "this",      "as",       "at",        "from",       "by",        "have",      "are",
    "sheets",    "feeder",    "paper",    "batch",     "settings",   "printed",   "monthly",   "figures",
    "budget",    "supplier",  "terms",    "notice",    "period",     "review",    "letter",    "sincerely",
    "within",    "thirty",    "days",     "receipt",   "number",     "reference", "summary",   "details",
};
constexpr size_t kWordCount = sizeof kWords / sizeof kWords[0];

std::mutex& FontMapLock() {
  static std::mutex lock;
  return lock;
}

// The plane text is set on, kept from sheet to sheet under the font map's lock. Laying it on a
// sheet as ink leaves it clear (InkLine.h), so the next sheet's text goes on it without a pass
// to clear it; a plane left with coverage (no ink laid) is cleared when next taken. Never
// destroyed: a sheet may be set while the program ends.
struct KeptPlane {
  SheetPixels bytes;
  bool clear = false;  // every byte zero
};
KeptPlane& ThePlane() {
  static KeptPlane* plane = new KeptPlane;
  return *plane;
}

}  // namespace

std::string Sentence(uint64_t seed, uint64_t n, size_t words) {
  std::string text;
  for (size_t w = 0; w < words; ++w) {
    std::string word = kWords[Hash(seed, n, w) % kWordCount];
    if (w == 0) word[0] = static_cast<char>(word[0] - 'a' + 'A');
    if (!text.empty()) text += ' ';
    text += word;
    if (w + 1 < words && Hash(seed, n, 1000 + w) % 9 == 0) text += ',';
  }
  return text + '.';
}

std::string Paragraph(uint64_t seed, uint64_t n) {
  std::string text;
  const size_t sentences = 2 + Hash(seed, n, 77) % 4;
  for (size_t s = 0; s < sentences; ++s) {
    if (!text.empty()) text += ' ';
    text += Sentence(seed, n * 16 + s, 6 + Hash(seed, n * 16 + s, 99) % 12);
  }
  return text;
}

Typesetter::Typesetter(uint32_t width, uint32_t length, uint32_t xres, uint32_t yres)
    : m_Hold(FontMapLock()), m_WidthPt(width * 72.0 / xres), m_LengthPt(length * 72.0 / yres) {
  const int stride = width > INT32_MAX ? 0 : platform::ui::TextPlane::Stride(static_cast<int>(width));
  if (stride <= 0 || length > INT32_MAX) throw std::runtime_error("text: no plane for the sheet");
  const size_t size = static_cast<size_t>(stride) * length;
  KeptPlane& plane = ThePlane();
  if (plane.bytes.size() < size) {
    plane.bytes = SheetPixels(size);
    plane.clear = false;
  }
  if (!plane.clear) std::memset(plane.bytes.data(), 0, plane.bytes.size());
  plane.clear = false;
  m_Plane = std::make_unique<platform::ui::TextPlane>(plane.bytes.data(), static_cast<int>(width),
                                                      static_cast<int>(length), stride, xres / 72.0, yres / 72.0);
  m_Stride = static_cast<size_t>(stride);
  m_Width = width;
  m_Length = length;
}

Typesetter::~Typesetter() = default;

double Typesetter::Block(const std::string& text, const char* font, double x, double y, double width, double limit) {
  return m_Plane->Block(text, font, x, y, width, limit);
}

void Typesetter::Rule(double x, double y, double width, double height) { m_Plane->Rule(x, y, width, height); }

void Typesetter::Ink(Sheet& sheet, uint8_t inkLevel, bool keepMask) {
  m_Plane->Flush();
  const uint32_t w = sheet.width, h = sheet.length;
  uint8_t* coverage = ThePlane().bytes.data();
  const size_t stride = m_Stride;
  // The text area is kept for any sheet that asks, the mask only for one drawn with it.
  const bool mask = keepMask && sheet.inkMask;
  if (mask) sheet.ink.assign(size_t{w} * h, 0);
  uint32_t x0 = w, y0 = h, x1 = 0, y1 = 0;
  for (uint32_t y = 0; y < h; ++y) {
    uint8_t* ink = mask ? sheet.ink.data() + size_t{w} * y : nullptr;
    const InkSpan span = InkLine(coverage + stride * y, sheet.rgba.data() + 4 * size_t{w} * y, w, inkLevel, ink);
    if (keepMask && span.first < span.last) {
      x0 = std::min(x0, span.first), x1 = std::max(x1, span.last), y0 = std::min(y0, y), y1 = std::max(y1, y + 1);
    }
  }
  // Bytes past a row's pixels are never drawn; cleared all the same, the plane is then wholly clear.
  if (stride > w) {
    for (uint32_t y = 0; y < h; ++y) std::memset(coverage + stride * y + w, 0, stride - w);
  }
  ThePlane().clear = w == m_Width && h == m_Length;
  if (keepMask) sheet.textArea = x1 > x0 ? Area{x0, y0, x1, y1} : Area{0, 0, 0, 0};
}

}  // namespace m470sim::pages
