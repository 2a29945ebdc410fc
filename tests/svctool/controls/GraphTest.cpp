// The line graph, its zoom view and the memory strip, each in a dialog hosting them headless.

#include <gtest/gtest.h>

#include "tests/svctool/controls/ControlsTestDialog.h"

namespace controlstest {
namespace {

// Red serves both as the grid colour and as the first of three curves, so a test that looks for a
// red curve turns the grid off with SetDivisions(1).
constexpr COLORREF kYellow = RGB(255, 255, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

class GraphTest : public ControlsTest {
 protected:
  // Makes the graph `width` x `height` pixels (its image follows the new size).
  static void Resize(brisko::CDrawGraph& graph, int width, int height) {
    // SWP_NOMOVE and SWP_NOZORDER make the zero position and the null insert-after window
    // irrelevant, so only the size changes.
    SetWindowPos(graph.m_hWnd, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
  }
};

TEST_F(GraphTest, ALongLineShowsEachColumnsMinimumOfItsGroup) {
  Run([](HostDialog& d) {
    Resize(d.m_Graph, 250, 100);
    d.m_Graph.SetDivisions(1);
    d.m_Graph.SetFullScale(1000);
    // 5000 elements over 250 columns, about 20 a column: one element in ten is low, the others
    // are above full scale, so only the minimum of each column's elements keeps the curve low.
    d.m_Graph.DrawCurve(Line(5000, [](size_t i) { return i % 10 == 0 ? 400 : 3000; }),
                        CSumBuf::kShrinkMin);
    // A value v on a graph h pixels high with full scale f lands on row h - v * h / f - 1. Here
    // 400 gives 100 - 40 - 1 = row 59, while 3000 would give row -201, far above the image.
    const int row = 100 - 400 * 100 / 1000 - 1;
    const Snapshot graph(d.m_Graph.m_hWnd);
    // The curve covers columns 0 to 248. The last of the 250 columns gets no curve pixel, so the
    // loop stops one short.
    for (int x = 0; x < 249; ++x) {
      SCOPED_TRACE(x);
      EXPECT_EQ(graph.At(x, row), kYellow);
    }
    // The total equals the number of columns just checked, so no yellow lies outside row 59. A
    // curve that jumped between low and high elements would add vertical pixels and break this
    // count.
    EXPECT_EQ(graph.Count(kYellow), 249);
    // Shrinking to the pixel width affects the drawing alone; the graph still holds the 5000
    // elements it was given.
    EXPECT_EQ(d.m_Graph.Data().GetSize(), 5000u);
  });
}

TEST_F(GraphTest, TheGridDividesTheWidthInsideAWhiteBorder) {
  struct Case {
    int divisions;
    std::vector<int> redColumns;
  };
  // n divisions need n - 1 inner lines, at multiples of width / n: 250 / 5 = 50 gives columns 50,
  // 100, 150 and 200. One division has no inner line, and 0 must be accepted the same way although
  // it cannot be used as a divisor.
  const Case cases[] = {{2, {125}}, {5, {50, 100, 150, 200}}, {1, {}}, {0, {}}};
  Run([&](HostDialog& d) {
    Resize(d.m_Graph, 250, 100);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.divisions);
      d.m_Graph.SetDivisions(c.divisions);
      d.m_Graph.SetFullScale(100);
      // An empty line leaves just background, grid and border in the picture, so the red and black
      // checks cannot be disturbed by a curve.
      d.m_Graph.DrawCurve(CSumBuf(), CSumBuf::kShrinkMin);
      const Snapshot graph(d.m_Graph.m_hWnd);
      std::vector<int> red;
      for (int x = 0; x < 250; ++x) {
        // Row 50 is well away from the top and bottom border, so each vertical grid line shows up
        // in it exactly once.
        if (graph.At(x, 50) == kRed) red.push_back(x);
      }
      EXPECT_EQ(red, c.redColumns);
      EXPECT_EQ(graph.Count(kRed), int(c.redColumns.size()) * 100);  // the full height, over the border
      EXPECT_EQ(graph.At(0, 0), kWhite);
      EXPECT_EQ(graph.At(249, 99), kWhite);
      EXPECT_EQ(graph.At(3, 3), kBlack);
    }
  });
}

TEST_F(GraphTest, AGraphWithoutFullScaleDrawsNoCurve) {
  const CSumBuf line = Line(300, [](size_t i) { return i * 7; });
  const CSumBuf none;
  struct Case {
    int fullScale;
    bool three;
  };
  // Zero would be the divisor when a value is scaled to a row, and a negative scale would push the
  // values below the bottom edge. The zero case is run through both drawing calls because each has
  // to handle it.
  const Case cases[] = {{0, false}, {0, true}, {-5, false}};
  Run([&](HostDialog& d) {
    Resize(d.m_Graph, 60, 40);
    d.m_Graph.SetDivisions(1);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.fullScale);
      d.m_Graph.SetFullScale(c.fullScale);
      if (c.three) {
        d.m_Graph.DrawCurves3(line, line, line, CSumBuf::kShrinkMin);
      } else {
        d.m_Graph.DrawCurve(line, CSumBuf::kShrinkMin);
      }
      // The border is one pixel wide: two full rows of 60, plus two columns of 38 because the
      // corners already belong to the rows. That makes 196 white pixels and leaves 2400 - 196 =
      // 2204 black ones, so a single curve pixel would upset the counts.
      const int frame = 2 * 60 + 2 * 38;
      const Snapshot graph(d.m_Graph.m_hWnd);
      EXPECT_EQ(graph.Count(kWhite), frame);
      EXPECT_EQ(graph.Count(kBlack), 60 * 40 - frame);
      // The line is stored even though nothing of it is drawn.
      EXPECT_EQ(d.m_Graph.Data().GetSize(), 300u);
    }
  });
}

TEST_F(GraphTest, LargeSumsAreScaledWithoutWrapping) {
  struct Case {
    uint32_t value;
    int row;  // -1: above the top edge, not shown
  };
  // Full scale 2e9 on a graph 40 high: a 32-bit product of these sums would wrap.
  const Case cases[] = {{1500000000u, 40 - 30 - 1}, {2000000000u, -1}, {3000000000u, -1}, {4294967295u, -1}};
  Run([&](HostDialog& d) {
    Resize(d.m_Graph, 50, 40);
    d.m_Graph.SetDivisions(1);
    // This scale still fits a signed 32-bit int, but multiplying a value by the height does not:
    // 1500000000 * 40 is 60000000000. The expected row is 40 - 30 - 1 = 9, and a value equal to
    // the full scale gives 40 - 40 - 1 = -1, just above the image.
    d.m_Graph.SetFullScale(2000000000);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.value);
      d.m_Graph.DrawCurve(Line(50, [&](size_t) { return c.value; }), CSumBuf::kShrinkMin);
      const Snapshot graph(d.m_Graph.m_hWnd);
      // A flat line on 50 columns paints 49 pixels. A value at or above full scale paints none, so
      // it is cut off rather than held at the top row.
      EXPECT_EQ(graph.Count(kYellow), c.row < 0 ? 0 : 49);
      if (c.row >= 0) EXPECT_EQ(graph.At(20, c.row), kYellow);
    }
  });
}

TEST_F(GraphTest, ThreeLinesAreRedGreenAndBlueAndOneAloneIsYellow) {
  const CSumBuf low = Line(40, [](size_t) { return 10; });
  const CSumBuf middle = Line(40, [](size_t) { return 20; });
  const CSumBuf high = Line(40, [](size_t) { return 30; });
  Run([&](HostDialog& d) {
    Resize(d.m_Graph, 40, 40);
    d.m_Graph.SetDivisions(1);
    // With the full scale equal to the height, one unit is one row, so the values 10, 20 and 30
    // land on rows 29, 19 and 9.
    d.m_Graph.SetFullScale(40);
    d.m_Graph.DrawCurves3(low, middle, high, CSumBuf::kShrinkMin);
    EXPECT_EQ(PixelOf(d.m_Graph.m_hWnd, 5, 40 - 10 - 1), kRed);
    EXPECT_EQ(PixelOf(d.m_Graph.m_hWnd, 5, 40 - 20 - 1), RGB(0, 255, 0));
    EXPECT_EQ(PixelOf(d.m_Graph.m_hWnd, 5, 40 - 30 - 1), RGB(0, 0, 255));
    // Two empty lines leave one curve, which takes the single-line yellow instead of the red of
    // the first of three. The black pixel on row 29 shows that the previous picture was cleared
    // before this one was drawn.
    d.m_Graph.DrawCurves3(middle, CSumBuf(), CSumBuf(), CSumBuf::kShrinkMin);
    EXPECT_EQ(PixelOf(d.m_Graph.m_hWnd, 5, 40 - 20 - 1), kYellow);
    EXPECT_EQ(PixelOf(d.m_Graph.m_hWnd, 5, 40 - 10 - 1), kBlack);
  });
}

TEST_F(GraphTest, TheMemoryStripRefusesPixelsOutsideItsImage) {
  brisko::CGraphMemory detached;
  EXPECT_FALSE(detached.SetPixel(0, 0, kRed));  // no image before Init
  Run([](HostDialog& d) {
    const RECT client = d.m_Memory.ClientRect();
    // A client rectangle starts at 0,0, so right and bottom are the width and height, and the last
    // valid pixel is w - 1, h - 1.
    const int w = client.right, h = client.bottom;
    ASSERT_GT(w, 0);
    ASSERT_GT(h, 0);
    struct Case {
      int x, y;
      bool written;
    };
    // Both corners of the image are accepted, and w, h and -1 are the nearest coordinates outside
    // it. The far values check that a distant coordinate is refused too, instead of landing on
    // some other pixel.
    const Case cases[] = {{0, 0, true},   {w - 1, h - 1, true}, {w, 0, false},       {0, h, false},
                          {-1, 0, false}, {0, -1, false},       {w + 1000, 5, false}, {INT32_MAX, INT32_MAX, false}};
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
      EXPECT_EQ(d.m_Memory.SetPixel(c.x, c.y, kRed), c.written);
    }
    EXPECT_EQ(PixelOf(d.m_Memory.m_hWnd, w - 1, h - 1), kRed);
    // No case writes to 1,1, so it must still show the dialog face colour. This catches a refused
    // write that ends up inside the image.
    EXPECT_EQ(PixelOf(d.m_Memory.m_hWnd, 1, 1), GetSysColor(COLOR_BTNFACE));
  });
}

TEST_F(GraphTest, ADoubleClickOpensAZoomViewThatFollowsTheGraphUntilItIsDoubleClicked) {
  // The script steps receive only a window handle, so the dialog's callback stores the object here
  // for them. The pointer has to be set before the first step uses it.
  HostDialog* host = nullptr;
  HostDialog dialog([&](HostDialog& d) { host = &d; });
  const CSumBuf first = Line(100, [](size_t) { return 50; });
  const CSumBuf second = Line(100, [](size_t) { return 80; });
  // The first script drives the host dialog, the second the view that the double click opens. The
  // view runs within that double click, so the following step runs after the view has closed and
  // finds View() null again.
  QueueDialogScript(DialogScript()
                        .Call([&](HWND) {
                          host->m_Graph.SetDivisions(4);
                          host->m_Graph.SetFullScale(100);
                          host->m_Graph.DrawCurve(first, CSumBuf::kShrinkMin);
                        })
                        .DoubleClick(kGraph)
                        .Call([&](HWND) { EXPECT_EQ(host->m_Graph.View(), nullptr); })
                        .Click(IDCANCEL));
  QueueDialogScript(DialogScript()
                        .Call([&](HWND view) {
                          brisko::CGraphViewEasy* zoom = host->m_Graph.View();
                          ASSERT_NE(zoom, nullptr);
                          EXPECT_EQ(zoom->m_hWnd, view);
                          EXPECT_EQ(zoom->m_Graph.Divisions(), 4);
                          EXPECT_EQ(zoom->m_Graph.FullScale(), 100);
                          EXPECT_EQ(zoom->m_Graph.Data().GetAt(0), 50u);
                          // The line has been handed to the view but not drawn yet. Drawing brings
                          // the count back to 0, and the wait that follows gives the view time for
                          // it.
                          EXPECT_EQ(zoom->m_NewLines.load(), 1);
                        })
                        .Wait(100)
                        .Call([&](HWND view) {
                          brisko::CGraphViewEasy* zoom = host->m_Graph.View();
                          EXPECT_EQ(zoom->m_NewLines.load(), 0);  // drawn
                          RECT client{};
                          GetClientRect(zoom->m_Graph.m_hWnd, &client);
                          // The view's graph has its own size, so the row is worked out from its
                          // client height. With a height of 200, for example, the value 50 of 100
                          // lands on row 200 - 100 - 1 = 99.
                          const int row = client.bottom - 50 * client.bottom / 100 - 1;
                          EXPECT_EQ(PixelOf(zoom->m_Graph.m_hWnd, 10, row), kYellow);
                          // Only the host's graph is drawn here; the open view has to pick up the
                          // new line by itself, with the divisions and full scale it already has.
                          host->m_Graph.DrawCurve(second, CSumBuf::kShrinkMin);
                          (void)view;
                        })
                        .Wait(200)
                        .Call([&](HWND) {
                          brisko::CGraphViewEasy* zoom = host->m_Graph.View();
                          EXPECT_EQ(zoom->m_Graph.Data().GetAt(0), 80u);
                          EXPECT_EQ(zoom->m_NewLines.load(), 0);
                          RECT client{};
                          GetClientRect(zoom->m_Graph.m_hWnd, &client);
                          const int row = client.bottom - 80 * client.bottom / 100 - 1;
                          EXPECT_EQ(PixelOf(zoom->m_Graph.m_hWnd, 10, row), kYellow);
                        })
                        .DoubleClick(brisko::CGraphViewEasy::kGraphId));
  ASSERT_EQ(dialog.DoModal(), IDCANCEL);
}

TEST_F(GraphTest, DraggingTheZoomViewByItsGraphOrItsBackgroundMovesIt) {
  struct Case {
    const char* what;
    // Only left and top are used. It is a RECT because MapDialogRect converts dialog units to
    // pixels in that form.
    RECT grip;  // dialog units of the view: where the drag starts
    int under;  // the control there, 0 for the view itself
  };
  // The graph, and the strip of background between the graph and the memory strip.
  const Case cases[] = {{"graph", {20, 20, 0, 0}, brisko::CGraphViewEasy::kGraphId},
                          {"background", {144, 203, 0, 0}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HostDialog dialog;
    RECT before{}, after{};
    // The click on Cancel is reached only after the view is gone, which the Escape key at the end
    // of the second script brings about.
    QueueDialogScript(DialogScript().DoubleClick(kGraph).Click(IDCANCEL));
    POINT from{};
    QueueDialogScript(DialogScript()
                          .Call([&](HWND v) {
                            RECT grip = c.grip;
                            MapDialogRect(v, &grip);
                            from = {grip.left, grip.top};
                            // ChildWindowFromPoint returns the parent itself when no child lies at
                            // the point, which is mapped to 0 here. The check makes sure that a
                            // change of the view's layout cannot silently turn the background drag
                            // into a drag of some control.
                            HWND under = ChildWindowFromPoint(v, from);
                            EXPECT_EQ(under == v ? 0 : GetDlgCtrlID(under), c.under);
                            GetWindowRect(v, &before);
                          })
                          .Call([&](HWND v) {
                            // The mouse input is queued: the view handles it before the next step.
                            DialogScript().Drag(from, {from.x + 30, from.y + 15}).RunStep(0, v);
                          })
                          .Call([&](HWND v) { GetWindowRect(v, &after); })
                          .Key(VK_ESCAPE));
    ASSERT_EQ(dialog.DoModal(), IDCANCEL);
    // The window follows the mouse pixel for pixel: a drag of 30 right and 15 down moves it by the
    // same amounts.
    EXPECT_EQ(after.left - before.left, 30);
    EXPECT_EQ(after.top - before.top, 15);
    // An unchanged width and height show that the drag moved the view and did not resize it.
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
  }
}

}  // namespace
}  // namespace controlstest
