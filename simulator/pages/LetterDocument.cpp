#include "simulator/pages/LetterDocument.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <string>

#include "platform/ui/gdi/FontFiles.h"

namespace m470sim::pages {

namespace {

constexpr double kMarginPt = 25.0 / 25.4 * 72.0;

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

struct Pango {
  PangoContext* context;
  cairo_t* cr;
};

// Lays the text out at (x, y) points and draws it when it ends above `limit`; returns the height
// it takes (drawn or not).
double Block(Pango& p, const std::string& text, const char* font, double x, double y, double width,
             double limit = 1e9) {
  PangoLayout* layout = pango_layout_new(p.context);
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
    cairo_move_to(p.cr, x, y);
    pango_cairo_show_layout(p.cr, layout);
  }
  g_object_unref(layout);
  return static_cast<double>(h) / PANGO_SCALE;
}

// The letter's coverage, one byte per sheet pixel (stride aside), into the surface.
void Typeset(cairo_surface_t* surface, uint32_t xres, uint32_t yres, double pageWidthPt, double pageLengthPt,
             uint64_t seed) {
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, xres / 72.0, yres / 72.0);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  PangoContext* context = pango_font_map_create_context(platform::ui::gdi::SharedFontMap());
  pango_cairo_context_set_resolution(context, 72.0);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  pango_cairo_update_context(cr, context);
  Pango p{context, cr};

  const double left = kMarginPt, width = pageWidthPt - 2 * kMarginPt, bottom = pageLengthPt - kMarginPt;
  double y = kMarginPt;
  y += Block(p, "Tarvo Office Supplies\nHarbour Road 12\nNorth Bay 4021", "DejaVu Sans 10", left, y, width);
  y += 14;
  y += Block(p, "Reference " + std::to_string(1000 + seed % 9000), "DejaVu Sans 10", left, y, width) + 10;
  y += Block(p, "Dear Customer,", "DejaVu Serif 10", left, y, width) + 12;
  y += Block(p, Sentence(seed, 0xbeef, 5), "DejaVu Sans Bold 12", left, y, width) + 10;
  for (uint64_t n = 0;; ++n) {
    static constexpr const char* kBody[] = {"DejaVu Serif 9", "DejaVu Serif 10", "DejaVu Sans 10", "DejaVu Serif 11"};
    const char* font = kBody[Hash(seed, n, 5) % 4];
    const double height = Block(p, Paragraph(seed, n), font, left, y, width, bottom);
    if (y + height > bottom || n > 200) break;
    y += height + 8;
  }
  g_object_unref(context);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
}

}  // namespace

void DrawLetter(Sheet& sheet, uint32_t xres, uint32_t yres, uint64_t seed, uint8_t inkLevel) {
  const uint32_t w = sheet.width, h = sheet.length;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, static_cast<int>(w), static_cast<int>(h));
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    throw std::runtime_error("letter: no surface for the sheet");
  }
  {
    // Pango's font map is one for the process; its users take turns.
    static std::mutex lock;
    std::lock_guard<std::mutex> hold(lock);
    Typeset(surface, xres, yres, w * 72.0 / xres, h * 72.0 / yres, seed);
  }
  const uint8_t* coverage = cairo_image_surface_get_data(surface);
  const size_t stride = static_cast<size_t>(cairo_image_surface_get_stride(surface));
  sheet.ink.assign(size_t{w} * h, 0);
  uint32_t x0 = w, y0 = h, x1 = 0, y1 = 0;
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* a = coverage + stride * y;
    uint8_t* p = sheet.rgba.data() + 4 * size_t{w} * y;
    uint8_t* ink = sheet.ink.data() + size_t{w} * y;
    for (uint32_t x = 0; x < w; ++x) {
      if (a[x] == 0) continue;
      for (int k = 0; k < 3; ++k) p[4 * x + k] = static_cast<uint8_t>(p[4 * x + k] - (p[4 * x + k] - inkLevel) * a[x] / 255);
      if (a[x] >= 128) {
        ink[x] = 1;
        x0 = std::min(x0, x), x1 = std::max(x1, x + 1), y0 = std::min(y0, y), y1 = std::max(y1, y + 1);
      }
    }
  }
  cairo_surface_destroy(surface);
  sheet.textArea = x1 > x0 ? Area{x0, y0, x1, y1} : Area{0, 0, 0, 0};
}

}  // namespace m470sim::pages
