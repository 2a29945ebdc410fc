#pragma once
// Which font files text uses: only the DejaVu faces, through a fontconfig set-up of our own that
// ignores the machine's fonts.conf. For checks of that set-up.

#include <string>

#include "platform/ui/gdi/Gdi.h"

namespace platform::ui::gdi {

// The file of the face a font is drawn with; empty for a bad handle.
std::string FontFileOf(HFONT font);
// The file Pango picks for a family name asked for as it is, past our table of Windows faces.
std::string FontFileForFamily(const char* family);

}  // namespace platform::ui::gdi
