// Text: fonts as Pango descriptions of the DejaVu faces, laid out and drawn by Pango on Cairo.
//
// Fontconfig gets a configuration of our own (embedded below) that knows only the DejaVu files and
// turns hinting off, so a text's extent is the same on every machine. Glyph positions are rounded
// to whole pixels, so extents are integers. Text is drawn anti-aliased (grey levels, no sub-pixel
// colours); shapes are not.

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-font.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <list>
#include <map>
#include <optional>
#include <optional>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "platform/ui/UiTrace.h"
#include "platform/ui/gdi/Faces.h"
#include "platform/ui/gdi/FontFiles.h"
#include "platform/ui/paint/Canvas.h"
#include "platform/ui/paint/Paint.h"

namespace platform::ui::paint {

using namespace gdi;

namespace {

constexpr const char* kFontConfigXml = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <match target="font">
    <edit name="antialias" mode="assign"><bool>true</bool></edit>
    <edit name="hinting" mode="assign"><bool>false</bool></edit>
    <edit name="hintstyle" mode="assign"><const>hintnone</const></edit>
    <edit name="autohint" mode="assign"><bool>false</bool></edit>
    <edit name="rgba" mode="assign"><const>none</const></edit>
    <edit name="embeddedbitmap" mode="assign"><bool>false</bool></edit>
  </match>
</fontconfig>
)";

struct Fonts {
  FcConfig* config = nullptr;
  PangoFontMap* map = nullptr;
  PangoContext* context = nullptr;
};

// Made once and kept for the process's life: Pango and fontconfig cache what they load.
std::atomic<bool> g_fontsUp{false};

Fonts& TheFonts() {
  static Fonts* fonts = [] {
    g_fontsUp.store(true);
    auto* f = new Fonts;
    f->config = FcConfigCreate();
    FcConfigParseAndLoadFromMemory(f->config, reinterpret_cast<const FcChar8*>(kFontConfigXml), FcFalse);
    int found = 0;
    for (const char* file : kFontFiles)
      for (const char* dir : kFontDirs) {
        const std::string path = std::string(dir) + "/" + file;
        std::error_code error;
        if (std::filesystem::is_regular_file(path, error) &&
            FcConfigAppFontAddFile(f->config, reinterpret_cast<const FcChar8*>(path.c_str()))) {
          ++found;
          break;
        }
      }
    if (found == 0) {
      // Without them text still shows, in whatever the machine has, rather than not at all.
      Trace("gdi: no DejaVu font files found (package fonts-dejavu-core); text uses the machine's fonts");
      for (const char* dir : {"/usr/share/fonts", "/usr/local/share/fonts"})
        FcConfigAppFontAddDir(f->config, reinterpret_cast<const FcChar8*>(dir));
    }
    f->map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(f->map), f->config);
    pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(f->map), kScreenDpi);
    f->context = pango_font_map_create_context(f->map);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_subpixel_order(options, CAIRO_SUBPIXEL_ORDER_DEFAULT);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(f->context, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(f->context, TRUE);
    pango_context_set_language(f->context, pango_language_from_string("en-us"));
    return f;
  }();
  return *fonts;
}

PangoFontDescription* BaseDescription(const LOGFONTA& log) {
  PangoFontDescription* d = pango_font_description_new();
  pango_font_description_set_family(d, FamilyName(FaceOf(log)));
  const int weight = log.lfWeight == FW_DONTCARE ? FW_NORMAL : std::clamp(int(log.lfWeight), 100, 1000);
  pango_font_description_set_weight(d, PangoWeight(weight));
  pango_font_description_set_style(d, log.lfItalic ? PANGO_STYLE_OBLIQUE : PANGO_STYLE_NORMAL);
  return d;
}

// The em size in pixels: lfHeight < 0 gives it; > 0 gives the cell (ascent + descent).
double EmPixels(const LOGFONTA& log) {
  if (log.lfHeight < 0) return -double(log.lfHeight);
  if (log.lfHeight == 0) return 11.0;
  PangoFontDescription* d = BaseDescription(log);
  constexpr double kProbe = 1000.0;
  pango_font_description_set_absolute_size(d, kProbe * PANGO_SCALE);
  PangoFontMetrics* m = pango_context_get_metrics(TheFonts().context, d, nullptr);
  const double cell = double(pango_font_metrics_get_ascent(m) + pango_font_metrics_get_descent(m)) / PANGO_SCALE;
  pango_font_metrics_unref(m);
  pango_font_description_free(d);
  return cell > 0 ? std::round(log.lfHeight * kProbe / cell) : double(log.lfHeight);
}

// What of a LOGFONT decides a font's description, metrics and line attributes: fonts made again
// and again with the same LOGFONT (a dialog's font, at each showing) share all three.
struct FaceKey {
  Face face;
  LONG height;
  LONG weight;
  BYTE italic;
  BYTE underline;
  BYTE strikeOut;
  auto Tied() const { return std::tie(face, height, weight, italic, underline, strikeOut); }
  bool operator<(const FaceKey& o) const { return Tied() < o.Tied(); }
};

FaceKey KeyOf(const LOGFONTA& log) {
  return FaceKey{FaceOf(log), log.lfHeight, log.lfWeight, log.lfItalic, log.lfUnderline, log.lfStrikeOut};
}

struct SharedFace {
  PangoFontDescription* description = nullptr;
  std::optional<TEXTMETRICA> metrics;
};

// Callers hold the GDI lock. A program makes a handful of faces; many more are dropped at once
// (each font keeps its own copy of what it took).
constexpr size_t kMaxSharedFaces = 256;
std::map<FaceKey, SharedFace>& SharedFaces() {
  static auto* faces = new std::map<FaceKey, SharedFace>;
  return *faces;
}

SharedFace& SharedFaceOf(const LOGFONTA& log) {
  auto& faces = SharedFaces();
  const FaceKey key = KeyOf(log);
  auto found = faces.find(key);
  if (found != faces.end()) return found->second;
  if (faces.size() >= kMaxSharedFaces) {
    for (auto& [k, face] : faces) pango_font_description_free(face.description);
    faces.clear();
  }
  SharedFace face;
  face.description = BaseDescription(log);
  pango_font_description_set_absolute_size(face.description, EmPixels(log) * PANGO_SCALE);
  return faces.emplace(key, face).first->second;
}

PangoFontDescription* DescriptionOf(Font& font) {
  std::lock_guard lock(Lock());
  if (font.description == nullptr) font.description = pango_font_description_copy(SharedFaceOf(font.log).description);
  return font.description;
}

// Pango takes UTF-8 only; a bad byte becomes U+FFFD rather than stopping the line.
std::string ValidUtf8(std::string_view text) {
  if (g_utf8_validate(text.data(), gssize(text.size()), nullptr)) return std::string(text);
  gchar* fixed = g_utf8_make_valid(text.data(), gssize(text.size()));
  std::string out(fixed);
  g_free(fixed);
  return out;
}

// A layout of one line in the font, with the font's underline and strike-out, and underlined
// mnemonics at the given byte offsets.
PangoLayout* LineLayout(Font& font, std::string_view text, const std::vector<size_t>& underlined = {}) {
  PangoLayout* layout = pango_layout_new(TheFonts().context);
  pango_layout_set_font_description(layout, DescriptionOf(font));
  pango_layout_set_single_paragraph_mode(layout, TRUE);
  PangoAttrList* attrs = pango_attr_list_new();
  if (font.log.lfUnderline) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  if (font.log.lfStrikeOut) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
  for (size_t at : underlined) {
    if (at >= text.size()) continue;
    PangoAttribute* a = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
    a->start_index = guint(at);
    a->end_index = guint(g_utf8_next_char(text.data() + at) - text.data());
    pango_attr_list_insert(attrs, a);
  }
  pango_layout_set_attributes(layout, attrs);
  pango_attr_list_unref(attrs);
  pango_layout_set_text(layout, text.data(), int(text.size()));
  return layout;
}

int LayoutWidth(PangoLayout* layout) {
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  return logical.width;
}

// Lines laid out lately, by face, mnemonics and text, least recently used dropped first: a dialog
// measures and draws the same few texts at each showing, and word wrapping measures every prefix
// of a line. Callers hold the GDI lock; a layout handed out is the caller's own reference.
class LineCache {
 public:
  struct Line {
    PangoLayout* layout;  // a new reference
    int width;
  };
  Line Get(Font& font, std::string_view text, const std::vector<size_t>& underlined) {
    if (text.size() > kMaxCachedText) {
      PangoLayout* layout = LineLayout(font, text, underlined);
      return Line{layout, LayoutWidth(layout)};
    }
    KeyText(font, text, underlined);
    auto found = m_Lines.find(m_Key);
    if (found == m_Lines.end()) {
      if (m_Lines.size() >= kCapacity) DropOldest();
      PangoLayout* layout = LineLayout(font, text, underlined);
      found = m_Lines.emplace(m_Key, Entry{layout, LayoutWidth(layout), {}}).first;
      m_Ages.push_front(&found->first);
      found->second.age = m_Ages.begin();
    } else {
      m_Ages.splice(m_Ages.begin(), m_Ages, found->second.age);
    }
    g_object_ref(found->second.layout);
    return Line{found->second.layout, found->second.width};
  }

 private:
  static constexpr size_t kCapacity = 512;
  static constexpr size_t kMaxCachedText = 1024;
  struct Entry {
    PangoLayout* layout;
    int width;
    std::list<const std::string*>::iterator age;
  };

  // Into m_Key (kept, so that a look-up allocates nothing): the face's fields, the mnemonics'
  // count and offsets, then the text, each part of fixed size but the last, so different lines
  // never share a key.
  void KeyText(const Font& font, std::string_view text, const std::vector<size_t>& underlined) {
    const FaceKey f = KeyOf(font.log);
    std::string& key = m_Key;
    key.clear();
    const auto append = [&key](const auto& value) {
      key.append(reinterpret_cast<const char*>(&value), sizeof value);
    };
    append(f.face);
    append(f.height);
    append(f.weight);
    append(f.italic);
    append(f.underline);
    append(f.strikeOut);
    append(underlined.size());
    for (size_t at : underlined) append(at);
    key += text;
  }
  void DropOldest() {
    const std::string* oldest = m_Ages.back();
    m_Ages.pop_back();
    auto found = m_Lines.find(*oldest);
    g_object_unref(found->second.layout);
    m_Lines.erase(found);
  }

  std::unordered_map<std::string, Entry> m_Lines;
  std::list<const std::string*> m_Ages;  // newest first
  std::string m_Key;
};

LineCache::Line CachedLine(Font& font, std::string_view text, const std::vector<size_t>& underlined = {}) {
  static auto* cache = new LineCache;
  std::lock_guard lock(Lock());
  return cache->Get(font, text, underlined);
}

std::string FileOfDescription(const PangoFontDescription* description) {
  Fonts& fonts = TheFonts();
  PangoFont* font = pango_font_map_load_font(fonts.map, fonts.context, description);
  std::string file;
  if (font != nullptr && PANGO_IS_FC_FONT(font)) {
    FcChar8* name = nullptr;
    if (FcPatternGetString(pango_fc_font_get_pattern(PANGO_FC_FONT(font)), FC_FILE, 0, &name) == FcResultMatch)
      file = reinterpret_cast<const char*>(name);
  }
  if (font != nullptr) g_object_unref(font);
  return file;
}

// Draws one line with its cell's top-left at (x, top) in logical coordinates.
void ShowLine(Dc& dc, cairo_t* cr, Font& font, const std::string& text, double x, double top,
              const std::vector<size_t>& underlined = {}) {
  PangoLayout* layout = CachedLine(font, text, underlined).layout;
  const double baseline = double(pango_layout_get_baseline(layout)) / PANGO_SCALE;
  cairo_save(cr);
  SetColour(cr, dc.state.textColour);
  cairo_move_to(cr, x, top + MetricsOf(font).tmAscent - baseline);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
  g_object_unref(layout);
}

void FillBackground(Dc& dc, cairo_t* cr, double x, double y, double w, double h) {
  cairo_save(cr);
  SetColour(cr, dc.state.bkColour);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
  cairo_restore(cr);
}

std::string_view TextArg(const char* text, long long length) {
  if (text == nullptr) return {};
  if (length < 0) return std::string_view(text);
  return std::string_view(text, size_t(length));
}

// The start of the cell for a reference point and the DC's text alignment.
POINT AlignedCell(const Dc& dc, const TEXTMETRICA& m, int x, int y, int width) {
  const UINT a = dc.state.textAlign;
  POINT p{x, y};
  if ((a & TA_CENTER) == TA_CENTER)
    p.x -= width / 2;
  else if ((a & TA_CENTER) == TA_RIGHT)
    p.x -= width;
  if ((a & TA_BASELINE) == TA_BASELINE)
    p.y -= m.tmAscent;
  else if ((a & TA_BASELINE) == TA_BOTTOM)
    p.y -= m.tmHeight;
  return p;
}

}  // namespace

namespace {

// What Pango measures of the font (its size, ascent, descent and letter widths); the rest follows
// from the font's description. Callers hold the GDI lock.
TEXTMETRICA Measured(Font& font) {
  PangoFontMetrics* pm = pango_context_get_metrics(TheFonts().context, DescriptionOf(font), nullptr);
  TEXTMETRICA m;
  m.tmAscent = LONG(std::lround(double(pango_font_metrics_get_ascent(pm)) / PANGO_SCALE));
  m.tmDescent = LONG(std::lround(double(pango_font_metrics_get_descent(pm)) / PANGO_SCALE));
  pango_font_metrics_unref(pm);
  m.tmHeight = m.tmAscent + m.tmDescent;
  m.tmInternalLeading = std::max<LONG>(0, m.tmHeight - LONG(std::lround(EmPixels(font.log))));
  m.tmExternalLeading = 0;
  // As Windows derives dialog base units (GdiGetCharDimensions).
  const int alphabet = TextWidth(font, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  m.tmAveCharWidth = (alphabet / 26 + 1) / 2;
  m.tmMaxCharWidth = std::max(TextWidth(font, "W"), TextWidth(font, "M"));
  return m;
}

}  // namespace

TEXTMETRICA FaceMetrics(Font& font) {
  std::lock_guard lock(Lock());
  if (const SharedFace& shared = SharedFaceOf(font.log); shared.metrics) return *shared.metrics;
  TEXTMETRICA m = Measured(font);
  Describe(font.log, m);
  SharedFaceOf(font.log).metrics = m;
  return m;
}

void FreeDescription(PangoFontDescription* description) { pango_font_description_free(description); }

bool FontsUp() { return g_fontsUp.load(); }

int TextWidth(Font& font, std::string_view text) {
  if (text.empty()) return 0;
  const bool valid = g_utf8_validate(text.data(), gssize(text.size()), nullptr);
  const LineCache::Line line = valid ? CachedLine(font, text) : CachedLine(font, ValidUtf8(text));
  g_object_unref(line.layout);
  return line.width;
}

std::string FontFileOf(HFONT font) {
  return Guarded<std::string>(std::string(), [&]() -> std::string {
    Font* f = GetFont(font);
    return f == nullptr ? std::string() : FileOfDescription(DescriptionOf(*f));
  });
}

PangoFontMap* SharedFontMap() { return TheFonts().map; }

bool MeasuredMetrics(HFONT font, TEXTMETRICA* metrics) {
  return Guarded<bool>(false, [&]() -> bool {
    Font* f = GetFont(font);
    if (f == nullptr || metrics == nullptr) return false;
    std::lock_guard lock(Lock());
    *metrics = Measured(*f);
    Describe(f->log, *metrics);
    return true;
  });
}

std::string FontFileForFamily(const char* family) {
  return Guarded<std::string>(std::string(), [&]() -> std::string {
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, family);
    pango_font_description_set_absolute_size(d, 11 * PANGO_SCALE);
    std::string file = FileOfDescription(d);
    pango_font_description_free(d);
    return file;
  });
}

// DrawText's lines: text without its '&' marks, and where the underlined mnemonics are.
struct TextLine {
  std::string text;
  std::vector<size_t> underlined;
  int width = 0;
};

namespace {

// Strips mnemonic marks: "&&" is a '&', "&x" underlines x.
TextLine WithoutPrefixes(std::string_view in, bool underline) {
  TextLine line;
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '&' && i + 1 < in.size()) {
      ++i;
      if (in[i] != '&' && underline) line.underlined.push_back(line.text.size());
    }
    line.text.push_back(in[i]);
  }
  return line;
}

// Width of a line; with tabs expanded, tab stops every eight average characters.
int MeasureLine(Font& font, std::string_view text, bool tabs) {
  if (!tabs || text.find('\t') == std::string_view::npos) return TextWidth(font, text);
  const int stop = std::max<LONG>(1, MetricsOf(font).tmAveCharWidth * 8);
  int x = 0;
  size_t start = 0;
  while (true) {
    const size_t tab = text.find('\t', start);
    x += TextWidth(font, text.substr(start, tab - start));
    if (tab == std::string_view::npos) break;
    x = (x / stop + 1) * stop;
    start = tab + 1;
  }
  return x;
}

void Underlined(std::vector<size_t>* out, const std::vector<size_t>& from, size_t begin, size_t end) {
  for (size_t u : from)
    if (u >= begin && u < end) out->push_back(u - begin);
}

// Splits a line at spaces to fit a width; a word longer than the width is cut between characters.
void WrapLine(Font& font, const TextLine& line, int width, bool tabs, std::vector<TextLine>* out) {
  const std::string& t = line.text;
  // Measured as views of the line: wrapping measures every prefix, each a copy otherwise.
  const std::string_view view(t);
  size_t begin = 0;
  while (true) {
    if (begin >= t.size()) {
      if (begin == 0) out->push_back(TextLine{});
      return;
    }
    if (MeasureLine(font, view.substr(begin), tabs) <= width) {
      TextLine l{t.substr(begin), {}, 0};
      Underlined(&l.underlined, line.underlined, begin, t.size());
      out->push_back(std::move(l));
      return;
    }
    // The longest run of words that fits.
    size_t end = std::string::npos;
    for (size_t space = t.find(' ', begin); space != std::string::npos; space = t.find(' ', space + 1)) {
      if (MeasureLine(font, view.substr(begin, space - begin), tabs) > width) break;
      end = space;
    }
    size_t next;
    if (end == std::string::npos || end == begin) {
      // No space fits: as many characters as fit, at least one.
      end = begin;
      do {
        end = size_t(g_utf8_next_char(t.data() + end) - t.data());
      } while (end < t.size() &&
               MeasureLine(font, view.substr(begin, size_t(g_utf8_next_char(t.data() + end) - t.data()) - begin),
                           tabs) <= width);
      next = end;
    } else {
      next = end + 1;
    }
    TextLine l{t.substr(begin, end - begin), {}, 0};
    Underlined(&l.underlined, line.underlined, begin, end);
    out->push_back(std::move(l));
    begin = next;
    while (begin < t.size() && t[begin] == ' ') ++begin;
  }
}

// Shortens a line to fit with "..." at its end, or (path) in place of the middle of a path.
void Ellipsise(Font& font, TextLine* line, int width, bool path) {
  if (TextWidth(font, line->text) <= width) return;
  line->underlined.clear();
  const std::string& t = line->text;
  if (path) {
    const size_t slash = t.find_last_of("\\/");
    if (slash != std::string::npos) {
      const std::string tail = t.substr(slash);
      std::string head = t.substr(0, slash);
      while (!head.empty() && TextWidth(font, head + "..." + tail) > width) {
        const char* prev = g_utf8_find_prev_char(head.data(), head.data() + head.size());
        head.resize(prev == nullptr ? 0 : size_t(prev - head.data()));
      }
      line->text = head + "..." + tail;
      return;
    }
  }
  std::string head = t;
  while (!head.empty() && TextWidth(font, head + "...") > width) {
    const char* prev = g_utf8_find_prev_char(head.data(), head.data() + head.size());
    head.resize(prev == nullptr ? 0 : size_t(prev - head.data()));
  }
  line->text = head + "...";
}

void ShowTabbedLine(Dc& dc, cairo_t* cr, Font& font, const TextLine& line, double x, double top, bool tabs) {
  if (!tabs || line.text.find('\t') == std::string::npos) {
    ShowLine(dc, cr, font, line.text, x, top, line.underlined);
    return;
  }
  const int stop = std::max<LONG>(1, MetricsOf(font).tmAveCharWidth * 8);
  int at = 0;
  size_t start = 0;
  while (true) {
    const size_t tab = line.text.find('\t', start);
    const size_t end = tab == std::string::npos ? line.text.size() : tab;
    std::vector<size_t> under;
    Underlined(&under, line.underlined, start, end);
    const std::string piece = line.text.substr(start, end - start);
    ShowLine(dc, cr, font, piece, x + at, top, under);
    at += TextWidth(font, piece);
    if (tab == std::string::npos) break;
    at = (at / stop + 1) * stop;
    start = tab + 1;
  }
}

}  // namespace


BOOL GetTextExtentPoint32A(HDC dc, const char* text, int length, SIZE* size) {
  return Guarded<BOOL>(FALSE_, [&]() -> BOOL {
    Dc* d = GetDc(dc);
    if (d == nullptr || size == nullptr || (text == nullptr && length > 0) || length < 0) {
      Fail(d == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
      return FALSE_;
    }
    Font& font = *SelectedFont(*d);
    size->cx = TextWidth(font, std::string(TextArg(text, length)));
    size->cy = MetricsOf(font).tmHeight;
    return TRUE_;
  });
}

BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, const char* text, UINT length, const int* dx) {
  return Guarded<BOOL>(FALSE_, [&]() -> BOOL {
    Dc* d = GetDc(dc);
    if (d == nullptr || (text == nullptr && length > 0)) {
      Fail(d == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
      return FALSE_;
    }
    Font& font = *SelectedFont(*d);
    const TEXTMETRICA& m = MetricsOf(font);
    const std::string s = ValidUtf8(TextArg(text, length));
    Canvas canvas(*d);
    cairo_t* cr = canvas.cr();
    if (cr == nullptr) return TRUE_;
    if (rect != nullptr && (options & ETO_OPAQUE)) {
      const RECT r = Normalised(*rect);
      FillBackground(*d, cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
    if (s.empty()) return TRUE_;
    if (rect != nullptr && (options & ETO_CLIPPED)) {
      const RECT r = Normalised(*rect);
      cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
      cairo_clip(cr);
    }
    // With advances given, each character stands where they put it.
    std::vector<std::pair<std::string, int>> pieces;
    int width = 0;
    if (dx != nullptr) {
      size_t i = 0;
      for (const char* p = s.data(); p < s.data() + s.size(); p = g_utf8_next_char(p), ++i) {
        const char* next = g_utf8_next_char(p);
        pieces.emplace_back(std::string(p, size_t(next - p)), width);
        width += i < length ? dx[i] : 0;
      }
    } else {
      width = TextWidth(font, s);
      pieces.emplace_back(s, 0);
    }
    const POINT cell = AlignedCell(*d, m, x, y, width);
    if (d->state.bkMode == OPAQUE && !(rect != nullptr && (options & ETO_OPAQUE)))
      FillBackground(*d, cr, cell.x, cell.y, width, m.tmHeight);
    for (const auto& [piece, at] : pieces) ShowLine(*d, cr, font, piece, cell.x + at, cell.y);
    return TRUE_;
  });
}

int DrawTextA(HDC dc, const char* text, int length, RECT* rect, UINT format) {
  return Guarded<int>(0, [&]() -> int {
    Dc* d = GetDc(dc);
    if (d == nullptr || rect == nullptr || (text == nullptr && length != 0)) {
      Fail(d == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
      return 0;
    }
    Font& font = *SelectedFont(*d);
    const TEXTMETRICA& m = MetricsOf(font);
    const bool tabs = (format & DT_EXPANDTABS) != 0;
    const bool single = (format & DT_SINGLELINE) != 0;
    std::string all = ValidUtf8(TextArg(text, length));
    if (all.empty()) {
      if (format & DT_CALCRECT) {
        rect->right = rect->left;
        rect->bottom = (format & DT_SINGLELINE) ? rect->top + m.tmHeight : rect->top;
      }
      return int(m.tmHeight);
    }
    TextLine whole = (format & DT_NOPREFIX) ? TextLine{all, {}, 0}
                                            : WithoutPrefixes(all, (format & DT_HIDEPREFIX) == 0);
    // Lines: one, or split at line ends and (word break) to the rectangle's width.
    std::vector<TextLine> lines;
    const RECT box = RectOf(rect->left, rect->top, rect->right, rect->bottom);
    const int boxWidth = box.right - box.left;
    if (single) {
      for (char& c : whole.text)
        if (c == '\r' || c == '\n') c = ' ';
      lines.push_back(std::move(whole));
    } else {
      size_t begin = 0;
      const std::string& t = whole.text;
      while (true) {
        size_t end = t.find_first_of("\r\n", begin);
        TextLine l{t.substr(begin, end == std::string::npos ? std::string::npos : end - begin), {}, 0};
        Underlined(&l.underlined, whole.underlined, begin, end == std::string::npos ? t.size() : end);
        if (format & DT_WORDBREAK)
          WrapLine(font, l, boxWidth, tabs, &lines);
        else
          lines.push_back(std::move(l));
        if (end == std::string::npos) break;
        begin = end + ((t[end] == '\r' && end + 1 < t.size() && t[end + 1] == '\n') ? 2 : 1);
      }
    }
    const int height = int(lines.size()) * m.tmHeight;
    int top = box.top;
    if (single && (format & DT_VCENTER))
      top = box.top + (int(box.bottom - box.top) - height) / 2;
    else if (single && (format & DT_BOTTOM))
      top = box.bottom - height;
    const int drawn = (single && (format & (DT_VCENTER | DT_BOTTOM))) ? top - box.top + height : height;
    // What is drawn nowhere needs no widths: the answer depends on the number of lines only. A
    // window whose painting is held paints through such DCs, a dialog's statics at every show.
    std::optional<Canvas> canvas;
    if (!(format & DT_CALCRECT)) {
      canvas.emplace(*d);
      if (canvas->cr() == nullptr) return drawn;
    }
    if (format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS))
      for (TextLine& l : lines) Ellipsise(font, &l, boxWidth, (format & DT_PATH_ELLIPSIS) != 0);
    int widest = 0;
    for (TextLine& l : lines) {
      l.width = MeasureLine(font, l.text, tabs);
      widest = std::max(widest, l.width);
    }
    if (format & DT_CALCRECT) {
      rect->right = box.left + widest;
      rect->bottom = box.top + height;
      return height;
    }
    cairo_t* cr = canvas->cr();
    if (!(format & DT_NOCLIP)) {
      cairo_rectangle(cr, box.left, box.top, box.right - box.left, box.bottom - box.top);
      cairo_clip(cr);
    }
    int y = top;
    for (const TextLine& l : lines) {
      int x = box.left;
      if (format & DT_CENTER)
        x = box.left + (boxWidth - l.width) / 2;
      else if (format & DT_RIGHT)
        x = box.right - l.width;
      if (d->state.bkMode == OPAQUE && l.width > 0) FillBackground(*d, cr, x, y, l.width, m.tmHeight);
      ShowTabbedLine(*d, cr, font, l, x, y, tabs);
      y += m.tmHeight;
    }
    return drawn;
  });
}

}  // namespace platform::ui::paint
