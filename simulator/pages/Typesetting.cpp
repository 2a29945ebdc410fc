#include "simulator/pages/Typesetting.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "platform/ui/gdi/FontFiles.h"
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
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, static_cast<int>(width));
  if (stride <= 0 || length > INT32_MAX) throw std::runtime_error("text: no plane for the sheet");
  const size_t size = static_cast<size_t>(stride) * length;
  KeptPlane& plane = ThePlane();
  if (plane.bytes.size() < size) {
    plane.bytes = SheetPixels(size);
    plane.clear = false;
  }
  if (!plane.clear) std::memset(plane.bytes.data(), 0, plane.bytes.size());
  plane.clear = false;
  m_Surface = cairo_image_surface_create_for_data(plane.bytes.data(), CAIRO_FORMAT_A8, static_cast<int>(width),
                                                  static_cast<int>(length), stride);
  if (cairo_surface_status(m_Surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(m_Surface);
    throw std::runtime_error("text: no plane for the sheet");
  }
  m_Cairo = cairo_create(m_Surface);
  cairo_scale(m_Cairo, xres / 72.0, yres / 72.0);
  cairo_set_source_rgba(m_Cairo, 0, 0, 0, 1);
  m_Context = pango_font_map_create_context(platform::ui::gdi::SharedFontMap());
  pango_cairo_context_set_resolution(m_Context, 72.0);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(m_Context, options);
  cairo_font_options_destroy(options);
  // Text is laid out in points, the same at every resolution; cairo's scale alone takes it to the
  // sheet's pixels. Handed the scale, Pango sizes glyphs by one axis, and a sheet read at unequal
  // resolutions (300 across, 150 down) got text half as wide as it should be.
  pango_context_set_matrix(m_Context, nullptr);
  pango_context_set_round_glyph_positions(m_Context, FALSE);
}

Typesetter::~Typesetter() {
  g_object_unref(m_Context);
  cairo_destroy(m_Cairo);
  cairo_surface_destroy(m_Surface);
}

double Typesetter::Block(const std::string& text, const char* font, double x, double y, double width, double limit) {
  PangoLayout* layout = pango_layout_new(m_Context);
  PangoFontDescription* description = pango_font_description_from_string(font);
  pango_layout_set_font_description(layout, description);
  pango_font_description_free(description);
  pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
  pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
  pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
  int w = 0, h = 0;
  pango_layout_get_size(layout, &w, &h);
  if (y + static_cast<double>(h) / PANGO_SCALE <= limit) {
    cairo_move_to(m_Cairo, x, y);
    pango_cairo_show_layout(m_Cairo, layout);
  }
  g_object_unref(layout);
  return static_cast<double>(h) / PANGO_SCALE;
}

void Typesetter::Rule(double x, double y, double width, double height) {
  cairo_rectangle(m_Cairo, x, y, width, height);
  cairo_fill(m_Cairo);
}

void Typesetter::Ink(Sheet& sheet, uint8_t inkLevel, bool keepMask) {
  cairo_surface_flush(m_Surface);
  const uint32_t w = sheet.width, h = sheet.length;
  uint8_t* coverage = cairo_image_surface_get_data(m_Surface);
  const size_t stride = static_cast<size_t>(cairo_image_surface_get_stride(m_Surface));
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
  ThePlane().clear = static_cast<int>(w) == cairo_image_surface_get_width(m_Surface) &&
                     static_cast<int>(h) == cairo_image_surface_get_height(m_Surface);
  if (keepMask) sheet.textArea = x1 > x0 ? Area{x0, y0, x1, y1} : Area{0, 0, 0, 0};
}

}  // namespace m470sim::pages
