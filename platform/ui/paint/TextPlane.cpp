// Text planes: Pango on Cairo over the caller's 8-bit plane, in the DC's font map.

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <new>

#include "platform/ui/gdi/PaintTable.h"
#include "platform/ui/paint/Paint.h"

namespace platform::ui::gdi {

struct PlaneState {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  PangoContext* context = nullptr;
};

}  // namespace platform::ui::gdi

namespace platform::ui::paint {

int PlaneStride(int width) { return std::max(0, cairo_format_stride_for_width(CAIRO_FORMAT_A8, width)); }

PlaneState* OpenPlane(uint8_t* bytes, int width, int height, int stride, double xScale, double yScale) {
  cairo_surface_t* surface = cairo_image_surface_create_for_data(bytes, CAIRO_FORMAT_A8, width, height, stride);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  auto* plane = new (std::nothrow) PlaneState;
  if (plane == nullptr) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  plane->surface = surface;
  plane->cr = cairo_create(surface);
  cairo_scale(plane->cr, xScale, yScale);
  cairo_set_source_rgba(plane->cr, 0, 0, 0, 1);
  plane->context = pango_font_map_create_context(SharedFontMap());
  pango_cairo_context_set_resolution(plane->context, 72.0);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(plane->context, options);
  cairo_font_options_destroy(options);
  // Text is laid out in points, the same at every resolution; cairo's scale alone takes it to the
  // plane's pixels. Handed the scale, Pango sizes glyphs by one axis, and a plane at unequal
  // resolutions (300 across, 150 down) got text half as wide as it should be.
  pango_context_set_matrix(plane->context, nullptr);
  pango_context_set_round_glyph_positions(plane->context, FALSE);
  return plane;
}

void ClosePlane(PlaneState* plane) {
  if (plane == nullptr) return;
  g_object_unref(plane->context);
  cairo_destroy(plane->cr);
  cairo_surface_destroy(plane->surface);
  delete plane;
}

double PlaneBlock(PlaneState* plane, std::string_view text, const char* font, double x, double y, double width,
                  double limit) {
  PangoLayout* layout = pango_layout_new(plane->context);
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
    cairo_move_to(plane->cr, x, y);
    pango_cairo_show_layout(plane->cr, layout);
  }
  g_object_unref(layout);
  return static_cast<double>(h) / PANGO_SCALE;
}

void PlaneRule(PlaneState* plane, double x, double y, double width, double height) {
  cairo_rectangle(plane->cr, x, y, width, height);
  cairo_fill(plane->cr);
}

void FlushPlane(PlaneState* plane) { cairo_surface_flush(plane->surface); }

}  // namespace platform::ui::paint
