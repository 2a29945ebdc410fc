// Shapes as GDI draws them, pixel for pixel: lines without their last pixel, rectangles without
// their right and bottom edges, dashed pens, mix modes, clip and viewport.

#include <gtest/gtest.h>

#include "tests/ui/GdiTestSupport.h"

namespace {

using namespace gditest;

// Draws on small Canvas bitmaps and compares the resulting pixels with expected ones. Picture
// turns a region into text with '#' for the chosen ink, At samples one pixel, and CountNot finds
// strays anywhere on the canvas. Clear resets the pixels only: selected objects, mix mode,
// viewport and clip carry over to the next step of a test. Created pens and brushes that were
// selected are replaced in the DC before they are deleted, because a selected object is not
// deleted. The later tests push coordinates to the limits of int.
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

TEST(GdiShapes, ALineLeavesOutItsLastPixel) {
  Canvas c(8, 3);
  MoveToEx(c.dc(), 1, 1, nullptr);
  // From x 1 to 6 the line covers columns 1 to 5, five pixels; the end point (6,1) stays white.
  LineTo(c.dc(), 6, 1);
  EXPECT_EQ(c.Picture(kBlack, 0, 0, 8, 3),
            "........\n"
            ".#####..\n"
            "........\n");
  // Upwards and vertical: the same rule.
  c.Clear(kWhite);
  MoveToEx(c.dc(), 2, 2, nullptr);
  // Drawn upwards, the end point is the top one: rows 2 and 1 are set and row 0 is not.
  LineTo(c.dc(), 2, 0);
  EXPECT_EQ(c.Picture(kBlack, 0, 0, 4, 3),
            "....\n"
            "..#.\n"
            "..#.\n");
}

TEST(GdiShapes, ADiagonalLineIsOnePixelPerStep) {
  Canvas c(6, 6);
  MoveToEx(c.dc(), 0, 0, nullptr);
  LineTo(c.dc(), 5, 5);
  EXPECT_EQ(c.Picture(kBlack, 0, 0, 6, 6),
            "#.....\n"
            ".#....\n"
            "..#...\n"
            "...#..\n"
            "....#.\n"
            "......\n");
}

TEST(GdiShapes, RectangleFramesWithThePenAndFillsWithTheBrush) {
  Canvas c(7, 6);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HGDIOBJ old = SelectObject(c.dc(), red);
  // The box covers columns 1 to 5 and rows 1 to 4. The default black pen takes the border, which
  // leaves columns 2 to 4 and rows 2 to 3 for the brush.
  Rectangle(c.dc(), 1, 1, 6, 5);
  EXPECT_EQ(c.Picture(kBlack, 0, 0, 7, 6),
            ".......\n"
            ".#####.\n"
            ".#...#.\n"
            ".#...#.\n"
            ".#####.\n"
            ".......\n");
  EXPECT_EQ(c.Picture(RGB(255, 0, 0), 0, 0, 7, 6),
            ".......\n"
            ".......\n"
            "..###..\n"
            "..###..\n"
            ".......\n"
            ".......\n");
  // Without a pen the fill is a pixel smaller on the right and at the bottom.
  c.Clear(kWhite);
  SelectObject(c.dc(), GetStockObject(NULL_PEN));
  // The same box now fills columns 1 to 4 and rows 1 to 3, so 4 x 3 pixels.
  Rectangle(c.dc(), 1, 1, 6, 5);
  EXPECT_EQ(c.Picture(RGB(255, 0, 0), 0, 0, 7, 6),
            ".......\n"
            ".####..\n"
            ".####..\n"
            ".####..\n"
            ".......\n"
            ".......\n");
  SelectObject(c.dc(), old);
  DeleteObject(red);
}

TEST(GdiShapes, FillRectCoversLeftAndTopButNotRightAndBottom) {
  Canvas c(6, 5);
  RECT r{1, 1, 4, 3};
  // FillRect accepts a system colour index plus one in place of a brush handle; the one keeps
  // index 0 distinct from a null handle.
  FillRect(c.dc(), &r, reinterpret_cast<HBRUSH>(uintptr_t(COLOR_WINDOWTEXT + 1)));
  EXPECT_EQ(c.Picture(kBlack, 0, 0, 6, 5),
            "......\n"
            ".###..\n"
            ".###..\n"
            "......\n"
            "......\n");
  c.Clear(kWhite);
  RECT f{0, 0, 5, 4};
  // The frame is one pixel wide, takes its colour from the brush and lies inside the rectangle:
  // columns 0 to 4, rows 0 to 3.
  FrameRect(c.dc(), &f, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(c.Picture(kBlack, 0, 0, 6, 5),
            "#####.\n"
            "#...#.\n"
            "#...#.\n"
            "#####.\n"
            "......\n");
}

TEST(GdiShapes, DashedAndDottedPensHaveGdiLengths) {
  Canvas c(40, 3);
  // With a transparent background the gaps stay white, so black marks exactly the drawn parts.
  SetBkMode(c.dc(), TRANSPARENT);
  HPEN dot = CreatePen(PS_DOT, 1, kBlack);
  HGDIOBJ old = SelectObject(c.dc(), dot);
  MoveToEx(c.dc(), 0, 1, nullptr);
  LineTo(c.dc(), 13, 1);
  // Dots are three pixels on and three off. Thirteen pixels make 3+3+3+3+1, and the fourteenth
  // column is the end point, which is left out.
  EXPECT_EQ(c.Picture(kBlack, 0, 1, 14, 2), "###...###...#.\n");
  HPEN dash = CreatePen(PS_DASH, 1, kBlack);
  SelectObject(c.dc(), dash);
  c.Clear(kWhite);
  MoveToEx(c.dc(), 0, 1, nullptr);
  LineTo(c.dc(), 40, 1);
  // A dash is 18 pixels with a gap of 6, so 40 pixels end 16 into the second dash.
  EXPECT_EQ(c.Picture(kBlack, 0, 1, 40, 2), std::string(18, '#') + std::string(6, '.') + std::string(16, '#') + "\n");
  // Opaque background: the gaps take the background colour.
  c.Clear(kWhite);
  SetBkMode(c.dc(), OPAQUE);
  SetBkColor(c.dc(), RGB(0, 0, 255));
  MoveToEx(c.dc(), 0, 1, nullptr);
  LineTo(c.dc(), 30, 1);
  // The ink is the background colour here, so '#' marks the gap at columns 18 to 23 and the dashes
  // show as '.'.
  EXPECT_EQ(c.Picture(RGB(0, 0, 255), 0, 1, 30, 2), std::string(18, '.') + std::string(6, '#') + std::string(6, '.') + "\n");
  SelectObject(c.dc(), old);
  DeleteObject(dot);
  DeleteObject(dash);
}

TEST(GdiShapes, XorTwiceLeavesThePixelsAsTheyWere) {
  Canvas c(24, 16);
  // Something to XOR over.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x) SetPixel(c.dc(), x, y, RGB(x * 10, y * 15, (x * y) & 0xFF));
  // Copies 24 * 16 values in one run, which relies on rows without padding between them.
  std::vector<uint32_t> before(c.View().pixels, c.View().pixels + 24 * 16);
  HPEN pen = CreatePen(PS_DOT, 1, RGB(0x12, 0x34, 0x56));
  HBRUSH brush = CreateSolidBrush(RGB(0xAB, 0xCD, 0xEF));
  SelectObject(c.dc(), pen);
  SelectObject(c.dc(), brush);
  SetROP2(c.dc(), R2_XORPEN);
  // XOR undoes itself only if both passes touch the same pixels equally often. MoveToEx sets the
  // start point anew each time, so the dotted line has to repeat exactly; overlaps between the
  // shapes do no harm.
  const auto draw = [&] {
    MoveToEx(c.dc(), 1, 1, nullptr);
    LineTo(c.dc(), 20, 14);
    Rectangle(c.dc(), 3, 2, 18, 12);
    Ellipse(c.dc(), 2, 3, 22, 15);
    RECT r{4, 4, 9, 9};
    DrawFocusRect(c.dc(), &r);
  };
  draw();
  std::vector<uint32_t> once(c.View().pixels, c.View().pixels + 24 * 16);
  // Without this check, a pass that drew nothing at all would also satisfy the final comparison.
  EXPECT_NE(once, before);
  draw();
  std::vector<uint32_t> twice(c.View().pixels, c.View().pixels + 24 * 16);
  EXPECT_EQ(twice, before);
  SelectObject(c.dc(), GetStockObject(BLACK_PEN));
  SelectObject(c.dc(), GetStockObject(WHITE_BRUSH));
  DeleteObject(pen);
  DeleteObject(brush);
}

TEST(GdiShapes, XorPenCombinesWithThePixelsAndNotInverts) {
  Canvas c(6, 3, RGB(0x0F, 0xF0, 0x55));
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0xFF, 0x0F, 0x05));
  SelectObject(c.dc(), pen);
  SetROP2(c.dc(), R2_XORPEN);
  MoveToEx(c.dc(), 0, 1, nullptr);
  LineTo(c.dc(), 3, 1);
  // Channel by channel this is 0xF0, 0xFF, 0x50. Plain inversion would give 0xF0, 0x0F, 0xAA, so
  // the two modes can be told apart.
  EXPECT_EQ(c.At(0, 1), RGB(0x0F ^ 0xFF, 0xF0 ^ 0x0F, 0x55 ^ 0x05));
  // The end point of the line is left out and keeps the background colour.
  EXPECT_EQ(c.At(3, 1), RGB(0x0F, 0xF0, 0x55));
  SetROP2(c.dc(), R2_NOT);
  MoveToEx(c.dc(), 0, 2, nullptr);
  LineTo(c.dc(), 2, 2);
  // R2_NOT ignores the pen colour and flips each channel: 0x0F to 0xF0, 0xF0 to 0x0F, 0x55 to
  // 0xAA.
  EXPECT_EQ(c.At(1, 2), RGB(0xF0, 0x0F, 0xAA));
  SelectObject(c.dc(), GetStockObject(BLACK_PEN));
  DeleteObject(pen);
}

TEST(GdiShapes, FocusRectangleIsEveryOtherPixelInverted) {
  Canvas c(6, 5);
  RECT r{0, 0, 6, 5};
  DrawFocusRect(c.dc(), &r);
  // An outline pixel is inverted where x + y is even: (0,0) turns black, (5,0) does not, and (5,1)
  // does.
  EXPECT_EQ(c.Picture(kBlack, 0, 0, 6, 5),
            "#.#.#.\n"
            ".....#\n"
            "#.....\n"
            ".....#\n"
            "#.#.#.\n");
  // Inverting the same pixels again brings back white, which is how a focus rectangle is taken
  // off.
  DrawFocusRect(c.dc(), &r);
  EXPECT_EQ(c.CountNot(kWhite), 0);
}

TEST(GdiShapes, FocusRectanglesOfAnyWidthAndPlaceInvertTheirOutlineOnly) {
  // Every left edge within eight pixels and widths around eight and sixteen: the outline's pixels
  // on the device's checkerboard, nothing inside or beside it.
  for (int left = 0; left < 10; ++left)
    for (int width : {1, 2, 3, 7, 8, 9, 15, 16, 17, 30}) {
      // The widest case ends at column 39 (left 9, width 30), so white columns remain to its right
      // to show stray pixels.
      Canvas c(48, 5);
      RECT r{left, 0, left + width, 5};
      DrawFocusRect(c.dc(), &r);
      std::string expected;
      for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 48; ++x) {
          // Right and bottom are exclusive. At width 1 the left and right edges are the same
          // column, which must be inverted once and not twice.
          const bool outline = x >= left && x < left + width &&
                               (y == 0 || y == 4 || x == left || x == left + width - 1);
          expected += outline && (x + y) % 2 == 0 ? '#' : '.';
        }
        expected += '\n';
      }
      EXPECT_EQ(c.Picture(kBlack, 0, 0, 48, 5), expected) << "left " << left << " width " << width;
      DrawFocusRect(c.dc(), &r);
      EXPECT_EQ(c.CountNot(kWhite), 0);
    }
}

TEST(GdiShapes, ClipAndViewportOrigin) {
  Canvas c(10, 10);
  SetViewportOrgEx(c.dc(), 2, 3, nullptr);
  EXPECT_EQ(IntersectClipRect(c.dc(), 0, 0, 4, 4), SIMPLEREGION);  // pixels (2,3)-(6,7)
  EXPECT_EQ(ExcludeClipRect(c.dc(), 1, 1, 3, 3), COMPLEXREGION);   // pixels (3,4)-(5,6)
  // With the origin added this still covers the whole canvas, so the picture shows the clip alone:
  // a 4 x 4 square with a 2 x 2 hole.
  RECT all{-10, -10, 20, 20};
  FillRect(c.dc(), &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(c.Picture(kBlack, 0, 0, 10, 10),
            "..........\n"
            "..........\n"
            "..........\n"
            "..####....\n"
            "..#..#....\n"
            "..#..#....\n"
            "..####....\n"
            "..........\n"
            "..........\n"
            "..........\n");
  RECT box;
  // The box bounds the region and ignores the hole. It is in logical coordinates: pixels
  // (2,3)-(6,7) less the origin (2,3) give (0,0)-(4,4).
  EXPECT_EQ(GetClipBox(c.dc(), &box), COMPLEXREGION);
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.top, 0);
  EXPECT_EQ(box.right, 4);
  EXPECT_EQ(box.bottom, 4);
  // A null region removes the clip, so the next region is not combined with the old one.
  SelectClipRgn(c.dc(), nullptr);
  HRGN rgn = CreateRectRgn(8, 8, 10, 10);
  EXPECT_EQ(SelectClipRgn(c.dc(), rgn), SIMPLEREGION);  // device coordinates, not moved by the viewport
  c.Clear(kWhite);
  FillRect(c.dc(), &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  // The region is 2 x 2, hence four pixels. Had the viewport moved it to (10,11), nothing on the
  // canvas would change.
  EXPECT_EQ(c.CountNot(kWhite), 4);
  EXPECT_EQ(c.At(9, 9), kBlack);
  // The DC works with a copy of the region, so it can be deleted while the clip is in force.
  DeleteObject(rgn);
}

TEST(GdiShapes, EllipseStaysInsideItsBox) {
  Canvas c(20, 14);
  Ellipse(c.dc(), 2, 3, 17, 12);
  const RECT box = c.InkBox(kWhite);
  // InkBox reports right and bottom one past the last inked pixel, so the numbers match the
  // arguments directly: the last inked column is 16 and the last row 11.
  EXPECT_EQ(box.left, 2);
  EXPECT_EQ(box.top, 3);
  EXPECT_EQ(box.right, 17);
  EXPECT_EQ(box.bottom, 12);
}

TEST(GdiShapes, PieAndChordFillTheirPart) {
  // An odd size puts the middle at column and row 10; the samples lie five pixels either side of
  // it, well clear of the edges.
  Canvas c(21, 21);
  SelectObject(c.dc(), GetStockObject(BLACK_BRUSH));
  // The right half: counter-clockwise from the bottom to the top.
  Pie(c.dc(), 0, 0, 21, 21, 10, 20, 10, 0);
  EXPECT_EQ(c.At(15, 10), kBlack);
  EXPECT_EQ(c.At(5, 10), kWhite);
  c.Clear(kWhite);
  // The arc runs counter-clockwise from (20,10) on the right over the top to (0,10) on the left,
  // and the chord closes it along row 10.
  Chord(c.dc(), 0, 0, 21, 21, 20, 10, 0, 10);  // the upper half
  EXPECT_EQ(c.At(10, 5), kBlack);
  EXPECT_EQ(c.At(10, 15), kWhite);
  SelectObject(c.dc(), GetStockObject(WHITE_BRUSH));
}

TEST(GdiShapes, PolygonFillsLikeRectangleAndPolylineLikeLines) {
  Canvas c(8, 8);
  SelectObject(c.dc(), GetStockObject(NULL_PEN));
  SelectObject(c.dc(), GetStockObject(BLACK_BRUSH));
  const POINT square[] = {{1, 1}, {5, 1}, {5, 4}, {1, 4}};
  // Without a pen the corner values 5 and 4 are exclusive: columns 1 to 4 and rows 1 to 3 are
  // filled.
  Polygon(c.dc(), square, 4);
  EXPECT_EQ(c.Picture(kBlack, 0, 0, 7, 6),
            ".......\n"
            ".####..\n"
            ".####..\n"
            ".####..\n"
            ".......\n"
            ".......\n");
  SelectObject(c.dc(), GetStockObject(BLACK_PEN));
  SelectObject(c.dc(), GetStockObject(WHITE_BRUSH));
  c.Clear(kWhite);
  const POINT path[] = {{1, 1}, {5, 1}, {5, 4}};
  // The path is not closed and only its very last point (5,4) is missing; the corner (5,1) is
  // drawn as the start of the second segment.
  Polyline(c.dc(), path, 3);
  EXPECT_EQ(c.Picture(kBlack, 0, 0, 7, 6),
            ".......\n"
            ".#####.\n"
            ".....#.\n"
            ".....#.\n"
            ".......\n"
            ".......\n");
}

TEST(GdiShapes, PatBltAndInvertRect) {
  Canvas c(4, 2);
  SelectObject(c.dc(), GetStockObject(BLACK_BRUSH));
  PatBlt(c.dc(), 0, 0, 2, 2, PATCOPY);
  EXPECT_EQ(c.Picture(kBlack, 0, 0, 4, 2), "##..\n##..\n");
  RECT r{1, 0, 3, 1};
  // Columns 1 and 2 of the top row flip: one black pixel turns white and one white pixel turns
  // black.
  InvertRect(c.dc(), &r);
  EXPECT_EQ(c.Picture(kBlack, 0, 0, 4, 2), "#.#.\n##..\n");
  // PatBlt takes a width and a height, not a right and bottom edge, so 4 and 2 cover the whole
  // canvas.
  PatBlt(c.dc(), 0, 0, 4, 2, DSTINVERT);
  EXPECT_EQ(c.Picture(kBlack, 0, 0, 4, 2), ".#.#\n..##\n");
  PatBlt(c.dc(), 0, 0, 4, 2, WHITENESS);
  EXPECT_EQ(c.CountNot(kWhite), 0);
  PatBlt(c.dc(), 0, 0, 4, 2, BLACKNESS);
  EXPECT_EQ(c.CountNot(kBlack), 0);
  SelectObject(c.dc(), GetStockObject(WHITE_BRUSH));
}

TEST(GdiShapes, SetAndGetPixelHonourTheClip) {
  Canvas c(4, 4);
  EXPECT_EQ(SetPixel(c.dc(), 1, 2, RGB(1, 2, 3)), RGB(1, 2, 3));
  EXPECT_EQ(GetPixel(c.dc(), 1, 2), RGB(1, 2, 3));
  // Column 4 is the first one outside a canvas 4 wide; a read there gives CLR_INVALID and not a
  // colour.
  EXPECT_EQ(GetPixel(c.dc(), 4, 0), CLR_INVALID);
  EXPECT_EQ(SetPixel(c.dc(), -1, 0, 0), CLR_INVALID);
}

TEST(GdiShapes, EdgesInTheClassicColours) {
  Canvas c(6, 6);
  RECT r{0, 0, 6, 6};
  DrawEdge(c.dc(), &r, EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_ADJUST);
  // BF_ADJUST shrinks the caller's rectangle by the two-pixel edge on each side, from 0..6 to
  // 2..4.
  EXPECT_EQ(r.left, 2);
  EXPECT_EQ(r.right, 4);
  EXPECT_EQ(c.At(0, 0), GetSysColor(COLOR_3DLIGHT));
  EXPECT_EQ(c.At(5, 5), GetSysColor(COLOR_3DDKSHADOW));
  EXPECT_EQ(c.At(1, 1), GetSysColor(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(c.At(4, 4), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(c.At(2, 2), GetSysColor(COLOR_BTNFACE));
  RECT s{0, 0, 6, 6};
  // Drawn over the raised edge without a Clear, so each pixel checked below has to be overwritten.
  DrawEdge(c.dc(), &s, EDGE_SUNKEN, BF_RECT);
  EXPECT_EQ(c.At(0, 0), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(c.At(1, 1), GetSysColor(COLOR_3DDKSHADOW));
  EXPECT_EQ(c.At(5, 5), GetSysColor(COLOR_BTNHIGHLIGHT));
}

TEST(GdiShapes, CheckBoxShowsItsMarkOnlyWhenChecked) {
  Canvas c(13, 13);
  RECT r{0, 0, 13, 13};
  DrawFrameControl(c.dc(), &r, DFC_BUTTON, DFCS_BUTTONCHECK);
  EXPECT_EQ(c.At(6, 6), GetSysColor(COLOR_WINDOW));
  DrawFrameControl(c.dc(), &r, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED);
  EXPECT_EQ(c.At(6, 7), kBlack);
  // The inactive box differs twice: its mark is grey and its inside takes the button face colour
  // in place of the window colour.
  DrawFrameControl(c.dc(), &r, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED | DFCS_INACTIVE);
  EXPECT_EQ(c.At(6, 7), GetSysColor(COLOR_GRAYTEXT));
  EXPECT_EQ(c.At(2, 2), GetSysColor(COLOR_BTNFACE));
  DrawFrameControl(c.dc(), &r, DFC_BUTTON, DFCS_BUTTONRADIO | DFCS_CHECKED);
  EXPECT_EQ(c.At(6, 6), kBlack);
  DrawFrameControl(c.dc(), &r, DFC_BUTTON, DFCS_BUTTONRADIO);
  // The controls are drawn over each other without a Clear, so an unchecked button must repaint
  // its middle to remove the earlier dot.
  EXPECT_EQ(c.At(6, 6), GetSysColor(COLOR_WINDOW));
}

}  // namespace

namespace {

using namespace gditest;

TEST(GdiShapes, ExtremeCoordinatesDrawWhatFallsInsideAndNeverOverflow) {
  Canvas c(8, 8);
  // The lowest int is written as a subtraction because 2147483648 does not fit an int. The
  // distance from small to big is 4294967295, which does not fit either, so widths need a wider
  // type.
  const int big = 0x7FFFFFFF, small = -0x7FFFFFFF - 1;
  RECT all{small, small, big, big};
  EXPECT_EQ(FillRect(c.dc(), &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))), 1);
  EXPECT_EQ(c.CountNot(RGB(0, 0, 0)), 0);
  c.Clear(RGB(255, 255, 255));
  // From here on, mostly the return values are checked: a call whose shape covers or misses the
  // canvas still counts as done.
  EXPECT_TRUE(Rectangle(c.dc(), small, small, big, big));
  EXPECT_TRUE(Ellipse(c.dc(), small, small, big, big));
  EXPECT_TRUE(PatBlt(c.dc(), big, big, big, big, PATCOPY));
  EXPECT_TRUE(PatBlt(c.dc(), small, small, -5, -5, DSTINVERT));
  EXPECT_EQ(SetPixel(c.dc(), big, big, 0), CLR_INVALID);
  EXPECT_EQ(GetPixel(c.dc(), small, 0), CLR_INVALID);
  EXPECT_TRUE(SetViewportOrgEx(c.dc(), big, small, nullptr));
  // The origin already sits at the limits, so this sum leaves the int range, and the calls after
  // it add that origin to extreme coordinates.
  EXPECT_TRUE(OffsetViewportOrgEx(c.dc(), big, small, nullptr));
  EXPECT_NE(IntersectClipRect(c.dc(), small, small, big, big), ERROR_REGION);
  EXPECT_NE(ExcludeClipRect(c.dc(), small, small, big, big), ERROR_REGION);
  EXPECT_TRUE(BitBlt(c.dc(), big, big, big, big, c.dc(), small, small, SRCCOPY));
  // The negative source width asks for a mirrored copy, here from the same DC that is being drawn
  // on.
  EXPECT_TRUE(StretchBlt(c.dc(), small, small, big, big, c.dc(), small, small, -3, big, SRCCOPY));
  RECT edge{small, small, big, big};
  EXPECT_TRUE(DrawEdge(c.dc(), &edge, EDGE_RAISED, BF_RECT | BF_MIDDLE));
  EXPECT_TRUE(DrawFrameControl(c.dc(), &edge, DFC_SCROLL, DFCS_SCROLLUP));
  EXPECT_TRUE(DrawFocusRect(c.dc(), &edge));
  EXPECT_EQ(FrameRect(c.dc(), &edge, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))), 1);
  EXPECT_TRUE(TextOutA(c.dc(), big, big, "x", 1));
  RECT text{small, small, big, big};
  EXPECT_GT(DrawTextA(c.dc(), "some words to wrap", -1, &text, DT_WORDBREAK | DT_CENTER), 0);
}

TEST(GdiShapes, HatchedAndPatternBrushesRepeatFromTheDeviceOrigin) {
  Canvas c(16, 16);
  LOGBRUSH lb;
  lb.lbStyle = BS_HATCHED;
  lb.lbColor = RGB(0, 0, 0);
  lb.lbHatch = HS_VERTICAL;
  HBRUSH hatch = CreateBrushIndirect(&lb);
  ASSERT_NE(hatch, nullptr);
  RECT r{0, 0, 16, 16};
  FillRect(c.dc(), &r, hatch);
  // The hatch tile is eight pixels wide with its line in the last column, so columns 7 and 15 are
  // black.
  for (int x = 0; x < 16; ++x) EXPECT_EQ(c.At(x, 3), x % 8 == 7 ? RGB(0, 0, 0) : RGB(255, 255, 255)) << x;
  // A viewport offset does not move the pattern.
  c.Clear(RGB(255, 255, 255));
  SetViewportOrgEx(c.dc(), 3, 0, nullptr);
  // The offset of 3 turns this into pixels 0 to 16 again. A pattern that followed the viewport
  // would have its line at column 10 and not at 7.
  RECT moved{-3, 0, 13, 16};
  FillRect(c.dc(), &moved, hatch);
  EXPECT_EQ(c.At(7, 0), RGB(0, 0, 0));
  EXPECT_EQ(c.At(10, 0), RGB(255, 255, 255));
  SetViewportOrgEx(c.dc(), 0, 0, nullptr);
  const uint32_t checker[4] = {0xFFFF0000u, 0xFF0000FFu, 0xFF0000FFu, 0xFFFF0000u};
  HBITMAP bm = CreateBitmapFromBgra(2, 2, checker);
  HBRUSH pattern = CreatePatternBrush(bm);
  DeleteObject(bm);  // the brush keeps its own copy
  FillRect(c.dc(), &r, pattern);
  // The 2 x 2 tile repeats from (0,0): (4,4) falls on its first pixel, red, and (5,4) on the next
  // one, blue.
  EXPECT_EQ(c.At(4, 4), RGB(255, 0, 0));
  EXPECT_EQ(c.At(5, 4), RGB(0, 0, 255));
  SelectObject(c.dc(), pattern);
  PatBlt(c.dc(), 0, 0, 16, 16, PATINVERT);
  // PATINVERT XORs the brush with the pixels. The same pattern from the same origin is already
  // there, so each pixel cancels to black.
  EXPECT_EQ(c.At(4, 4), RGB(0, 0, 0));
  SelectObject(c.dc(), GetStockObject(WHITE_BRUSH));
  // The hatch was only passed to FillRect and never selected, while the pattern brush had to be
  // replaced in the DC first.
  EXPECT_TRUE(DeleteObject(hatch));
  EXPECT_TRUE(DeleteObject(pattern));
}

}  // namespace

namespace {

using namespace gditest;

TEST(GdiShapes, ExtremePointsDrawTheirVisiblePart) {
  Canvas c(8, 8);
  // The two ends lie 4294967294 apart, beyond int, yet the eight visible pixels of row 3 must all
  // be drawn.
  const POINT far[] = {{-0x7FFFFFFF, 3}, {0x7FFFFFFF, 3}};
  EXPECT_TRUE(Polyline(c.dc(), far, 2));
  for (int x = 0; x < 8; ++x) EXPECT_EQ(c.At(x, 3), RGB(0, 0, 0)) << x;
  const POINT tri[] = {{-0x7FFFFFFF, -0x7FFFFFFF}, {0x7FFFFFFF, 0}, {0, 0x7FFFFFFF}};
  EXPECT_TRUE(Polygon(c.dc(), tri, 3));
  // The last four numbers only set the directions in which the arc starts and ends, so points far
  // outside its box are valid.
  EXPECT_TRUE(Arc(c.dc(), 0, 0, 8, 8, 0x7FFFFFFF, 0, -0x7FFFFFFF, 0));
}

}  // namespace

namespace {

using namespace gditest;

TEST(GdiShapes, XorFarFromTheOriginChangesOnlyItsPixels) {
  Canvas c(300, 200);
  SetViewportOrgEx(c.dc(), 40, 30, nullptr);
  SetROP2(c.dc(), R2_NOT);
  MoveToEx(c.dc(), 200, 150, nullptr);
  LineTo(c.dc(), 205, 150);
  EXPECT_EQ(c.CountNot(RGB(255, 255, 255)), 5);
  // The origin (40,30) moves logical (200,150) to pixel (240,180); five columns are inverted and
  // the end point is not.
  for (int x = 240; x < 245; ++x) EXPECT_EQ(c.At(x, 180), RGB(0, 0, 0)) << x;
  SelectObject(c.dc(), GetStockObject(BLACK_BRUSH));
  Rectangle(c.dc(), 100, 20, 110, 30);  // pen and brush, each pixel inverted once
  // The rectangle adds 10 x 10 pixels clear of the line. A border pixel inverted by both pen and
  // brush would be white again and lower the count.
  EXPECT_EQ(c.CountNot(RGB(255, 255, 255)), 5 + 100);
  SelectObject(c.dc(), GetStockObject(WHITE_BRUSH));
}

}  // namespace
