// The handle table, stock objects, system colours, and the rectangle arithmetic of clips.

#include "platform/ui/gdi/GdiTable.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "platform/ui/Window.h"

namespace platform::ui::gdi {

namespace {

// Maps integer handles to heap-owned GDI objects, and turns a DC into the pixels and clip that
// drawing works on. Insert packs a slot's generation and index into a handle, Find accepts it only
// while both still match, and Erase moves the generation on. Stock objects and system colour
// brushes sit in the same table, made on the first request for one. Apart from GetSysColorBrush
// and GetStockObject, the functions that touch the table take no lock themselves: the caller holds
// Lock() across the lookup and the use of what it returns.
struct Slot {
  // Starts at 1, so a handle lies above kIndexMask and cannot be mistaken for null or for the
  // small colour numbers BrushArgument accepts.
  uint32_t generation = 1;
  // Owned through a pointer, so an Entry* from Find stays valid when Insert grows the slot vector;
  // a Slot reference does not.
  std::unique_ptr<Entry> entry;
};

struct Table {
  std::recursive_mutex mutex;
  std::vector<Slot> slots;
  // Indexes of emptied slots, reused last in, first out. A retired slot is not listed here.
  std::vector<uint32_t> free;
  bool stockMade = false;
  // Indexed by the stock object number. A number that MakeStock does not fill stays 0, which Stock
  // returns as a null handle.
  std::array<uintptr_t, DC_PEN + 1> stock{};
  std::array<uintptr_t, kSysColorCount> sysBrushes{};
  uintptr_t defaultBitmap = 0;
};

// Never destroyed: threads may paint while the process exits.
Table& TheTable() {
  static Table* table = new Table;
  return *table;
}

// The low 24 bits hold the slot index plus one, the bits above them the generation. The first
// object in slot 0 gets (1 << 24) | 1 = 0x1000001.
constexpr int kIndexBits = 24;
constexpr uintptr_t kIndexMask = (uintptr_t(1) << kIndexBits) - 1;

struct SysColourRow {
  int index;
  COLORREF colour;
};
// The classic Windows 2000 scheme.
constexpr SysColourRow kSysColours[] = {
    {.index = COLOR_SCROLLBAR, .colour = RGB(212, 208, 200)},
    {.index = COLOR_BACKGROUND, .colour = RGB(58, 110, 165)},
    {.index = COLOR_ACTIVECAPTION, .colour = RGB(10, 36, 106)},
    {.index = COLOR_INACTIVECAPTION, .colour = RGB(128, 128, 128)},
    {.index = COLOR_MENU, .colour = RGB(212, 208, 200)},
    {.index = COLOR_WINDOW, .colour = RGB(255, 255, 255)},
    {.index = COLOR_WINDOWFRAME, .colour = RGB(0, 0, 0)},
    {.index = COLOR_MENUTEXT, .colour = RGB(0, 0, 0)},
    {.index = COLOR_WINDOWTEXT, .colour = RGB(0, 0, 0)},
    {.index = COLOR_CAPTIONTEXT, .colour = RGB(255, 255, 255)},
    {.index = COLOR_ACTIVEBORDER, .colour = RGB(212, 208, 200)},
    {.index = COLOR_INACTIVEBORDER, .colour = RGB(212, 208, 200)},
    {.index = COLOR_APPWORKSPACE, .colour = RGB(128, 128, 128)},
    {.index = COLOR_HIGHLIGHT, .colour = RGB(10, 36, 106)},
    {.index = COLOR_HIGHLIGHTTEXT, .colour = RGB(255, 255, 255)},
    {.index = COLOR_BTNFACE, .colour = RGB(212, 208, 200)},
    {.index = COLOR_BTNSHADOW, .colour = RGB(128, 128, 128)},
    {.index = COLOR_GRAYTEXT, .colour = RGB(128, 128, 128)},
    {.index = COLOR_BTNTEXT, .colour = RGB(0, 0, 0)},
    {.index = COLOR_INACTIVECAPTIONTEXT, .colour = RGB(212, 208, 200)},
    {.index = COLOR_BTNHIGHLIGHT, .colour = RGB(255, 255, 255)},
    {.index = COLOR_3DDKSHADOW, .colour = RGB(64, 64, 64)},
    {.index = COLOR_3DLIGHT, .colour = RGB(212, 208, 200)},
    {.index = COLOR_INFOTEXT, .colour = RGB(0, 0, 0)},
    {.index = COLOR_INFOBK, .colour = RGB(255, 255, 225)},
    {.index = 25, .colour = RGB(181, 181, 181)},
    {.index = COLOR_HOTLIGHT, .colour = RGB(0, 0, 128)},
    {.index = COLOR_GRADIENTACTIVECAPTION, .colour = RGB(166, 202, 240)},
    {.index = COLOR_GRADIENTINACTIVECAPTION, .colour = RGB(192, 192, 192)},
    {.index = 29, .colour = RGB(10, 36, 106)},
    {.index = 30, .colour = RGB(212, 208, 200)},
};
// Checks the row count only. The indexes must also be distinct and below kSysColorCount, because
// MakeStock uses them as subscripts of sysBrushes.
static_assert(std::size(kSysColours) == kSysColorCount);

struct StockFontRow {
  int object;
  const char* face;
  // As in LOGFONT, a positive height is that of the character cell and a negative one that of the
  // characters alone.
  LONG height;
  LONG weight;
  BYTE pitch;
};
constexpr StockFontRow kStockFonts[] = {
    {.object = OEM_FIXED_FONT, .face = "Terminal", .height = 12, .weight = FW_NORMAL, .pitch = FIXED_PITCH},
    {.object = ANSI_FIXED_FONT, .face = "Courier", .height = -13, .weight = FW_NORMAL, .pitch = FIXED_PITCH},
    {.object = ANSI_VAR_FONT, .face = "MS Sans Serif", .height = -11, .weight = FW_NORMAL, .pitch = VARIABLE_PITCH},
    {.object = SYSTEM_FONT, .face = "System", .height = 16, .weight = FW_BOLD, .pitch = VARIABLE_PITCH},
    {.object = DEVICE_DEFAULT_FONT, .face = "System", .height = 16, .weight = FW_BOLD, .pitch = VARIABLE_PITCH},
    {.object = SYSTEM_FIXED_FONT, .face = "Fixedsys", .height = 15, .weight = FW_NORMAL, .pitch = FIXED_PITCH},
    {.object = DEFAULT_GUI_FONT, .face = "MS Shell Dlg", .height = -11, .weight = FW_NORMAL, .pitch = DEFAULT_PITCH},
};

// The flag makes DeleteObject and DestroyIcon refuse the object. It is set first because Insert
// takes the entry over.
uintptr_t InsertStock(std::unique_ptr<Entry> entry) {
  entry->stock = true;
  return Insert(std::move(entry));
}

uintptr_t StockBrush(COLORREF colour, UINT style) {
  auto b = std::make_unique<Brush>();
  b->colour = colour;
  b->style = style;
  return InsertStock(std::move(b));
}

uintptr_t StockPen(COLORREF colour, int style) {
  auto p = std::make_unique<Pen>();
  p->colour = colour;
  p->style = style;
  return InsertStock(std::move(p));
}

// Must run under the lock, since stockMade is a plain bool. The objects go in through Insert,
// which uses TheTable() and not Made(), so making them does not come back here.
void MakeStock(Table& t) {
  if (t.stockMade) return;
  t.stockMade = true;
  t.stock[WHITE_BRUSH] = StockBrush(RGB(255, 255, 255), BS_SOLID);
  t.stock[LTGRAY_BRUSH] = StockBrush(RGB(192, 192, 192), BS_SOLID);
  t.stock[GRAY_BRUSH] = StockBrush(RGB(128, 128, 128), BS_SOLID);
  t.stock[DKGRAY_BRUSH] = StockBrush(RGB(64, 64, 64), BS_SOLID);
  t.stock[BLACK_BRUSH] = StockBrush(RGB(0, 0, 0), BS_SOLID);
  t.stock[NULL_BRUSH] = StockBrush(0, BS_NULL);
  t.stock[WHITE_PEN] = StockPen(RGB(255, 255, 255), PS_SOLID);
  t.stock[BLACK_PEN] = StockPen(RGB(0, 0, 0), PS_SOLID);
  t.stock[NULL_PEN] = StockPen(0, PS_NULL);
  {
    // These two carry no colour of their own: the flag sends PenColour and BrushColour to the DC's
    // current colours, so one shared object can paint differently in each DC.
    auto b = std::make_unique<Brush>();
    b->dcBrush = true;
    t.stock[DC_BRUSH] = InsertStock(std::move(b));
    auto p = std::make_unique<Pen>();
    p->dcPen = true;
    t.stock[DC_PEN] = InsertStock(std::move(p));
  }
  for (const StockFontRow& row : kStockFonts) {
    auto f = std::make_unique<Font>();
    f->log.lfHeight = row.height;
    f->log.lfWeight = row.weight;
    f->log.lfPitchAndFamily = row.pitch;
    std::snprintf(f->log.lfFaceName, sizeof f->log.lfFaceName, "%s", row.face);
    t.stock[row.object] = InsertStock(std::move(f));
  }
  for (const SysColourRow& row : kSysColours) t.sysBrushes[row.index] = StockBrush(row.colour, BS_SOLID);
  // One opaque black pixel. A memory DC holding it always has something to draw on, so TargetOf
  // finds a bitmap before the program selects its own.
  auto bitmap = std::make_unique<Bitmap>();
  bitmap->width = bitmap->height = 1;
  bitmap->bitsPerPixel = 1;
  bitmap->monochrome = true;
  bitmap->pixels.assign(1, 0xFF000000u);
  t.defaultBitmap = InsertStock(std::move(bitmap));
}

Table& Made() {
  Table& t = TheTable();
  MakeStock(t);
  return t;
}

}  // namespace

// Reaches the mutex through TheTable(), not Made(): the stock objects may only be made once the
// lock is held. The mutex is recursive because exported calls use each other, as BrushArgument
// does with GetSysColorBrush.
std::recursive_mutex& Lock() { return TheTable().mutex; }

// Takes ownership and returns the handle, or 0 when the index space is used up. In that last case
// the entry is destroyed with the parameter.
uintptr_t Insert(std::unique_ptr<Entry> entry) {
  Table& t = TheTable();
  uint32_t index;
  if (!t.free.empty()) {
    index = t.free.back();
    t.free.pop_back();
  } else {
    // The stored number is index + 1 and must fit the mask, so the last index handed out is
    // kIndexMask - 1.
    if (t.slots.size() >= kIndexMask) return 0;
    index = uint32_t(t.slots.size());
    t.slots.emplace_back();
  }
  Slot& slot = t.slots[index];
  slot.entry = std::move(entry);
  return (uintptr_t(slot.generation) << kIndexBits) | (index + 1);
}

// Null for a zero, unknown or stale handle. After slot 0 is freed once its generation is 2, so the
// old 0x1000001 no longer matches even if a new object lives there.
Entry* Find(uintptr_t handle) {
  Table& t = TheTable();
  const uintptr_t index = (handle & kIndexMask);
  if (index == 0 || index > t.slots.size()) return nullptr;
  Slot& slot = t.slots[index - 1];
  if (slot.entry == nullptr || (handle >> kIndexBits) != slot.generation) return nullptr;
  return slot.entry.get();
}

bool Erase(uintptr_t handle) {
  if (Find(handle) == nullptr) return false;
  Table& t = TheTable();
  const uint32_t index = uint32_t(handle & kIndexMask) - 1;
  Slot& slot = t.slots[index];
  // Held until the function returns, so the object's destructor runs after the slot has its new
  // generation and is back on the free list.
  std::unique_ptr<Entry> gone = std::move(slot.entry);
  // A generation that wraps would let a very old handle name a new object; retire the slot instead.
  if (++slot.generation < (uint32_t(1) << 31)) t.free.push_back(index);
  return true;
}

// The pointers are borrowed from the table and hold only while the caller keeps the lock and
// erases no DC.
std::vector<Dc*> LiveDcs() {
  std::vector<Dc*> dcs;
  for (Slot& slot : TheTable().slots)
    if (slot.entry != nullptr && slot.entry->kind == Kind::Dc) dcs.push_back(static_cast<Dc*>(slot.entry.get()));
  return dcs;
}

HGDIOBJ Stock(int object) {
  Table& t = Made();
  if (object < 0 || object > DC_PEN) return nullptr;
  return HandleOf<HGDIOBJ>(t.stock[object]);
}

HBITMAP DefaultBitmap() { return HandleOf<HBITMAP>(Made().defaultBitmap); }

void Fail(DWORD error) { platform::ui::SetLastError(error); }

// Right and bottom are exclusive, so a rectangle with left equal to right covers nothing. Inverted
// ones count as empty too.
bool IsEmpty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  // Gives all empty results one form, all zeros, instead of an inverted rectangle whose edges
  // could mislead later arithmetic.
  if (IsEmpty(r)) r = RECT{};
  return r;
}

// Takes 64 bits so that callers can add offsets before clamping; the result lies within 2^21 =
// 2097152 either side of zero and fits a LONG.
LONG Clamped(int64_t v) { return LONG(std::clamp(v, -kFar, kFar)); }

RECT RectOf(int64_t left, int64_t top, int64_t right, int64_t bottom) {
  return RECT{Clamped(left), Clamped(top), Clamped(right), Clamped(bottom)};
}

// Clamps first, then orders the edges: (30, 5, 10, 20) becomes (10, 5, 30, 20).
RECT Normalised(const RECT& r) {
  const RECT c = RectOf(r.left, r.top, r.right, r.bottom);
  return RECT{std::min(c.left, c.right), std::min(c.top, c.bottom), std::max(c.left, c.right),
              std::max(c.top, c.bottom)};
}

// Disjoint input gives disjoint output. The result is built aside and moved at the end, so out may
// point at the same vector as from.
void Subtract(const std::vector<RECT>& from, const RECT& hole, std::vector<RECT>* out) {
  std::vector<RECT> result;
  for (const RECT& r : from) {
    const RECT cut = Intersect(r, hole);
    if (IsEmpty(cut)) {
      result.push_back(r);
      continue;
    }
    // The strips above and below take the full width, the side pieces only the height of the cut,
    // so none overlap. Cutting (3,3,6,6) from (0,0,10,10) leaves (0,0,10,3), (0,6,10,10),
    // (0,3,3,6) and (6,3,10,6). Pieces of no size are dropped below, so a hole that covers r
    // leaves nothing.
    const RECT parts[] = {
        {r.left, r.top, r.right, cut.top},
        {r.left, cut.bottom, r.right, r.bottom},
        {r.left, cut.top, cut.left, cut.bottom},
        {cut.right, cut.top, r.right, cut.bottom},
    };
    for (const RECT& p : parts)
      if (!IsEmpty(p)) result.push_back(p);
  }
  *out = std::move(result);
}

// Swaps in place, so a pixel pointer held by a DIB section's owner stays valid. With an odd height
// the middle row stays put, and a second call undoes the first.
void FlipRows(Bitmap& bitmap) {
  for (int top = 0, bottom = bitmap.height - 1; top < bottom; ++top, --bottom)
    std::swap_ranges(bitmap.pixels.begin() + size_t(top) * bitmap.width,
                     bitmap.pixels.begin() + size_t(top + 1) * bitmap.width,
                     bitmap.pixels.begin() + size_t(bottom) * bitmap.width);
}

// For a null or top-down bitmap m_Bitmap stays null and the destructor does nothing.
Upright::Upright(Bitmap* bitmap) {
  if (bitmap == nullptr || !bitmap->bottomUp) return;
  m_Bitmap = bitmap;
  // Counts nested guards. When source and destination are the same bitmap, a second flip would
  // turn the rows upside down again, so only the first guard flips and the last one restores.
  if (m_Bitmap->uprightUsers++ == 0) FlipRows(*m_Bitmap);
}

Upright::~Upright() {
  if (m_Bitmap != nullptr && --m_Bitmap->uprightUsers == 0) FlipRows(*m_Bitmap);
}

// The clip may end up empty and the result still be true: there is a surface, but nothing of it
// may be painted.
bool TargetOf(Dc& dc, Target* target) {
  if (dc.memory) {
    Bitmap* bitmap = GetBitmap(dc.state.bitmap);
    if (bitmap == nullptr) return false;
    // The guard lives in the target, so the rows stay top-down until the caller drops the target.
    // It must not outlive the bitmap or the lock.
    target->upright = std::make_unique<Upright>(bitmap);
    target->view = bitmap->View();
    target->origin = POINT{};
    target->clip.assign(1, RECT{0, 0, bitmap->width, bitmap->height});
  } else {
    if (dc.view.pixels == nullptr) return false;
    target->view = dc.view;
    target->origin = dc.origin;
    target->clip.assign(1, Intersect(dc.viewClip, RECT{0, 0, dc.view.width, dc.view.height}));
  }
  // No clip means the whole surface, whereas a clip with no rectangles lets nothing through, since
  // the loop then adds nothing.
  if (dc.state.clip) {
    std::vector<RECT> clipped;
    for (const RECT& base : target->clip)
      for (const RECT& c : *dc.state.clip) {
        // The DC's clip is in device coordinates and the view in pixels: with an origin of 100, a
        // left edge of 10 becomes 110. The sums are made in 64 bits and then clamped.
        const RECT moved = RectOf(int64_t(c.left) + target->origin.x, int64_t(c.top) + target->origin.y,
                                  int64_t(c.right) + target->origin.x, int64_t(c.bottom) + target->origin.y);
        const RECT r = Intersect(base, moved);
        if (!IsEmpty(r)) clipped.push_back(r);
      }
    target->clip = std::move(clipped);
  }
  // Needed when the DC has no clip of its own: the base rectangle can be empty if the window
  // system's clip misses the view.
  std::erase_if(target->clip, [](const RECT& r) { return IsEmpty(r); });
  return true;
}

RECT ClipBoundsOf(const Target& target) {
  if (target.clip.empty()) return RECT{};
  RECT box = target.clip.front();
  for (const RECT& r : target.clip) {
    box.left = std::min(box.left, r.left);
    box.top = std::min(box.top, r.top);
    box.right = std::max(box.right, r.right);
    box.bottom = std::max(box.bottom, r.bottom);
  }
  return box;
}

// Class brushes may be given as a colour number plus one, so COLOR_WINDOW + 1 yields the brush
// stored at COLOR_WINDOW. Other values are looked up as handles, and null comes back if nothing
// matches.
Brush* BrushArgument(HBRUSH brush) {
  const uintptr_t value = reinterpret_cast<uintptr_t>(brush);
  if (value >= 1 && value <= uintptr_t(kSysColorCount)) return GetBrush(GetSysColorBrush(int(value - 1)));
  return GetBrush(brush);
}

COLORREF PenColour(const Dc& dc, const Pen& pen) { return pen.dcPen ? dc.state.dcPenColour : pen.colour; }
COLORREF BrushColour(const Dc& dc, const Brush& brush) {
  return brush.dcBrush ? dc.state.dcBrushColour : brush.colour;
}

}  // namespace platform::ui::gdi

namespace platform::ui {

using namespace gdi;

// Reads only the constant table, so it takes no lock. An unknown index gives 0, which is also the
// value of black.
COLORREF GetSysColor(int index) {
  for (const SysColourRow& row : kSysColours)
    if (row.index == index) return row.colour;
  return 0;
}

HBRUSH GetSysColorBrush(int index) {
  std::lock_guard lock(Lock());
  if (index < 0 || index >= kSysColorCount) return nullptr;
  return HandleOf<HBRUSH>(Made().sysBrushes[index]);
}

// The null check catches both numbers out of range and numbers in range that have no object.
HGDIOBJ GetStockObject(int object) {
  std::lock_guard lock(Lock());
  HGDIOBJ h = Stock(object);
  if (h == nullptr) Fail(ERROR_INVALID_PARAMETER);
  return h;
}

}  // namespace platform::ui
