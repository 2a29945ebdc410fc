#pragma once
// The painting library (libm470_ui_paint.so beside the platform library): everything the DC draws
// or measures with Cairo, Pango and fontconfig, and the PNG files of windows. The platform library
// loads it at the first call that draws or measures text, so that a process that draws nothing (a
// scan against an empty feeder, its panel hidden) maps none of those libraries and their fonts.
// Fonts whose metrics the table in Fonts.cpp holds need no painting library either.
//
// The library exports one C function returning this table. A library of another build (a table of
// another size) is refused.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/gdi/GdiTable.h"

typedef struct _PangoFontMap PangoFontMap;

namespace platform::ui::gdi {

struct PlaneState;

struct PaintTable {
  size_t size = sizeof(PaintTable);
  // Shapes.
  BOOL (*polyline)(HDC dc, const POINT* points, int count);
  BOOL (*lineTo)(HDC dc, int x, int y);
  BOOL (*polygon)(HDC dc, const POINT* points, int count);
  BOOL (*rectangle)(HDC dc, int left, int top, int right, int bottom);
  BOOL (*roundRect)(HDC dc, int left, int top, int right, int bottom, int width, int height);
  BOOL (*ellipse)(HDC dc, int left, int top, int right, int bottom);
  BOOL (*arc)(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
  BOOL (*chord)(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
  BOOL (*pie)(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
  int (*fillRect)(HDC dc, const RECT* rect, HBRUSH brush);
  int (*frameRect)(HDC dc, const RECT* rect, HBRUSH brush);
  BOOL (*drawFocusRect)(HDC dc, const RECT* rect);
  BOOL (*drawEdge)(HDC dc, RECT* rect, UINT edge, UINT flags);
  BOOL (*drawFrameControl)(HDC dc, RECT* rect, UINT type, UINT state);
  BOOL (*drawIconEx)(HDC dc, int x, int y, HICON icon, int width, int height, UINT step, HBRUSH flicker, UINT flags);
  // Text.
  BOOL (*extTextOut)(HDC dc, int x, int y, UINT options, const RECT* rect, const char* text, UINT length,
                     const int* dx);
  int (*drawText)(HDC dc, const char* text, int length, RECT* rect, UINT format);
  BOOL (*textExtent)(HDC dc, const char* text, int length, SIZE* size);
  // The metrics of a font the table lacks, as measured (callers hold the GDI lock).
  TEXTMETRICA (*faceMetrics)(Font& font);
  void (*freeDescription)(PangoFontDescription* description);
  bool (*fontsUp)();
  std::string (*fontFileOf)(HFONT font);
  std::string (*fontFileForFamily)(const char* family);
  PangoFontMap* (*sharedFontMap)();
  bool (*measuredMetrics)(HFONT font, TEXTMETRICA* metrics);
  // PNG files.
  bool (*writePixelsPng)(const PixelView& view, const char* path);
  bool (*writeBitmapPng)(HBITMAP bitmap, const char* path);
  bool (*readPngPixels)(const char* path, std::vector<uint32_t>* pixels, int* width, int* height);
  // Text planes (TextPlane.h); planeOpen gives null for a plane it cannot draw on.
  int (*planeStride)(int width);
  PlaneState* (*planeOpen)(uint8_t* bytes, int width, int height, int stride, double xScale, double yScale);
  void (*planeClose)(PlaneState* plane);
  double (*planeBlock)(PlaneState* plane, std::string_view text, const char* font, double x, double y, double width,
                       double limit);
  void (*planeRule)(PlaneState* plane, double x, double y, double width, double height);
  void (*planeFlush)(PlaneState* plane);
};

// The entry point the painting library exports.
inline constexpr const char* kPaintEntry = "M470PaintTable";
using PaintTableFn = const PaintTable* (*)();

// The process's table, the library loaded at the first call; null when it cannot be (the reason is
// traced once and kept for WhyNoPainting).
const PaintTable* Painting();
// Loads a painting library from a path: null with the reason, one sentence for a person.
const PaintTable* OpenPainting(const std::filesystem::path& library, std::string* why);
// Whether the process has loaded the painting library: a diagnostic.
bool PaintingLoaded();
// Why the painting library cannot be loaded, one sentence for a person; empty when it loads (it is
// loaded now when it was not yet).
std::string WhyNoPainting();

// The table, or a failed call (last error ERROR_MOD_NOT_FOUND) when there is none.
template <class R, class Call>
R Painted(R failure, Call&& call) {
  const PaintTable* table = Painting();
  if (table == nullptr) {
    Fail(ERROR_MOD_NOT_FOUND);
    return failure;
  }
  return call(*table);
}

}  // namespace platform::ui::gdi
