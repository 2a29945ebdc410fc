/*
 * Keeps dialog templates, strings and images in memory for each module and answers Windows-style
 * load calls from that store. A module handle is the address of an entry in one process-wide
 * registry, and a single mutex guards that registry. Callers register a module, add resources to
 * it and look them up by name or number; the add and load calls take a null handle as the
 * program's own module. Dialogs and strings are tried in the thread's language first and then in
 * the neutral one, while images have no language.
 */
#include "platform/ui/Resources.h"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>

#include "platform/text/NoCase.h"
#include "platform/ui/UiTrace.h"
#include "platform/ui/Window.h"
#include "platform/ui/gdi/Gdi.h"

namespace platform::ui {

// What an HINSTANCE points to here; its address is the handle, so an entry must not move once
// handed out.
struct ModuleObject {
  std::string name;
};

namespace {

// A resource name as a key: text as written, a number as "#n" (the form Windows reads too).
std::string NameKey(const char* name) {
  if (!name) return {};
  // A number passed through MAKEINTRESOURCE, such as 101, gives "#101", so it finds the same entry
  // as the text "#101".
  if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<uintptr_t>(name));
  return name;
}

using NameLang = std::tuple<std::string, WORD>;
// Orders by name without regard to case, then by language. "About" and "ABOUT" in one language are
// one key, but the same name in two languages gives two entries.
struct NameLangLess {
  bool operator()(const NameLang& a, const NameLang& b) const {
    text::NoCaseLess less;
    if (less(std::get<0>(a), std::get<0>(b))) return true;
    if (less(std::get<0>(b), std::get<0>(a))) return false;
    return std::get<1>(a) < std::get<1>(b);
  }
};

struct ModuleResources {
  // Templates are handed out by pointer: each stays alive for the process, a replaced one too.
  std::map<NameLang, std::shared_ptr<const DialogTemplate>, NameLangLess> dialogs;
  std::vector<std::shared_ptr<const DialogTemplate>> replaced;
  std::map<std::pair<UINT, WORD>, std::string> strings;
  // Indexed by IMAGE_BITMAP, IMAGE_ICON and IMAGE_CURSOR (0 to 2), so a type must be checked
  // against IMAGE_CURSOR before it is used here.
  std::map<std::string, ImageResource, text::NoCaseLess> images[3];
  std::map<std::tuple<std::string, UINT>, void*> shared;  // LR_SHARED handles
};

struct Registry {
  std::mutex lock;
  std::deque<ModuleObject> modules;  // never freed: a module handle stays valid for the process
  std::map<std::string, ModuleObject*, text::NoCaseLess> byName;
  std::map<const ModuleObject*, ModuleResources> resources;
};

Registry& Modules() {
  static Registry* registry = new Registry;  // lives to the end: libraries look up at exit too
  return *registry;
}

// Each thread starts out neutral, and a change on one thread leaves lookups on the others as they
// were.
thread_local WORD t_language = kLanguageNeutral;

// Finds or creates the module, so a repeated name gives the same handle whatever its case. The
// caller must hold the lock: std::mutex cannot be taken twice by one thread.
HINSTANCE RegisterLocked(Registry& r, const char* name) {
  const std::string key = name ? name : "";
  if (const auto it = r.byName.find(key); it != r.byName.end()) return it->second;
  // Growing a deque at its end leaves references to its elements valid, which keeps earlier
  // handles good. A vector would move the objects.
  ModuleObject& m = r.modules.emplace_back(ModuleObject{key});
  r.byName.emplace(key, &m);
  // Creates the empty resource set at once. Find and ModuleName use its presence as the test for a
  // real module handle.
  r.resources[&m];
  return &m;
}

// The module's resources (null: the program's own), or null for a handle that is no module.
// Caller holds the lock.
ModuleResources* Find(Registry& r, HINSTANCE module) {
  if (!module) module = RegisterLocked(r, "");
  const auto it = r.resources.find(module);
  return it == r.resources.end() ? nullptr : &it->second;
}

void AddImage(HINSTANCE module, const char* name, ImageResource image, UINT type) {
  Registry& r = Modules();
  std::lock_guard g(r.lock);
  // A handle that is no module drops the image without an error; a name already present gets the
  // new image.
  if (ModuleResources* res = Find(r, module)) res->images[type][NameKey(name)] = std::move(image);
}

// Nearest-neighbour scaling to the size a caller asked for.
ImageResource Scaled(const ImageResource& in, int width, int height) {
  // A size with zero in either direction means "as stored", so giving just a width does not scale.
  // The checks on the input size also keep the divisions below from dividing by zero.
  if (width <= 0 || height <= 0 || (width == in.width && height == in.height) || in.width <= 0 || in.height <= 0) {
    return in;
  }
  ImageResource out;
  out.width = width;
  out.height = height;
  // The hot spot moves with the picture: x = 3 in an image 4 wide becomes 3 * 8 / 4 = 6 at width
  // 8. The 64-bit product avoids overflow before the division.
  out.hotSpot = {LONG(int64_t(in.hotSpot.x) * width / in.width), LONG(int64_t(in.hotSpot.y) * height / in.height)};
  out.pixels.resize(size_t(width) * height);
  for (int y = 0; y < height; ++y) {
    // Picks the source row by rounding down: going from 4 rows to 8, row 5 reads row 5 * 4 / 8 =
    // 2. The pixels must hold width * height entries, stored row by row.
    const uint32_t* src = &in.pixels[size_t(int64_t(y) * in.height / height) * in.width];
    uint32_t* dst = &out.pixels[size_t(y) * width];
    for (int x = 0; x < width; ++x) dst[x] = src[int64_t(x) * in.width / width];
  }
  return out;
}

void* MakeHandle(const ImageResource& image, UINT type) {
  if (type == IMAGE_BITMAP) return CreateBitmapFromBgra(image.width, image.height, image.pixels.data());
  return CreateIconFromBgra(image.width, image.height, image.pixels.data(), image.hotSpot.x, image.hotSpot.y);
}

}  // namespace

HINSTANCE RegisterModule(const char* name) {
  Registry& r = Modules();
  std::lock_guard g(r.lock);
  return RegisterLocked(r, name ? name : "");
}

// Unlike RegisterModule, an unknown name gives null and creates nothing. Null asks for the
// program's own module, which is created if need be.
HINSTANCE GetModuleHandleA(const char* name) {
  Registry& r = Modules();
  std::lock_guard g(r.lock);
  if (!name) return RegisterLocked(r, "");
  const auto it = r.byName.find(name);
  return it == r.byName.end() ? nullptr : it->second;
}

std::string ModuleName(HINSTANCE module) {
  Registry& r = Modules();
  std::lock_guard g(r.lock);
  // The handle is looked up before it is dereferenced, so an unknown pointer gives an empty name.
  // Null does too; it is not turned into the program's own module here.
  return r.resources.count(module) ? module->name : std::string();
}

void AddDialogTemplate(HINSTANCE module, const char* name, DialogTemplate dialog, WORD language) {
  Registry& r = Modules();
  std::lock_guard g(r.lock);
  ModuleResources* res = Find(r, module);
  if (!res) return;
  auto& slot = res->dialogs[{NameKey(name), language}];
  // FindDialogTemplate has given out raw pointers to the old template, so it is moved to the
  // keep-alive list before the slot is overwritten.
  if (slot) res->replaced.push_back(slot);
  slot = std::make_shared<const DialogTemplate>(std::move(dialog));
}

const DialogTemplate* FindDialogTemplate(HINSTANCE module, const char* name) {
  Registry& r = Modules();
  std::lock_guard g(r.lock);
  ModuleResources* res = Find(r, module);
  if (!res || !name) return nullptr;
  const std::string key = NameKey(name);
  // The neutral entry is the fallback when the thread's language has none. The pointer returned
  // outlives the lock because templates are never freed.
  for (const WORD language : {t_language, kLanguageNeutral}) {
    if (const auto it = res->dialogs.find({key, language}); it != res->dialogs.end()) return it->second.get();
  }
  return nullptr;
}

void AddString(HINSTANCE module, UINT id, std::string text, WORD language) {
  Registry& r = Modules();
  std::lock_guard g(r.lock);
  if (ModuleResources* res = Find(r, module)) res->strings[{id, language}] = std::move(text);
}

// Copies the text and returns its length without the terminator. A missing string returns 0 with
// an empty buffer and ERROR_FILE_NOT_FOUND; a stored empty string also returns 0 but sets no
// error.
int LoadStringA(HINSTANCE module, UINT id, char* buffer, int size) {
  Registry& r = Modules();
  std::lock_guard g(r.lock);
  ModuleResources* res = Find(r, module);
  if (!res) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  if (!buffer || size <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  for (const WORD language : {t_language, kLanguageNeutral}) {
    const auto it = res->strings.find({id, language});
    if (it == res->strings.end()) continue;
    // One byte is kept for the terminator: with size 5, "Cancel" is cut to "Canc" and 4 is
    // returned.
    const int n = int(std::min<size_t>(it->second.size(), size_t(size - 1)));
    std::copy_n(it->second.data(), n, buffer);
    buffer[n] = '\0';
    return n;
  }
  buffer[0] = '\0';
  SetLastError(ERROR_FILE_NOT_FOUND);
  return 0;
}

void AddBitmap(HINSTANCE module, const char* name, ImageResource image) {
  AddImage(module, name, std::move(image), IMAGE_BITMAP);
}
void AddIcon(HINSTANCE module, const char* name, ImageResource image) {
  AddImage(module, name, std::move(image), IMAGE_ICON);
}
void AddCursor(HINSTANCE module, const char* name, ImageResource image) {
  AddImage(module, name, std::move(image), IMAGE_CURSOR);
}

// Copies the image out under the lock, so the caller can scale it afterwards without holding the
// lock. On failure the caller's image is left untouched.
bool FindImageResource(HINSTANCE module, const char* name, UINT type, ImageResource* image) {
  if (type > IMAGE_CURSOR || !name || !image) return false;
  Registry& r = Modules();
  std::lock_guard g(r.lock);
  ModuleResources* res = Find(r, module);
  if (!res) return false;
  const auto it = res->images[type].find(NameKey(name));
  if (it == res->images[type].end()) return false;
  *image = it->second;
  return true;
}

HBITMAP LoadBitmapA(HINSTANCE module, const char* name) {
  // Size 0 by 0 keeps the stored size, and without LR_SHARED each call makes a bitmap of its own.
  return static_cast<HBITMAP>(LoadImageA(module, name, IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
}

// Gets the pixels from a file or from the module, settles the size, then makes the handle.
// Exceptions stop here and become a null result with ERROR_NOT_ENOUGH_MEMORY, as callers of a
// Windows-style function expect no throw.
void* LoadImageA(HINSTANCE module, const char* name, UINT type, int width, int height, UINT flags) {
  try {
    if (!name || type > IMAGE_CURSOR || width < 0 || height < 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    ImageResource image;
    // Files are read for bitmaps only, and the name must be a real path, not a number. This branch
    // returns before LR_SHARED is looked at.
    if (flags & LR_LOADFROMFILE) {
      if (type != IMAGE_BITMAP || IS_INTRESOURCE(name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
      std::string why;
      if (!ReadBmpFile(name, &image, &why)) {
        Trace("LoadImage \"" + OneLine(name) + "\" refused: " + why);
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
      }
      return MakeHandle(Scaled(image, width, height), type);
    }
    if (!FindImageResource(module, name, type, &image)) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
    // The system size applies when both sizes are zero. It is settled before the shared key is
    // built, so a default-size request and an explicit one of the same size share a handle.
    if ((flags & LR_DEFAULTSIZE) && type != IMAGE_BITMAP && width == 0 && height == 0) {
      width = GetSystemMetrics(type == IMAGE_ICON ? SM_CXICON : SM_CXCURSOR);
      height = GetSystemMetrics(type == IMAGE_ICON ? SM_CYICON : SM_CYCURSOR);
    }
    if (!(flags & LR_SHARED)) return MakeHandle(Scaled(image, width, height), type);

    // A shared image is made once and never destroyed by its users, as Windows keeps it.
    Registry& r = Modules();
    // Taken only now because FindImageResource locks the same mutex itself. Holding it while the
    // handle is made keeps two threads from each making one.
    std::lock_guard g(r.lock);
    ModuleResources* res = Find(r, module);
    if (!res) return nullptr;
    // The size is part of the key, for example "#101/32x32", so each size gets its own handle. If
    // making it fails, the slot stays null and the next call tries again.
    void*& handle = res->shared[{NameKey(name) + "/" + std::to_string(width) + "x" + std::to_string(height), type}];
    if (!handle) handle = MakeHandle(Scaled(image, width, height), type);
    return handle;
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

void SetThreadUILanguage(WORD language) { t_language = language; }
WORD GetThreadUILanguage() { return t_language; }

}  // namespace platform::ui
