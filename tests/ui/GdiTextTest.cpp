// Text: extents that are whole pixels and the same every time, the GUI font's measures, DrawText's
// layout, ink inside the extent box, and fonts from our own faces only.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/gdi/FontFiles.h"
#include "tests/ui/GdiTestSupport.h"

namespace {

using namespace gditest;

// Each test selects a font into a Canvas, measures or draws through the GDI text calls, and
// compares the result with another measurement, the font's metrics or the pixels read back. Extent
// and Font are the shared helpers; Drawn, CanvasPixels and DrawnInBox further down return a
// drawing's pixels so that two drawings can be compared. Most expectations are derived from the
// selected font at run time, so few lines hold fixed pixel numbers. A font that was selected is
// swapped for a stock font before it is deleted, because GDI does not allow a selected font to be
// deleted.
SIZE Extent(HDC dc, const std::string& text) {
  SIZE s;
  EXPECT_TRUE(GetTextExtentPoint32A(dc, text.c_str(), int(text.size()), &s));
  return s;
}

// A negative height asks for the character height in pixels, a positive one for the whole cell,
// and the tests use both. The caller owns the font and must delete it.
HFONT Font(const char* face, int height, int weight = FW_NORMAL) {
  return CreateFontA(height, 0, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
}

TEST(GdiText, ExtentsAreRepeatableAndGrowWithTheText) {
  Canvas c(10, 10);
  SelectObject(c.dc(), GetStockObject(DEFAULT_GUI_FONT));
  const SIZE a = Extent(c.dc(), "Scanner settings");
  const SIZE b = Extent(c.dc(), "Scanner settings");
  EXPECT_EQ(a.cx, b.cx);
  EXPECT_EQ(a.cy, b.cy);
  // The longer text begins with the shorter one, so its width can only be larger.
  EXPECT_GT(Extent(c.dc(), "Scanner settings and more").cx, a.cx);
  // Extent also checks the call's result, so measuring no characters has to succeed, not just give
  // a zero width.
  EXPECT_EQ(Extent(c.dc(), "").cx, 0);
  // A different DC with the same font measures the same.
  Canvas d(3, 3);
  // This canvas also has another size, so a width that depended on the surface would show here.
  SelectObject(d.dc(), GetStockObject(DEFAULT_GUI_FONT));
  EXPECT_EQ(Extent(d.dc(), "Scanner settings").cx, a.cx);
}

TEST(GdiText, TheGuiFontMeasures) {
  Canvas c(10, 10);
  SelectObject(c.dc(), GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRICA tm;
  ASSERT_TRUE(GetTextMetricsA(c.dc(), &tm));
  // DejaVu Sans at 11 pixels (8 points at 96 dpi), hinting off.
  EXPECT_EQ(tm.tmHeight, 13);
  EXPECT_EQ(tm.tmAscent, 10);
  EXPECT_EQ(tm.tmDescent, 3);
  EXPECT_EQ(tm.tmAveCharWidth, 7);
  EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
  // The average follows from the alphabet's width, as Windows derives dialog base units.
  const SIZE alphabet = Extent(c.dc(), "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  // This is the width of 52 letters divided by 52 and rounded, done in integers. For an average of
  // 7, alphabet.cx / 26 must be 13 or 14, that is a total width of 338 to 389: (13 + 1) / 2 and
  // (14 + 1) / 2 both give 7.
  EXPECT_EQ(tm.tmAveCharWidth, (alphabet.cx / 26 + 1) / 2);
  // The height of an extent belongs to the font and not to the letters: a small x still reports
  // the full 13 pixels.
  EXPECT_EQ(Extent(c.dc(), "x").cy, tm.tmHeight);
  LOGFONTA lf;
  GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
  // 8 points at 96 dpi are 8 * 96 / 72 = 10.67, rounded to 11. The minus sign marks it as a
  // character height, which is why the cell above is taller, at 13.
  EXPECT_EQ(lf.lfHeight, -11);
}

// The usual fonts of dialogs and controls take their metrics from a table: each row is what
// measuring the font gives; the same font otherwise (slanted, larger) is measured.
TEST(GdiText, TabledMetricsAreWhatTheFontsMeasure) {
  const std::vector<gdi::TabledFont> fonts = gdi::TabledFonts();
  // With an empty table the loop below would pass without having checked anything.
  ASSERT_FALSE(fonts.empty());
  // Compares the two ways of asking for metrics, through a DC and by measuring the font directly.
  // It is used for the tabled fonts and for their changed variants.
  const auto expectSame = [](const TEXTMETRICA& a, const TEXTMETRICA& b) {
    EXPECT_EQ(a.tmHeight, b.tmHeight);
    EXPECT_EQ(a.tmAscent, b.tmAscent);
    EXPECT_EQ(a.tmDescent, b.tmDescent);
    EXPECT_EQ(a.tmInternalLeading, b.tmInternalLeading);
    EXPECT_EQ(a.tmExternalLeading, b.tmExternalLeading);
    EXPECT_EQ(a.tmAveCharWidth, b.tmAveCharWidth);
    EXPECT_EQ(a.tmMaxCharWidth, b.tmMaxCharWidth);
    EXPECT_EQ(a.tmWeight, b.tmWeight);
    EXPECT_EQ(a.tmPitchAndFamily, b.tmPitchAndFamily);
  };
  for (const gdi::TabledFont& row : fonts) {
    // Names the row by face, height and weight in any failure below, since the checks are the same
    // for each row.
    SCOPED_TRACE(std::string(row.log.lfFaceName) + " " + std::to_string(row.log.lfHeight) + " " +
                 std::to_string(row.log.lfWeight));
    const HFONT font = CreateFontIndirectA(&row.log);
    TEXTMETRICA measured;
    ASSERT_TRUE(gdi::MeasuredMetrics(font, &measured));
    // The stored row is held against a fresh measurement, so a row that no longer fits its font
    // file fails here under its own name.
    EXPECT_EQ(row.metrics.tmAscent, measured.tmAscent);
    EXPECT_EQ(row.metrics.tmDescent, measured.tmDescent);
    EXPECT_EQ(row.metrics.tmInternalLeading, measured.tmInternalLeading);
    EXPECT_EQ(row.metrics.tmAveCharWidth, measured.tmAveCharWidth);
    EXPECT_EQ(row.metrics.tmMaxCharWidth, measured.tmMaxCharWidth);
    // What a DC says of the font, and the average width as the alphabet's.
    Canvas c(10, 10);
    SelectObject(c.dc(), font);
    TEXTMETRICA said;
    ASSERT_TRUE(GetTextMetricsA(c.dc(), &said));
    expectSame(said, measured);
    const SIZE alphabet = Extent(c.dc(), "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(said.tmAveCharWidth, (alphabet.cx / 26 + 1) / 2);
    // Slanted or larger: measured, as they differ.
    for (const auto& [italic, grow] : {std::pair{1, 0}, std::pair{0, 1}}) {
      // The first pass slants the font and keeps its height; the second leaves it upright and
      // makes it one pixel larger. Everything else is copied from the row.
      LOGFONTA other = row.log;
      other.lfItalic = BYTE(italic);
      // Grows away from zero so that the sign, and with it the meaning of the height, is kept: -11
      // becomes -12, while 16 would become 17.
      other.lfHeight += row.log.lfHeight < 0 ? -grow : grow;
      const HFONT changed = CreateFontIndirectA(&other);
      SelectObject(c.dc(), changed);
      ASSERT_TRUE(GetTextMetricsA(c.dc(), &said));
      ASSERT_TRUE(gdi::MeasuredMetrics(changed, &measured));
      expectSame(said, measured);
      // Takes the changed font out of the DC so that it can be deleted. On the last pass this also
      // leaves the DC without any font made by this test.
      SelectObject(c.dc(), GetStockObject(SYSTEM_FONT));
      DeleteObject(changed);
    }
    DeleteObject(font);
  }
}

TEST(GdiText, BoldIsWiderAndFixedPitchIsFixed) {
  Canvas c(10, 10);
  HFONT normal = Font("MS Sans Serif", -11);
  HFONT bold = Font("MS Sans Serif", -11, FW_BOLD);
  HFONT fixed = Font("FixedSys", -12);
  SelectObject(c.dc(), normal);
  const LONG plain = Extent(c.dc(), "Brightness").cx;
  SelectObject(c.dc(), bold);
  EXPECT_GT(Extent(c.dc(), "Brightness").cx, plain);
  SelectObject(c.dc(), fixed);
  // The narrowest and widest letters must take the same room, which a proportional font would not
  // give.
  EXPECT_EQ(Extent(c.dc(), "iiii").cx, Extent(c.dc(), "WWWW").cx);
  TEXTMETRICA tm;
  GetTextMetricsA(c.dc(), &tm);
  EXPECT_EQ(tm.tmPitchAndFamily & 1, 0);  // TMPF_FIXED_PITCH clear means fixed
  SelectObject(c.dc(), GetStockObject(SYSTEM_FONT));
  // The deletions are checked too; they can succeed because the stock font has just replaced the
  // last of the three in the DC.
  for (HFONT f : {normal, bold, fixed}) EXPECT_TRUE(DeleteObject(f));
}

TEST(GdiText, PositiveHeightIsTheCell) {
  Canvas c(10, 10);
  HFONT cell = Font("Arial", 16);
  SelectObject(c.dc(), cell);
  TEXTMETRICA tm;
  GetTextMetricsA(c.dc(), &tm);
  // Accepts 15 to 17. Had 16 been taken as the character height, the cell would come out near 19,
  // since the 11-pixel GUI font already has a 13-pixel cell.
  EXPECT_NEAR(tm.tmHeight, 16, 1);
  SelectObject(c.dc(), GetStockObject(SYSTEM_FONT));
  DeleteObject(cell);
}

TEST(GdiText, RenderedTextHasInkInsideItsExtentOnly) {
  Canvas c(120, 30);
  SelectObject(c.dc(), GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(c.dc(), TRANSPARENT);
  // Q, y, the comma and the brackets reach below the baseline, so the bottom limit is tested as
  // well as the sides.
  const std::string text = "Hello, World (Qy)";
  const SIZE s = Extent(c.dc(), text);
  TextOutA(c.dc(), 10, 8, text.c_str(), int(text.size()));
  const RECT ink = c.InkBox(RGB(255, 255, 255));
  // Without any ink the box would be empty and the four limits below would say nothing, so the
  // test stops here.
  ASSERT_LT(ink.left, ink.right) << "no ink";
  EXPECT_GE(ink.left, 10);
  EXPECT_GE(ink.top, 8);
  // Right and bottom of the ink box are exclusive, so they may equal the end of the extent but not
  // pass it.
  EXPECT_LE(ink.right, 10 + s.cx);
  EXPECT_LE(ink.bottom, 8 + s.cy);
  // Text is anti-aliased: some grey edges, and black in the stems.
  bool grey = false, black = false;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 120; ++x) {
      const COLORREF p = c.At(x, y);
      // Any pixel that is neither the text colour nor the paper counts as an edge. Both flags only
      // ever go from false to true, so one such pixel anywhere is enough.
      grey |= p != RGB(0, 0, 0) && p != RGB(255, 255, 255);
      black |= p == RGB(0, 0, 0);
    }
  EXPECT_TRUE(grey);
  EXPECT_TRUE(black);
}

TEST(GdiText, OpaqueBackgroundFillsTheCell) {
  Canvas c(80, 20);
  SelectObject(c.dc(), GetStockObject(DEFAULT_GUI_FONT));
  // The background mode is left at its default, which is opaque, so TextOut paints the whole cell
  // in this colour before the letters.
  SetBkColor(c.dc(), RGB(0, 0, 255));
  const SIZE s = Extent(c.dc(), "Abc");
  TextOutA(c.dc(), 5, 3, "Abc", 3);
  EXPECT_EQ(c.At(5, 3), RGB(0, 0, 255));
  // This is the last pixel inside the cell, and the next two checks take the first ones outside
  // it. With a height of 13 the cell covers rows 3 to 15, and row 16 must still be white. The
  // letters of \"Abc\" leave the tested corners free of ink.
  EXPECT_EQ(c.At(5 + s.cx - 1, 3 + s.cy - 1), RGB(0, 0, 255));
  EXPECT_EQ(c.At(5 + s.cx, 3), RGB(255, 255, 255));
  EXPECT_EQ(c.At(5, 3 + s.cy), RGB(255, 255, 255));
}

TEST(GdiText, AlignmentMovesTheCell) {
  Canvas c(100, 40);
  SelectObject(c.dc(), GetStockObject(DEFAULT_GUI_FONT));
  SetBkColor(c.dc(), RGB(0, 0, 255));
  const SIZE s = Extent(c.dc(), "Abc");
  // The point given to TextOut now names the right and bottom edges of the cell instead of its
  // left and top.
  SetTextAlign(c.dc(), TA_RIGHT | TA_BOTTOM);
  TextOutA(c.dc(), 90, 30, "Abc", 3);
  // The opaque background counts as ink here, so the box is that of the whole cell and can be
  // compared exactly. With a height of 13 it runs from row 17 up to, but not including, row 30.
  const RECT box = c.InkBox(RGB(255, 255, 255));
  EXPECT_EQ(box.right, 90);
  EXPECT_EQ(box.bottom, 30);
  EXPECT_EQ(box.left, 90 - s.cx);
  EXPECT_EQ(box.top, 30 - s.cy);
}

TEST(GdiText, DrawTextCalcRectAndWordBreak) {
  Canvas c(200, 100);
  SelectObject(c.dc(), GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRICA tm;
  GetTextMetricsA(c.dc(), &tm);
  const std::string text = "The scanner is not ready. Load paper and press Start.";
  // The bottom starts at 0 because CALCRECT fills it in; the width of 1000 is far more than the
  // text needs, so right must shrink to the text.
  RECT one{0, 0, 1000, 0};
  EXPECT_EQ(DrawTextA(c.dc(), text.c_str(), -1, &one, DT_CALCRECT | DT_SINGLELINE), tm.tmHeight);
  EXPECT_EQ(one.right, Extent(c.dc(), text).cx);
  EXPECT_EQ(one.bottom, tm.tmHeight);
  EXPECT_EQ(c.CountNot(RGB(255, 255, 255)), 0);  // CALCRECT draws nothing
  RECT wrapped{0, 0, 100, 0};
  const int height = DrawTextA(c.dc(), text.c_str(), -1, &wrapped, DT_CALCRECT | DT_WORDBREAK);
  // The text is too wide for two lines of 100 pixels. Three lines of the GUI font make 39, and the
  // next check rejects heights that are not whole lines.
  EXPECT_GE(height, 3 * tm.tmHeight);
  EXPECT_EQ(height % tm.tmHeight, 0);
  EXPECT_EQ(wrapped.bottom, height);
  EXPECT_LE(wrapped.right, 100);
  // Drawn in that rectangle, the ink stays inside it.
  SetBkMode(c.dc(), TRANSPARENT);
  // Has the same width of 100 and exactly the height just calculated, moved by 10 each way, so
  // drawing has to break the lines as measuring did.
  RECT draw{10, 10, 110, 10 + height};
  DrawTextA(c.dc(), text.c_str(), -1, &draw, DT_WORDBREAK);
  const RECT ink = c.InkBox(RGB(255, 255, 255));
  EXPECT_GE(ink.left, 10);
  EXPECT_LE(ink.right, 110);
  EXPECT_LE(ink.bottom, 10 + height);
  // Ink taller than two lines proves that a third one was really drawn and not only counted.
  EXPECT_GT(ink.bottom - ink.top, 2 * tm.tmHeight);
  // Explicit line ends.
  RECT lines{0, 0, 1000, 0};
  // A bare \\n and the pair \\r\\n each end one line, so the text has three lines; counting \\r
  // and \\n apart would give four.
  EXPECT_EQ(DrawTextA(c.dc(), "one\ntwo\r\nthree", -1, &lines, DT_CALCRECT), 3 * tm.tmHeight);
}

// A DC that draws nowhere (a held window's paint DC, a clip made empty) answers DrawText as one
// that draws: the height, centred and bottom lines included, and CALCRECT's rectangle.
TEST(GdiText, DrawTextAnswersTheSameWhereItDrawsNothing) {
  // One call of DrawText: box is the rectangle passed in, and is copied for each DC because
  // DrawText may change it.
  struct Case {
    const char* text;
    UINT format;
    RECT box;
  };
  const Case cases[] = {
      {.text = "Attention!", .format = DT_SINGLELINE, .box = {0, 0, 200, 40}},
      {.text = "Attention!", .format = DT_SINGLELINE | DT_VCENTER, .box = {0, 0, 200, 40}},
      {.text = "Attention!", .format = DT_SINGLELINE | DT_BOTTOM | DT_RIGHT, .box = {0, 0, 200, 40}},
      {.text = "one\ntwo\r\nthree", .format = DT_LEFT, .box = {0, 0, 200, 100}},
      {.text = "To maintain maximum performance,\ncurrent rollers should be replaced now.",
       .format = DT_WORDBREAK, .box = {0, 0, 90, 100}},
      {.text = "A&ab\tc words that wrap at a narrow width", .format = DT_WORDBREAK | DT_EXPANDTABS | DT_CENTER,
       .box = {5, 5, 60, 100}},
      {.text = "/home/user/scans/batch/page0001.tif", .format = DT_SINGLELINE | DT_PATH_ELLIPSIS, .box = {0, 0, 70, 20}},
      {.text = "A very long caption that will not fit", .format = DT_SINGLELINE | DT_END_ELLIPSIS | DT_VCENTER,
       .box = {0, 0, 60, 30}},
      {.text = "", .format = DT_WORDBREAK, .box = {0, 0, 60, 30}},
      {.text = "wrapped when measured", .format = DT_CALCRECT | DT_WORDBREAK, .box = {0, 0, 50, 0}},
      {.text = "measured", .format = DT_CALCRECT | DT_SINGLELINE | DT_END_ELLIPSIS, .box = {0, 0, 30, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " format " + std::to_string(c.format));
    Canvas drawn(200, 100);
    Canvas nowhere(200, 100);
    for (HDC dc : {drawn.dc(), nowhere.dc()}) SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    // Intersecting with an empty rectangle leaves nothing to draw on. The returned region type
    // confirms it before the comparison relies on it.
    ASSERT_EQ(IntersectClipRect(nowhere.dc(), 0, 0, 0, 0), NULLREGION);
    RECT a = c.box;
    RECT b = c.box;
    const int height = DrawTextA(drawn.dc(), c.text, -1, &a, c.format);
    // This holds for the empty text as well, so even that case has to report some height.
    EXPECT_GT(height, 0);
    EXPECT_EQ(DrawTextA(nowhere.dc(), c.text, -1, &b, c.format), height);
    // The rectangles are compared for the formats without CALCRECT too, so an edge changed on one
    // DC only is noticed in every case.
    EXPECT_EQ(b.left, a.left);
    EXPECT_EQ(b.top, a.top);
    EXPECT_EQ(b.right, a.right);
    EXPECT_EQ(b.bottom, a.bottom);
    EXPECT_EQ(nowhere.CountNot(RGB(255, 255, 255)), 0);
  }
}

TEST(GdiText, PrefixesAreDroppedAndUnderlined) {
  Canvas c(100, 20);
  SelectObject(c.dc(), GetStockObject(DEFAULT_GUI_FONT));
  RECT a{0, 0, 1000, 0};
  DrawTextA(c.dc(), "&Save", -1, &a, DT_CALCRECT | DT_SINGLELINE);
  // The ampersand marks the next letter and takes no room itself, so the width is that of \"Save\"
  // alone.
  EXPECT_EQ(a.right, Extent(c.dc(), "Save").cx);
  RECT b{0, 0, 1000, 0};
  DrawTextA(c.dc(), "&Save", -1, &b, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  EXPECT_EQ(b.right, Extent(c.dc(), "&Save").cx);
  RECT amp{0, 0, 1000, 0};
  DrawTextA(c.dc(), "A&&B", -1, &amp, DT_CALCRECT | DT_SINGLELINE);
  // A doubled ampersand stands for one that is shown, so the four characters measure as three.
  EXPECT_EQ(amp.right, Extent(c.dc(), "A&B").cx);
  // The underline shows below the baseline under the first letter only.
  SetBkMode(c.dc(), TRANSPARENT);
  RECT r{0, 0, 100, 20};
  DrawTextA(c.dc(), "&Save", -1, &r, DT_SINGLELINE);
  // Copies the pixels before Clear wipes them. The rows lie one after another without padding, 100
  // pixels to each of the 20 rows.
  std::vector<uint32_t> marked(c.View().pixels, c.View().pixels + 100 * 20);
  c.Clear(RGB(255, 255, 255));
  // HIDEPREFIX drops the ampersand but draws no underline, so the underline is the only thing in
  // which the two drawings may differ.
  DrawTextA(c.dc(), "&Save", -1, &r, DT_SINGLELINE | DT_HIDEPREFIX);
  std::vector<uint32_t> plain(c.View().pixels, c.View().pixels + 100 * 20);
  EXPECT_NE(marked, plain);
  const LONG s = Extent(c.dc(), "S").cx;
  for (int i = 0; i < 100 * 20; ++i)
    if (marked[i] != plain[i]) {
      // i % 100 is the column of the pixel, as the canvas is 100 wide. One column past the width
      // of the S is tolerated, and a line under the a would lie beyond it.
      EXPECT_LT(i % 100, s + 1) << "changed at x " << i % 100;
    }
}

TEST(GdiText, EllipsisShortensToTheWidth) {
  Canvas c(100, 20);
  SelectObject(c.dc(), GetStockObject(DEFAULT_GUI_FONT));
  RECT r{0, 0, 60, 0};
  DrawTextA(c.dc(), "A very long caption that will not fit", -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_END_ELLIPSIS);
  EXPECT_LE(r.right, 60);
  // The lower limit catches a caption cut down much further than the width calls for, which the
  // upper limit alone would accept.
  EXPECT_GT(r.right, 30);
  RECT p{0, 0, 90, 0};
  DrawTextA(c.dc(), "/home/user/scans/batch/page0001.tif", -1, &p, DT_CALCRECT | DT_SINGLELINE | DT_PATH_ELLIPSIS);
  EXPECT_LE(p.right, 90);
}

TEST(GdiText, TabsExpandToEightAverageCharacters) {
  Canvas c(10, 10);
  SelectObject(c.dc(), GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRICA tm;
  GetTextMetricsA(c.dc(), &tm);
  RECT r{0, 0, 1000, 0};
  DrawTextA(c.dc(), "a\tb", -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_EXPANDTABS);
  // The letter a is narrower than the first tab stop, so b starts at that stop whatever the width
  // of a. With the average of 7 the stop lies at 8 * 7 = 56 pixels.
  EXPECT_EQ(r.right, 8 * tm.tmAveCharWidth + Extent(c.dc(), "b").cx);
}

TEST(GdiText, BadUtf8IsDrawnNotFatal) {
  Canvas c(60, 20);
  SelectObject(c.dc(), GetStockObject(DEFAULT_GUI_FONT));
  // \\xC3 opens a two-byte sequence, but the bracket after it cannot continue one, and \\xFF
  // occurs nowhere in UTF-8. The 5 passed below counts the bytes without the terminator.
  const char bad[] = "ab\xC3(\xFF";
  SIZE s;
  EXPECT_TRUE(GetTextExtentPoint32A(c.dc(), bad, 5, &s));
  EXPECT_GT(s.cx, 0);
  EXPECT_TRUE(TextOutA(c.dc(), 0, 0, bad, 5));
  EXPECT_EQ(Extent(c.dc(), "\xC3\xA9t\xC3\xA9").cx, Extent(c.dc(), "\xC3\xA9t\xC3\xA9").cx);
}

TEST(GdiText, OnlyTheDejaVuFacesAreUsed) {
  // Whatever the machine has installed, a Windows face asked for by name is a DejaVu file.
  for (const char* family : {"Arial", "Liberation Sans", "Noto Sans", "Helvetica", "monospace"}) {
    const std::string file = platform::ui::gdi::FontFileForFamily(family);
    // The leading slash ties the match to the start of a name in the path, so DejaVu in the middle
    // of another name does not count.
    EXPECT_NE(file.find("/DejaVu"), std::string::npos) << family << ": " << file;
  }
  for (const auto& [face, expected] : {std::pair{"Arial", "DejaVuSans.ttf"}, std::pair{"MS Sans Serif", "DejaVuSans.ttf"},
                                      std::pair{"FixedSys", "DejaVuSansMono.ttf"},
                                      std::pair{"Courier New", "DejaVuSansMono.ttf"}}) {
    HFONT f = Font(face, -11);
    const std::string file = platform::ui::gdi::FontFileOf(f);
    // Compares the part after the last slash, so the directory does not matter. Without a slash,
    // rfind gives npos and adding 1 wraps to 0, which keeps the whole string.
    EXPECT_EQ(file.substr(file.rfind('/') + 1), expected) << face;
    DeleteObject(f);
  }
  HFONT b = Font("Tahoma", -11, FW_BOLD);
  const std::string bold = platform::ui::gdi::FontFileOf(b);
  // Bold comes from a font file of its own, so the weight has to take part in choosing the file.
  EXPECT_EQ(bold.substr(bold.rfind('/') + 1), "DejaVuSans-Bold.ttf");
  DeleteObject(b);
  // A stock font is resolved like a created one, but it belongs to the system and is not deleted.
  const std::string fixedStock = platform::ui::gdi::FontFileOf(GetStockObject(ANSI_FIXED_FONT));
  EXPECT_EQ(fixedStock.substr(fixedStock.rfind('/') + 1), "DejaVuSansMono.ttf");
}

}  // namespace

namespace {

using namespace gditest;

TEST(GdiText, WordBreakEndsForAnyWidthAndText) {
  Canvas c(50, 50);
  SelectObject(c.dc(), GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRICA tm;
  GetTextMetricsA(c.dc(), &tm);
  // Each text is awkward for a line breaker: nothing at all, only blanks, a word without a place
  // to break, empty lines, ampersands with no letter after them, three-byte characters, and a text
  // that ends in the middle of a character.
  const char* texts[] = {"", " ", "   lead and trail   ", "Averyveryverylongwordwithoutanyspace", "a b\tc\r\nd\n\ne",
                         "&&&", "&", "\xE2\x82\xAC\xE2\x82\xAC \xE2\x82\xAC", "x\xC3"};
  for (const char* t : texts)
    for (int width : {-5, 0, 1, 3, 10, 40, 400}) {
      RECT r{0, 0, width, 0};
      // At widths of -5, 0 and 1 not even one letter fits, yet each line must still use up some
      // text or the layout would never finish. Returning at all is the main thing tested.
      const int h = DrawTextA(c.dc(), t, -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS);
      EXPECT_GE(h, 0) << t << " " << width;
      EXPECT_EQ(h % tm.tmHeight, 0) << t << " " << width;
      RECT d{0, 0, width, 50};
      // Runs the same text through drawing, with an ellipsis added, in a box of fixed height. No
      // result is compared; the call only has to come back.
      DrawTextA(c.dc(), t, -1, &d, DT_WORDBREAK | DT_END_ELLIPSIS | DT_EXPANDTABS);
    }
  RECT empty{5, 5, 100, 100};
  // An empty single line still takes the height of one line: from a top of 5 and a height of 13
  // the bottom becomes 18, while right falls back to left.
  EXPECT_EQ(DrawTextA(c.dc(), "", 0, &empty, DT_CALCRECT | DT_SINGLELINE), tm.tmHeight);
  EXPECT_EQ(empty.right, 5);
  EXPECT_EQ(empty.bottom, 5 + tm.tmHeight);
}

}  // namespace

namespace {

using namespace gditest;

// The pixels a font draws a word with.
std::vector<uint32_t> Drawn(HFONT font, const char* text) {
  Canvas c(80, 20);
  SelectObject(c.dc(), font);
  SetBkMode(c.dc(), TRANSPARENT);
  // The cell starts at row 2, so the baseline lies at 2 + tmAscent, which the underline test below
  // relies on.
  TextOutA(c.dc(), 2, 2, text, int(std::strlen(text)));
  // Releases the font from this DC, as the caller deletes it later.
  SelectObject(c.dc(), GetStockObject(SYSTEM_FONT));
  return std::vector<uint32_t>(c.View().pixels, c.View().pixels + 80 * 20);
}

TEST(GdiText, UnderlineStrikeOutAndItalicChangeTheInkOnly) {
  HFONT plain = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Tahoma");
  // The sixth, seventh and eighth arguments are italic, underline and strike-out. Each font sets
  // at most one of them, so any change in the pixels has a single cause.
  HFONT under = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 1, 0, 0, 0, 0, 0, 0, "Tahoma");
  HFONT strike = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 1, 0, 0, 0, 0, 0, "Tahoma");
  HFONT italic = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 1, 0, 0, 0, 0, 0, 0, 0, "Tahoma");
  const auto base = Drawn(plain, "Wide");
  TEXTMETRICA tm;
  {
    Canvas c(1, 1);
    SelectObject(c.dc(), plain);
    GetTextMetricsA(c.dc(), &tm);
    SelectObject(c.dc(), GetStockObject(SYSTEM_FONT));
  }
  // The underline lies below the baseline, the strike-out above it.
  const auto rowsChanged = [&](const std::vector<uint32_t>& other) {
    std::vector<int> rows;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 80; ++x)
        if (other[y * 80 + x] != base[y * 80 + x]) {
          rows.push_back(y);
          break;
        }
    return rows;
  };
  const auto u = rowsChanged(Drawn(under, "Wide"));
  ASSERT_FALSE(u.empty());
  // With an ascent of 10, the first row allowed to change is 12. The highest changed row is enough
  // to test, as the others lie below it.
  EXPECT_GE(u.front(), 2 + tm.tmAscent);
  const auto s = rowsChanged(Drawn(strike, "Wide"));
  ASSERT_FALSE(s.empty());
  // Here the lowest changed row decides: if it is above the baseline, so are all the others.
  EXPECT_LT(s.back(), 2 + tm.tmAscent);
  EXPECT_NE(Drawn(italic, "Wide"), base);
  for (HFONT f : {plain, under, strike, italic}) DeleteObject(f);
}

}  // namespace

namespace {

using namespace gditest;

// The pixels of a canvas, to compare two drawings.
std::vector<COLORREF> CanvasPixels(const Canvas& c) {
  // Pixels go out row by row, so two lists compare equal only if the canvases agree at each place.
  std::vector<COLORREF> out;
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x) out.push_back(c.At(x, y));
  return out;
}

// The default format treats an ampersand as a mnemonic and underlines the next letter; DT_NOPREFIX
// shows it as written. The canvas size is fixed, so results for different fonts can be compared
// directly.
std::vector<COLORREF> DrawnInBox(HFONT font, const char* text, UINT format = DT_LEFT) {
  Canvas c(160, 24);
  SelectObject(c.dc(), font);
  SetBkMode(c.dc(), TRANSPARENT);
  RECT r{2, 2, 158, 22};
  DrawTextA(c.dc(), text, -1, &r, format);
  SelectObject(c.dc(), GetStockObject(SYSTEM_FONT));
  return CanvasPixels(c);
}

TEST(GdiText, FontsMadeAgainMeasureAndDrawAsTheFirst) {
  // A font made, used and deleted, then the same and other fonts made in its place (its handle may
  // come back): each measures and draws as its own LOGFONT says.
  Canvas c(10, 10);
  struct Measured {
    SIZE extent;
    TEXTMETRICA metrics;
    std::vector<COLORREF> pixels;
  };
  // Runs one font through its whole life: make, measure, draw, delete. Deleting it before the next
  // is made gives the next one the chance to get the same handle.
  const auto measure = [&](int height, int weight, BYTE underline) {
    HFONT f = CreateFontA(height, 0, 0, 0, weight, 0, underline, 0, 0, 0, 0, 0, 0, "MS Shell Dlg");
    SelectObject(c.dc(), f);
    // The metrics start out zeroed and are filled by the next call. DrawnInBox selects the font
    // into a second DC and releases it there, while it stays selected in this one.
    Measured m{Extent(c.dc(), "Replace the rollers"), {}, DrawnInBox(f, "&Replace the rollers")};
    GetTextMetricsA(c.dc(), &m.metrics);
    SelectObject(c.dc(), GetStockObject(SYSTEM_FONT));
    EXPECT_TRUE(DeleteObject(f));
    return m;
  };
  const Measured first = measure(-11, FW_NORMAL, 0);
  const Measured bold = measure(-11, FW_BOLD, 0);
  const Measured tall = measure(-20, FW_NORMAL, 0);
  const Measured underlined = measure(-11, FW_NORMAL, 1);
  const Measured again = measure(-11, FW_NORMAL, 0);
  EXPECT_GT(bold.extent.cx, first.extent.cx);
  EXPECT_GT(tall.extent.cx, first.extent.cx);
  EXPECT_GT(tall.metrics.tmHeight, first.metrics.tmHeight);
  EXPECT_EQ(bold.metrics.tmWeight, FW_BOLD);
  EXPECT_EQ(underlined.metrics.tmUnderlined, 1);
  // An underline adds no width, so this font differs from the first in its pixels only. A drawing
  // remembered by height and weight alone would come out wrong here.
  EXPECT_EQ(underlined.extent.cx, first.extent.cx);
  EXPECT_NE(underlined.pixels, first.pixels);
  EXPECT_EQ(again.extent.cx, first.extent.cx);
  EXPECT_EQ(again.metrics.tmHeight, first.metrics.tmHeight);
  EXPECT_EQ(again.metrics.tmAveCharWidth, first.metrics.tmAveCharWidth);
  EXPECT_EQ(again.metrics.tmWeight, first.metrics.tmWeight);
  EXPECT_EQ(again.metrics.tmUnderlined, 0);
  // Matches the very first font although a bold, a tall and an underlined one came between, so
  // nothing of theirs has been carried over.
  EXPECT_EQ(again.pixels, first.pixels);
}

TEST(GdiText, ManyTextsLeaveEarlierOnesMeasuredAndDrawnAlike) {
  // Thousands of different texts between two uses of one text, with and without its mnemonic.
  Canvas c(10, 10);
  HFONT font = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "MS Shell Dlg");
  SelectObject(c.dc(), font);
  const SIZE before = Extent(c.dc(), "Do not show this message again.");
  const std::vector<COLORREF> plain = DrawnInBox(font, "&Do not show this message again.", DT_NOPREFIX);
  const std::vector<COLORREF> mnemonic = DrawnInBox(font, "&Do not show this message again.");
  // One drawing shows the ampersand and the other an underlined D. They must differ, or the
  // comparisons after the loop could not tell the two formats apart.
  EXPECT_NE(plain, mnemonic);
  for (int i = 0; i < 3000; ++i) {
    const std::string text = "text " + std::to_string(i);
    EXPECT_GT(Extent(c.dc(), text).cx, 0);
    // Draws on every hundredth round, 30 times in all, with a mnemonic on the first letter; the
    // other rounds only measure.
    if (i % 100 == 0) DrawnInBox(font, ("&" + text).c_str());
  }
  EXPECT_EQ(Extent(c.dc(), "Do not show this message again.").cx, before.cx);
  EXPECT_EQ(DrawnInBox(font, "&Do not show this message again.", DT_NOPREFIX), plain);
  EXPECT_EQ(DrawnInBox(font, "&Do not show this message again."), mnemonic);
  // Texts longer than any line a dialog shows are measured each time.
  const std::string half(3000, 'x');
  EXPECT_GT(Extent(c.dc(), half + half).cx, Extent(c.dc(), half).cx);
  SelectObject(c.dc(), GetStockObject(SYSTEM_FONT));
  DeleteObject(font);
}

TEST(GdiText, ThreadsMeasureAndDrawTheSameAsOne) {
  Canvas c(10, 10);
  SelectObject(c.dc(), GetStockObject(DEFAULT_GUI_FONT));
  const SIZE expected = Extent(c.dc(), "Threads measure alike");
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      Canvas mine(120, 20);
      HFONT font = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "MS Shell Dlg");
      SelectObject(mine.dc(), font);
      for (int i = 0; i < 50; ++i) {
        SIZE s;
        GetTextExtentPoint32A(mine.dc(), "Threads measure alike", 21, &s);
        // Mismatches are counted in an atomic and checked once after the joins, which keeps the
        // threads free of test assertions. The expected size came from the GUI font, so this font
        // must measure the same as that one.
        if (s.cx != expected.cx || s.cy != expected.cy) ++wrong;
        TextOutA(mine.dc(), 0, 0, "Threads measure alike", 21);
      }
      SelectObject(mine.dc(), GetStockObject(SYSTEM_FONT));
      DeleteObject(font);
    });
  // The threads refer to locals of this function, so they must have finished before the count is
  // read and the function returns.
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
