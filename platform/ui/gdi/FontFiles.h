#pragma once
// Which font files text uses: only the DejaVu faces, through a fontconfig set-up of our own that
// ignores the machine's fonts.conf. For checks of that set-up, and for code that lays out text of
// its own on the same faces.

#include <string>
#include <vector>

#include "platform/ui/gdi/Gdi.h"

typedef struct _PangoFontMap PangoFontMap;

namespace platform::ui::gdi {

// These come from the painting library (PaintTable.h), loaded by the first call: empty, null or
// false when it cannot be loaded.
// The file of the face a font is drawn with; empty for a bad handle.
std::string FontFileOf(HFONT font);
// The file Pango picks for a family name asked for as it is, past our table of Windows faces.
std::string FontFileForFamily(const char* family);
// The Pango font map of that set-up (the process keeps it). Pango's objects made from it are not
// shared between threads: a caller on another thread makes its own context and layouts.
PangoFontMap* SharedFontMap();

// The metrics of the fonts dialogs and controls are mostly made with come from a table, as the
// DejaVu faces measure them, so that a dialog that is made but not shown (a scan panel) brings up
// no font machinery: the table's fonts, and what measuring them gives, for a check of the table.
struct TabledFont {
  LOGFONTA log;
  TEXTMETRICA metrics;
};
std::vector<TabledFont> TabledFonts();
// Whether the process has brought up its fonts (fontconfig's set of font files, Pango's font map):
// a diagnostic, which loads nothing.
bool FontsBroughtUp();
bool MeasuredMetrics(HFONT font, TEXTMETRICA* metrics);

}  // namespace platform::ui::gdi
