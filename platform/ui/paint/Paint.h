/*
 * Declares what the painting library's sources share, chiefly the functions whose addresses
 * PaintModule.cpp puts into its table. Shapes, frames and text are drawn through a DC handle, PNG
 * files are written from pixels or a bitmap handle, and text planes work through a PlaneState
 * pointer that OpenPlane returns. The table takes these functions as they are, so a signature
 * changed here must change in the table's type too. TextWidth is not in the table.
 */
#pragma once
// Inside the painting library: the calls its table hands the platform library, each as the GDI
// call of the same name does it.

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/gdi/GdiTable.h"

// Only a pointer to the type is used here, so Pango's header isn't needed. C++ lets the same
// typedef be repeated when both are seen.
typedef struct _PangoFontMap PangoFontMap;

namespace platform::ui::gdi {
// Declared in gdi, since declaring it in paint would make a second, unrelated type.
struct PlaneState;
}

namespace platform::ui::paint {

using namespace gdi;

// Shapes.cpp
BOOL Polyline(HDC dc, const POINT* points, int count);
BOOL LineTo(HDC dc, int x, int y);
BOOL Polygon(HDC dc, const POINT* points, int count);
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height);
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
BOOL Arc(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
BOOL Chord(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
BOOL Pie(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
BOOL DrawFocusRect(HDC dc, const RECT* rect);

// Frames.cpp
BOOL DrawEdge(HDC dc, RECT* rect, UINT edge, UINT flags);
// Takes a changeable rectangle but leaves it as it was, whereas DrawEdge writes it back with
// BF_ADJUST.
BOOL DrawFrameControl(HDC dc, RECT* rect, UINT type, UINT state);
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT step, HBRUSH flicker, UINT flags);

// Text.cpp
BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, const char* text, UINT length, const int* dx);
int DrawTextA(HDC dc, const char* text, int length, RECT* rect, UINT format);
BOOL GetTextExtentPoint32A(HDC dc, const char* text, int length, SIZE* size);
// The width of a line in pixels.
int TextWidth(Font& font, std::string_view text);
TEXTMETRICA FaceMetrics(Font& font);
void FreeDescription(PangoFontDescription* description);
bool FontsUp();
std::string FontFileOf(HFONT font);
std::string FontFileForFamily(const char* family);
PangoFontMap* SharedFontMap();
bool MeasuredMetrics(HFONT font, TEXTMETRICA* metrics);

// Png.cpp
bool WritePixelsPng(const PixelView& view, const char* path);
bool WriteBitmapPng(HBITMAP bitmap, const char* path);
// Sets its outputs only on success; the pixels are premultiplied, top row first, without padding.
bool ReadPngPixels(const char* path, std::vector<uint32_t>* pixels, int* width, int* height);

// TextPlane.cpp
int PlaneStride(int width);
PlaneState* OpenPlane(uint8_t* bytes, int width, int height, int stride, double xScale, double yScale);
void ClosePlane(PlaneState* plane);
double PlaneBlock(PlaneState* plane, std::string_view text, const char* font, double x, double y, double width,
                  double limit);
void PlaneRule(PlaneState* plane, double x, double y, double width, double height);
void FlushPlane(PlaneState* plane);

}  // namespace platform::ui::paint
