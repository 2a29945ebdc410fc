#pragma once
// A module's resources as data: dialog templates, strings, bitmaps, icons and cursors, held under
// the module's instance handle. Each library of ours registers its resources when it is loaded and
// looks them up by its own handle, as Windows modules do with theirs. Names compare without case;
// a number is given as MAKEINTRESOURCEA(n). Per-language tables: a resource may be held per
// language id; lookups take the thread's UI language, then the neutral one.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/Dialog.h"
#include "platform/ui/UiTypes.h"

namespace platform::ui {

// A module by name ("M470", "BriskoTool"); the same handle for the same name. Never null.
HINSTANCE RegisterModule(const char* name);
HINSTANCE GetModuleHandleA(const char* name);  // null when not registered; null name: the program's
std::string ModuleName(HINSTANCE module);

inline constexpr WORD kLanguageNeutral = 0;
void AddDialogTemplate(HINSTANCE module, const char* name, DialogTemplate dialog, WORD language = kLanguageNeutral);
const DialogTemplate* FindDialogTemplate(HINSTANCE module, const char* name);
void AddString(HINSTANCE module, UINT id, std::string text, WORD language = kLanguageNeutral);
// Copies at most size - 1 bytes and a terminator; the length copied, 0 when there is no such string.
int LoadStringA(HINSTANCE module, UINT id, char* buffer, int size);

// Images as 32-bit BGRA pixels, top-down.
struct ImageResource {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  POINT hotSpot;  // cursors
};
void AddBitmap(HINSTANCE module, const char* name, ImageResource image);
void AddIcon(HINSTANCE module, const char* name, ImageResource image);
void AddCursor(HINSTANCE module, const char* name, ImageResource image);
HBITMAP LoadBitmapA(HINSTANCE module, const char* name);

enum : UINT { IMAGE_BITMAP = 0, IMAGE_ICON = 1, IMAGE_CURSOR = 2 };
enum : UINT { LR_DEFAULTCOLOR = 0x0, LR_LOADFROMFILE = 0x10, LR_DEFAULTSIZE = 0x40, LR_SHARED = 0x8000,
              LR_CREATEDIBSECTION = 0x2000, LR_LOADTRANSPARENT = 0x20 };
// LR_LOADFROMFILE reads a BMP file (1, 4, 8, 24 or 32 bits, uncompressed); a file that is not one,
// is truncated or larger than kMaxBmpFileBytes or kMaxBmpSide is refused (null, ERROR_INVALID_DATA,
// and a trace line saying why). Icons and cursors come from the module only.
void* LoadImageA(HINSTANCE module, const char* name, UINT type, int width, int height, UINT flags);

inline constexpr uint64_t kMaxBmpFileBytes = 256u << 20;
inline constexpr int kMaxBmpSide = 16384;
// A BMP file's pixels; false with the reason when the file cannot be read or is no BMP we take.
bool ReadBmpFile(const char* path, ImageResource* image, std::string* why);
bool DecodeBmp(const uint8_t* data, size_t size, ImageResource* image, std::string* why);

// A module's image by name and kind (IMAGE_BITMAP, IMAGE_ICON, IMAGE_CURSOR), copied out: for
// LoadCursorA and LoadIconA of the window system. False when the module has none of that name.
bool FindImageResource(HINSTANCE module, const char* name, UINT type, ImageResource* image);

void SetThreadUILanguage(WORD language);
WORD GetThreadUILanguage();

}  // namespace platform::ui
