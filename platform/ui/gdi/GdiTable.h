#pragma once
// Inside the DC: the one table of GDI objects and DCs, and the records it holds.
//
// Every handle names a slot (index and generation); a freed slot's generation moves on, so a stale
// handle finds nothing. Every exported call holds the table's lock for its whole run (painting is
// not on the page path), so an object cannot go away while another thread draws with it.
// Stock objects live for the whole process and are never deleted.

#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ui/gdi/Gdi.h"
#include "platform/ui/gdi/SurfaceDc.h"

typedef struct _PangoFontDescription PangoFontDescription;

namespace platform::ui::gdi {

// Windows' ERROR_BUSY: the object is selected into a DC.
inline constexpr DWORD kErrorObjectInUse = 170;

enum class Kind : uint8_t { Pen, Brush, Font, Bitmap, Region, Dc, Icon };

struct Entry {
  explicit Entry(Kind k) : kind(k) {}
  virtual ~Entry() = default;
  Kind kind;
  bool stock = false;
};

struct Pen : Entry {
  Pen() : Entry(Kind::Pen) {}
  int style = PS_SOLID;
  int width = 1;
  COLORREF colour = 0;
  bool dcPen = false;  // DC_PEN: the DC's pen colour
};

struct Brush : Entry {
  Brush() : Entry(Kind::Brush) {}
  UINT style = BS_SOLID;
  COLORREF colour = 0;
  UINT hatch = 0;
  bool dcBrush = false;  // DC_BRUSH: the DC's brush colour
  // A pattern brush keeps its own copy of the bitmap's pixels (BGRA, opaque).
  int patternWidth = 0;
  int patternHeight = 0;
  std::vector<uint32_t> pattern;
};

struct Font : Entry {
  Font() : Entry(Kind::Font) {}
  ~Font() override;
  LOGFONTA log;
  PangoFontDescription* description = nullptr;  // made at first use
  std::optional<TEXTMETRICA> metrics;
};

struct Bitmap : Entry {
  Bitmap() : Entry(Kind::Bitmap) {}
  int width = 0;
  int height = 0;
  int bitsPerPixel = 32;   // what GetObjectA says: 1 for a monochrome bitmap
  bool monochrome = false; // pixels are black (0) and white (1) only
  bool alpha = false;      // the pixels carry their own (premultiplied) alpha
  bool dibSection = false;
  // A bottom-up DIB section keeps its rows the way its owner writes them (the bottom row first);
  // while a call draws on it or reads it, they are turned top-down.
  bool bottomUp = false;
  int uprightUsers = 0;
  std::vector<uint32_t> pixels;  // top-down BGRA, stride width * 4
  PixelView View() { return PixelView{pixels.data(), width, height, width * 4}; }
};

struct Region : Entry {
  Region() : Entry(Kind::Region) {}
  std::vector<RECT> rects;  // disjoint, non-empty
};

struct Icon : Entry {
  Icon() : Entry(Kind::Icon) {}
  int width = 0;
  int height = 0;
  POINT hotSpot;
  std::vector<uint32_t> pixels;  // premultiplied BGRA, top-down
};

// What SaveDC keeps.
struct DcState {
  HPEN pen = nullptr;
  HBRUSH brush = nullptr;
  HFONT font = nullptr;
  HBITMAP bitmap = nullptr;  // memory DCs
  COLORREF textColour = 0;
  COLORREF bkColour = 0xFFFFFF;
  COLORREF dcBrushColour = 0xFFFFFF;
  COLORREF dcPenColour = 0;
  int bkMode = OPAQUE;
  int rop2 = R2_COPYPEN;
  int stretchMode = COLORONCOLOR;
  UINT textAlign = TA_LEFT | TA_TOP;
  POINT viewport;                        // logical (0,0) in device coordinates
  POINT current;                         // MoveToEx, logical
  std::optional<std::vector<RECT>> clip;  // device coordinates; none: only the surface's
};

struct Dc : Entry {
  Dc() : Entry(Kind::Dc) {}
  bool memory = false;
  // View DCs: the window's pixels, the client origin and the window system's clip, in pixels.
  PixelView view;
  POINT origin;
  RECT viewClip;
  DcState state;
  std::vector<DcState> saved;
};

// The lock every exported call holds.
std::recursive_mutex& Lock();

// The last error of the calling thread (the window system's).
void Fail(DWORD error);

// Thrown where a font must be measured and the painting library cannot be loaded (PaintTable.h).
struct NoPainting : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The one error boundary of every exported call: holds the lock, runs the body, and turns an
// exception into the call's failure value and last error.
template <class R, class F>
R Guarded(R failure, F&& body) {
  try {
    std::lock_guard lock(Lock());
    return body();
  } catch (const std::bad_alloc&) {
    Fail(ERROR_NOT_ENOUGH_MEMORY);
  } catch (const NoPainting&) {
    Fail(ERROR_MOD_NOT_FOUND);
  } catch (...) {
    Fail(ERROR_INVALID_PARAMETER);
  }
  return failure;
}

uintptr_t Insert(std::unique_ptr<Entry> entry);
Entry* Find(uintptr_t handle);
// Frees the slot; false for a stale handle.
bool Erase(uintptr_t handle);
// Every live DC, for the checks of DeleteObject and SelectObject.
std::vector<Dc*> LiveDcs();

template <class T>
T* Get(const void* handle, Kind kind) {
  Entry* e = Find(reinterpret_cast<uintptr_t>(handle));
  return e != nullptr && e->kind == kind ? static_cast<T*>(e) : nullptr;
}
inline Pen* GetPen(HGDIOBJ h) { return Get<Pen>(h, Kind::Pen); }
inline Brush* GetBrush(HGDIOBJ h) { return Get<Brush>(h, Kind::Brush); }
inline Font* GetFont(HGDIOBJ h) { return Get<Font>(h, Kind::Font); }
inline Bitmap* GetBitmap(HGDIOBJ h) { return Get<Bitmap>(h, Kind::Bitmap); }
inline Region* GetRegion(HGDIOBJ h) { return Get<Region>(h, Kind::Region); }
inline Dc* GetDc(HDC h) { return Get<Dc>(h, Kind::Dc); }
inline Icon* GetIcon(HICON h) { return Get<Icon>(h, Kind::Icon); }

template <class H>
H HandleOf(uintptr_t value) {
  return reinterpret_cast<H>(value);
}

// Stock objects (made once, at the first call).
HGDIOBJ Stock(int object);
HBITMAP DefaultBitmap();  // the 1x1 bitmap a new memory DC holds

// Turns a bottom-up DIB section's rows top-down for the guard's life.
class Upright {
 public:
  Upright() = default;
  explicit Upright(Bitmap* bitmap);
  ~Upright();
  Upright(const Upright&) = delete;
  Upright& operator=(const Upright&) = delete;

 private:
  Bitmap* m_Bitmap = nullptr;
};
void FlipRows(Bitmap& bitmap);

// Where a DC draws, in pixels: the view, and the device origin within it.
struct Target {
  std::unique_ptr<Upright> upright;
  PixelView view;
  POINT origin;  // device (0,0) in pixels
  std::vector<RECT> clip;  // in pixels, disjoint, inside the view
};
// False for a DC without pixels (never for a live DC: a memory DC always holds a bitmap).
bool TargetOf(Dc& dc, Target* target);
RECT ClipBoundsOf(const Target& target);

// Rectangle arithmetic. Coordinates from callers are clamped far outside any surface first, so
// that sums of them cannot overflow.
// Far enough for any window, near enough for Cairo's 24.8 fixed point after the offsets are added.
inline constexpr int64_t kFar = int64_t(1) << 21;
LONG Clamped(int64_t v);
RECT RectOf(int64_t left, int64_t top, int64_t right, int64_t bottom);  // clamped, as given
bool IsEmpty(const RECT& r);
RECT Intersect(const RECT& a, const RECT& b);
RECT Normalised(const RECT& r);  // clamped, left <= right, top <= bottom
void Subtract(const std::vector<RECT>& from, const RECT& hole, std::vector<RECT>* out);

// Colours: COLORREF (0x00BBGGRR) to an opaque pixel (0xAARRGGBB) and back.
constexpr uint32_t PixelOf(COLORREF c) {
  return 0xFF000000u | (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}
constexpr COLORREF ColourOf(uint32_t p) { return RGB(BYTE(p >> 16), BYTE(p >> 8), BYTE(p)); }

// The brush an HBRUSH argument names: a brush, or a COLOR_* index + 1.
Brush* BrushArgument(HBRUSH brush);
// The colour a pen or brush paints with in this DC (DC_PEN and DC_BRUSH take the DC's colours).
COLORREF PenColour(const Dc& dc, const Pen& pen);
COLORREF BrushColour(const Dc& dc, const Brush& brush);

// Fonts (Fonts.cpp): the font's metrics in pixels, from the table or measured by the painting
// library (NoPainting when it cannot be loaded).
const TEXTMETRICA& MetricsOf(Font& font);
Font* SelectedFont(Dc& dc);

}  // namespace platform::ui::gdi
