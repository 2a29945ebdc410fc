// Fonts on the platform side: which DejaVu face a LOGFONT gets, and the metrics of the fonts
// dialogs and controls are mostly made with, from a table, so that a dialog that is made but not
// shown brings up neither the painting library nor its fonts. Every other font is measured by the
// painting library.

#include <strings.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/ui/gdi/Faces.h"
#include "platform/ui/gdi/FontFiles.h"
#include "platform/ui/gdi/PaintTable.h"

namespace platform::ui::gdi {

namespace {

struct FaceRow {
  const char* name;
  Face face;
};

// Windows faces the programs ask for, and the DejaVu face each becomes.
constexpr FaceRow kFaces[] = {
    {.name = "MS Sans Serif", .face = Face::Sans},   {.name = "MS Shell Dlg", .face = Face::Sans},
    {.name = "MS Shell Dlg 2", .face = Face::Sans},  {.name = "Tahoma", .face = Face::Sans},
    {.name = "Arial", .face = Face::Sans},           {.name = "Segoe UI", .face = Face::Sans},
    {.name = "Microsoft Sans Serif", .face = Face::Sans}, {.name = "System", .face = Face::Sans},
    {.name = "Verdana", .face = Face::Sans},         {.name = "MS UI Gothic", .face = Face::Sans},
    {.name = "DejaVu Sans", .face = Face::Sans},     {.name = "FixedSys", .face = Face::Mono},
    {.name = "Courier New", .face = Face::Mono},     {.name = "Courier", .face = Face::Mono},
    {.name = "Terminal", .face = Face::Mono},        {.name = "Lucida Console", .face = Face::Mono},
    {.name = "Consolas", .face = Face::Mono},        {.name = "DejaVu Sans Mono", .face = Face::Mono},
    {.name = "Times New Roman", .face = Face::Serif}, {.name = "MS Serif", .face = Face::Serif},
    {.name = "Times", .face = Face::Serif},          {.name = "DejaVu Serif", .face = Face::Serif},
};

// What measuring gives for the fonts dialogs and controls are mostly made with (a test measures
// each row): a dialog that is made but not shown, such as a scan panel, brings up no fonts.
struct MetricsRow {
  const char* face;
  LONG height;
  LONG weight;
  LONG ascent;
  LONG descent;
  LONG internalLeading;
  LONG aveCharWidth;
  LONG maxCharWidth;
};
constexpr MetricsRow kTabledMetrics[] = {
    // 8 points, the dialogs' usual font and the GUI font
    {.face = "MS Sans Serif", .height = -11, .weight = FW_NORMAL, .ascent = 10, .descent = 3, .internalLeading = 2,
     .aveCharWidth = 7, .maxCharWidth = 11},
    {.face = "MS Sans Serif", .height = -11, .weight = FW_BOLD, .ascent = 10, .descent = 3, .internalLeading = 2,
     .aveCharWidth = 8, .maxCharWidth = 12},
    // the system font
    {.face = "System", .height = 16, .weight = FW_BOLD, .ascent = 13, .descent = 3, .internalLeading = 2,
     .aveCharWidth = 10, .maxCharWidth = 15},
};

bool DejaVuInstalled() {
  static const bool found = [] {
    for (const char* dir : kFontDirs) {
      std::error_code error;
      if (std::filesystem::is_regular_file(std::string(dir) + "/" + kFontFiles[0], error)) return true;
    }
    return false;
  }();
  return found;
}

// The metrics the table holds for the font; nullopt for a font not in it, or without the DejaVu
// files it was measured on.
std::optional<TEXTMETRICA> TabledMetrics(const LOGFONTA& log) {
  if (log.lfItalic || log.lfUnderline || log.lfStrikeOut) return std::nullopt;
  const LONG weight = log.lfWeight == FW_DONTCARE ? FW_NORMAL : log.lfWeight;
  for (const MetricsRow& row : kTabledMetrics) {
    LOGFONTA rowLog{};
    std::snprintf(rowLog.lfFaceName, sizeof rowLog.lfFaceName, "%s", row.face);
    if (FaceOf(rowLog) != FaceOf(log) || row.height != log.lfHeight || row.weight != weight) continue;
    if (!DejaVuInstalled()) return std::nullopt;
    TEXTMETRICA m;
    m.tmAscent = row.ascent;
    m.tmDescent = row.descent;
    m.tmHeight = row.ascent + row.descent;
    m.tmInternalLeading = row.internalLeading;
    m.tmExternalLeading = 0;
    m.tmAveCharWidth = row.aveCharWidth;
    m.tmMaxCharWidth = row.maxCharWidth;
    return m;
  }
  return std::nullopt;
}

}  // namespace

Face FaceOf(const LOGFONTA& log) {
  if ((log.lfPitchAndFamily & 0x3) == FIXED_PITCH) return Face::Mono;
  for (const FaceRow& row : kFaces)
    if (strcasecmp(row.name, log.lfFaceName) == 0) return row.face;
  if ((log.lfPitchAndFamily & 0xF0) == 0x30) return Face::Mono;   // FF_MODERN
  if ((log.lfPitchAndFamily & 0xF0) == 0x10) return Face::Serif;  // FF_ROMAN
  return Face::Sans;
}

void Describe(const LOGFONTA& log, TEXTMETRICA& m) {
  m.tmWeight = log.lfWeight == FW_DONTCARE ? FW_NORMAL : log.lfWeight;
  m.tmItalic = log.lfItalic;
  m.tmUnderlined = log.lfUnderline;
  m.tmStruckOut = log.lfStrikeOut;
  // TMPF_FIXED_PITCH set means variable pitch; outline (vector, TrueType) faces.
  const Face face = FaceOf(log);
  m.tmPitchAndFamily = BYTE((face == Face::Mono ? 0x06 | 0x30 : 0x07 | (face == Face::Serif ? 0x10 : 0x20)));
  m.tmCharSet = ANSI_CHARSET;
}

Font::~Font() {
  // Only the painting library makes descriptions, and once loaded it stays.
  if (description != nullptr) Painting()->freeDescription(description);
}

Font* SelectedFont(Dc& dc) { return GetFont(dc.state.font); }

const TEXTMETRICA& MetricsOf(Font& font) {
  std::lock_guard lock(Lock());
  if (font.metrics) return *font.metrics;
  std::optional<TEXTMETRICA> m = TabledMetrics(font.log);
  if (m) {
    Describe(font.log, *m);
  } else {
    const PaintTable* paint = Painting();
    if (paint == nullptr) throw NoPainting("no painting library to measure a font with");
    m = paint->faceMetrics(font);
  }
  font.metrics = m;
  return *font.metrics;
}

std::vector<TabledFont> TabledFonts() {
  std::vector<TabledFont> fonts;
  for (const MetricsRow& row : kTabledMetrics) {
    TabledFont font;
    font.log.lfHeight = row.height;
    font.log.lfWeight = row.weight;
    std::snprintf(font.log.lfFaceName, sizeof font.log.lfFaceName, "%s", row.face);
    font.metrics.tmAscent = row.ascent;
    font.metrics.tmDescent = row.descent;
    font.metrics.tmHeight = row.ascent + row.descent;
    font.metrics.tmInternalLeading = row.internalLeading;
    font.metrics.tmAveCharWidth = row.aveCharWidth;
    font.metrics.tmMaxCharWidth = row.maxCharWidth;
    fonts.push_back(font);
  }
  return fonts;
}

bool FontsBroughtUp() { return PaintingLoaded() && Painting()->fontsUp(); }

std::string FontFileOf(HFONT font) {
  const PaintTable* paint = Painting();
  return paint == nullptr ? std::string() : paint->fontFileOf(font);
}

std::string FontFileForFamily(const char* family) {
  const PaintTable* paint = Painting();
  return paint == nullptr ? std::string() : paint->fontFileForFamily(family);
}

PangoFontMap* SharedFontMap() {
  const PaintTable* paint = Painting();
  return paint == nullptr ? nullptr : paint->sharedFontMap();
}

bool MeasuredMetrics(HFONT font, TEXTMETRICA* metrics) {
  const PaintTable* paint = Painting();
  return paint != nullptr && paint->measuredMetrics(font, metrics);
}

}  // namespace platform::ui::gdi

namespace platform::ui {

using namespace gdi;

BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics) {
  return Guarded<BOOL>(FALSE_, [&]() -> BOOL {
    Dc* d = GetDc(dc);
    if (d == nullptr || metrics == nullptr) {
      Fail(ERROR_INVALID_HANDLE);
      return FALSE_;
    }
    *metrics = MetricsOf(*SelectedFont(*d));
    return TRUE_;
  });
}

BOOL TextOutA(HDC dc, int x, int y, const char* text, int length) {
  if (length < 0) {
    Fail(ERROR_INVALID_PARAMETER);
    return FALSE_;
  }
  return ExtTextOutA(dc, x, y, 0, nullptr, text, UINT(length), nullptr);
}

}  // namespace platform::ui
