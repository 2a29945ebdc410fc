// The painting library, loaded at the first call that draws or measures, and the GDI calls that
// reach it. A call made when it cannot be loaded fails with ERROR_MOD_NOT_FOUND; why is traced
// once and kept (WhyNoPainting).

#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/ui/UiTrace.h"
#include "platform/ui/gdi/PaintTable.h"

namespace platform::ui::gdi {

namespace {

// Only the file name is fixed here; PaintLibraryPath puts the directory in front of it.
constexpr const char* kPaintLibrary = "libm470_ui_paint.so";

// The libraries the painting library needs, and the Debian package each comes from.
struct PackageRow {
  // Written without the version suffix, because the hint looks for this text inside the loader's
  // message: "libcairo.so" is found in "libcairo.so.2: cannot open shared object file".
  const char* soname;
  const char* package;
};
constexpr PackageRow kPackages[] = {
    {.soname = "libcairo.so", .package = "libcairo2"},
    {.soname = "libpangocairo-1.0.so", .package = "libpangocairo-1.0-0"},
    {.soname = "libpangoft2-1.0.so", .package = "libpangoft2-1.0-0"},
    {.soname = "libpango-1.0.so", .package = "libpango-1.0-0"},
    {.soname = "libfontconfig.so", .package = "libfontconfig1"},
    {.soname = "libpng16.so", .package = "libpng16-16"},
};

// Gives text to append to a reason, or an empty string when the loader's message names none of the
// libraries in the table. The first row that matches wins.
std::string MissingDependencyHint(const std::string& loaderError) {
  for (const PackageRow& row : kPackages)
    if (loaderError.find(row.soname) != std::string::npos) return std::string("; install Debian's package ") + row.package;
  return {};
}

// Beside this library, as the program found it (see the real-window library).
std::filesystem::path PaintLibraryPath() {
  // dladdr maps the address of Painting, a function linked into this library, back to the file it
  // was loaded from. On failure the path returned is empty, which OpenPainting turns into a reason
  // of its own.
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&Painting), &info) || !info.dli_fname) return {};
  return (std::filesystem::path(info.dli_fname).parent_path() / kPaintLibrary).lexically_normal();
}

// The outcome of the single load attempt: either a table and an empty reason, or null and the
// reason.
struct Load {
  const PaintTable* table = nullptr;
  std::string why;
};
// Kept apart from TheLoad so that PaintingLoaded can answer without starting a load itself.
std::atomic<bool> g_loaded{false};

// The function-local static runs the load once: threads that arrive meanwhile wait for it, and a
// failure is kept like a success, with no second attempt. Nothing called during the load may come
// back here through Painting or WhyNoPainting, since re-entering the initialiser of a static is
// undefined.
const Load& TheLoad() {
  static const Load load = [] {
    Load l;
    l.table = OpenPainting(PaintLibraryPath(), &l.why);
    if (l.table == nullptr) {
      l.why = OneLine(l.why);
      Trace("gdi: nothing can be drawn and no font measured (" + l.why + ")");
    } else {
      g_loaded.store(true);
    }
    return l;
  }();
  return load;
}

}  // namespace

// Writes `why` only on failure, and then without a null check, so callers must pass a string. It
// keeps no record of the result: the process-wide table and g_loaded belong to TheLoad.
const PaintTable* OpenPainting(const std::filesystem::path& library, std::string* why) {
  if (library.empty()) {
    *why = "the painting library cannot be found: the platform library's own path is unknown";
    return nullptr;
  }
  // Kept for the process's life: Pango, fontconfig and Cairo keep caches they never give back.
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (handle == nullptr) {
    // dlerror clears its message when read, so the text is copied at once, before the file checks
    // and the string building.
    const char* text = dlerror();
    const std::string loader = text ? text : "unknown error";
    // Only a path with a directory is tested for existence. dlopen looks up a bare name along the
    // loader's search path, so its absence from the current directory would prove nothing.
    std::error_code error;
    if (library.has_parent_path() && !std::filesystem::exists(library, error))
      *why = "the painting library " + library.string() + " is missing";
    else
      *why = "the painting library " + library.string() + " cannot be loaded (" + loader + ")" +
             MissingDependencyHint(loader);
    return nullptr;
  }
  auto entry = reinterpret_cast<PaintTableFn>(dlsym(handle, kPaintEntry));
  // The size is the table's first field, so it can be read before anything is known about the
  // fields after it. No function pointer in the table is used until the size has matched.
  const PaintTable* table = entry != nullptr ? entry() : nullptr;
  if (entry == nullptr) {
    *why = "the painting library " + library.string() + " has no " + kPaintEntry;
  } else if (table == nullptr || table->size != sizeof(PaintTable)) {
    *why = "the painting library " + library.string() + " is of another build than the platform library";
    table = nullptr;
  }
  // Gives back this call's handle only; RTLD_NODELETE keeps the library mapped all the same.
  if (table == nullptr) dlclose(handle);
  return table;
}

// After the first call this costs only the check of an initialised static, so the wrappers below
// fetch the table on each call rather than hold a copy.
const PaintTable* Painting() { return TheLoad().table; }

bool PaintingLoaded() { return g_loaded.load(); }

// Returns a copy of the reason, already put through OneLine by TheLoad.
std::string WhyNoPainting() { return TheLoad().why; }

}  // namespace platform::ui::gdi

namespace platform::ui {

using namespace gdi;

// This and the wrappers below pass their arguments on unchecked. The value given to Painted is
// what the caller gets when there is no table, so it must be the failure value of that GDI call:
// FALSE_ here, 0 for the calls that return an int.
BOOL Polyline(HDC dc, const POINT* points, int count) {
  return Painted(FALSE_, [&](const PaintTable& p) { return p.polyline(dc, points, count); });
}

BOOL LineTo(HDC dc, int x, int y) {
  return Painted(FALSE_, [&](const PaintTable& p) { return p.lineTo(dc, x, y); });
}

BOOL Polygon(HDC dc, const POINT* points, int count) {
  return Painted(FALSE_, [&](const PaintTable& p) { return p.polygon(dc, points, count); });
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
  return Painted(FALSE_, [&](const PaintTable& p) { return p.rectangle(dc, left, top, right, bottom); });
}

BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height) {
  return Painted(FALSE_, [&](const PaintTable& p) { return p.roundRect(dc, left, top, right, bottom, width, height); });
}

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
  return Painted(FALSE_, [&](const PaintTable& p) { return p.ellipse(dc, left, top, right, bottom); });
}

BOOL Arc(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd) {
  return Painted(FALSE_,
                 [&](const PaintTable& p) { return p.arc(dc, left, top, right, bottom, xStart, yStart, xEnd, yEnd); });
}

BOOL Chord(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd) {
  return Painted(FALSE_,
                 [&](const PaintTable& p) { return p.chord(dc, left, top, right, bottom, xStart, yStart, xEnd, yEnd); });
}

BOOL Pie(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd) {
  return Painted(FALSE_,
                 [&](const PaintTable& p) { return p.pie(dc, left, top, right, bottom, xStart, yStart, xEnd, yEnd); });
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  return Painted(0, [&](const PaintTable& p) { return p.fillRect(dc, rect, brush); });
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
  return Painted(0, [&](const PaintTable& p) { return p.frameRect(dc, rect, brush); });
}

BOOL DrawFocusRect(HDC dc, const RECT* rect) {
  return Painted(FALSE_, [&](const PaintTable& p) { return p.drawFocusRect(dc, rect); });
}

// The rectangle is not const because GDI's BF_ADJUST flag shrinks it to the inner area; the
// caller's own pointer is passed on for that.
BOOL DrawEdge(HDC dc, RECT* rect, UINT edge, UINT flags) {
  return Painted(FALSE_, [&](const PaintTable& p) { return p.drawEdge(dc, rect, edge, flags); });
}

BOOL DrawFrameControl(HDC dc, RECT* rect, UINT type, UINT state) {
  return Painted(FALSE_, [&](const PaintTable& p) { return p.drawFrameControl(dc, rect, type, state); });
}

BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT step, HBRUSH flicker, UINT flags) {
  return Painted(FALSE_, [&](const PaintTable& p) {
    return p.drawIconEx(dc, x, y, icon, width, height, step, flicker, flags);
  });
}

// In GDI's terms a width and height of 0 without DI_DEFAULTSIZE ask for the icon's own size. Step
// 0 and no flicker brush mean the first frame, drawn directly.
BOOL DrawIcon(HDC dc, int x, int y, HICON icon) { return DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL); }

BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, const char* text, UINT length, const int* dx) {
  return Painted(FALSE_, [&](const PaintTable& p) { return p.extTextOut(dc, x, y, options, rect, text, length, dx); });
}

// With GDI's DT_CALCRECT the rectangle is an output, so it goes through as the caller's pointer.
int DrawTextA(HDC dc, const char* text, int length, RECT* rect, UINT format) {
  return Painted(0, [&](const PaintTable& p) { return p.drawText(dc, text, length, rect, format); });
}

// Without a table `size` is left as it was, so callers must look at the result before using it.
BOOL GetTextExtentPoint32A(HDC dc, const char* text, int length, SIZE* size) {
  return Painted(FALSE_, [&](const PaintTable& p) { return p.textExtent(dc, text, length, size); });
}

// Does not go through Painted: a failure to write a file is reported in errno rather than as the
// last error, so a missing library shows as ENOENT.
bool WritePixelsPng(const PixelView& view, const char* path) {
  const PaintTable* p = Painting();
  if (p == nullptr) {
    errno = ENOENT;
    return false;
  }
  return p->writePixelsPng(view, path);
}

bool WriteBitmapPng(HBITMAP bitmap, const char* path) {
  const PaintTable* p = Painting();
  if (p == nullptr) {
    errno = ENOENT;
    return false;
  }
  return p->writeBitmapPng(bitmap, path);
}

// Without a table the outputs are left untouched, and neither errno nor the last error is set.
bool ReadPngPixels(const char* path, std::vector<uint32_t>* pixels, int* width, int* height) {
  const PaintTable* p = Painting();
  return p != nullptr && p->readPngPixels(path, pixels, width, height);
}

}  // namespace platform::ui
