// The preview's rulers: the scheme of ticks a scale gets, the ticks and numbers painted in the
// ruler's window, and the exclusive-or markers that the image window moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "framework/dialogs/SDKDialogs.h"
#include "framework/dialogs/SDKRulerC.h"
#include "platform/ui/controls/Static.h"
#include "platform/ui/window/Render.h"
#include "tests/support/GoldenPictures.h"
#include "tests/ui/ControlTestSupport.h"

namespace {

using namespace platform;
using namespace platform::ui;

// An area 8.5 inches wide scanned at 300 dpi.
constexpr uint32_t kFullWidth = 2550;
constexpr uint32_t kFullLength = 3300;

SDKRulerScale Scale(int32_t units, int32_t imageWidth) {
  SDKRulerScale s;
  s.units = units;
  s.resolution = 300;
  s.fullWidth = kFullWidth;
  s.fullLength = kFullLength;
  s.imageWidth = imageWidth;
  return s;
}

struct SchemeCase {
  const char* what;
  int32_t units;
  int32_t width;
  int32_t scheme;          // in the unit's table
  int64_t firstNumber;     // the first labelled tick after the origin
  int32_t firstPosition;
  int32_t finestSpacing;   // between the first two ticks after the origin
};

class RulerScheme : public testing::TestWithParam<SchemeCase> {};

TEST_P(RulerScheme, FitsTheScale) {
  const SchemeCase& c = GetParam();
  const double b = SDKRulerC::PixelsPerUnit(Scale(c.units, c.width));
  EXPECT_EQ(SDKRulerC::ChooseScheme(c.units, b, c.width), c.scheme);
  const std::vector<SDKRulerTick> ticks = SDKRulerC::Ticks(c.units, b, 0, c.width);
  ASSERT_GE(ticks.size(), 3u);
  EXPECT_EQ(ticks[0].position, 0);
  EXPECT_TRUE(ticks[0].labelled);
  EXPECT_EQ(ticks[2].position - ticks[1].position, c.finestSpacing);
  const SDKRulerTick* first = nullptr;
  for (const SDKRulerTick& t : ticks) {
    if (t.position > 0 && t.labelled) {
      first = &t;
      break;
    }
  }
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->number, c.firstNumber);
  EXPECT_EQ(first->position, c.firstPosition);
}

// 300 pixels over 8.5 inches: 35.3 pixels an inch, 2.2 a sixteenth. Centimetres and points scale by
// exactly 1 / 2.54 and 1 / 72 (the first 144-point label lies at 70.59, so at 71).
INSTANTIATE_TEST_SUITE_P(
    Units, RulerScheme,
    testing::Values(SchemeCase{"inches, sixteenths fit", 1, 300, 6, 1, 35, 2},
                    SchemeCase{"inches, eighths when a sixteenth is under 2 pixels", 1, 200, 5, 1, 24, 3},
                    SchemeCase{"scan pixels, labelled every 1000", 0, 300, 3, 1000, 118, 6},
                    SchemeCase{"centimetres, labelled every 10", 2, 300, 3, 10, 139, 7},
                    SchemeCase{"points, labelled every 144", 3, 300, 3, 144, 71, 6}),
    [](const testing::TestParamInfo<SchemeCase>& info) { return "Case" + std::to_string(info.index); });

TEST(RulerTicks, EighthsOfAnInchEachGetATickLongerThanTheSixteenths) {
  const double b = SDKRulerC::PixelsPerUnit(Scale(1, 300));
  const std::vector<SDKRulerTick> ticks = SDKRulerC::Ticks(1, b, 0, 300);
  // 0 .. 8 7/16 inches in sixteenths: 8.5 inches fall on the ruler's end.
  ASSERT_EQ(ticks.size(), 136u);
  for (size_t k = 0; k < ticks.size(); ++k) {
    const int32_t expected = k % 16 == 0 ? 16 : k % 8 == 0 ? 8 : k % 4 == 0 ? 6 : k % 2 == 0 ? 4 : 2;
    EXPECT_EQ(ticks[k].length, expected) << "sixteenth " << k;
    EXPECT_EQ(ticks[k].labelled, k % 16 == 0) << "sixteenth " << k;
    if (ticks[k].labelled) {
      EXPECT_EQ(ticks[k].number, int64_t(k / 16));
    }
  }
}

TEST(RulerTicks, AScrolledRulerStartsAtTheFirstTickPastItsOrigin) {
  const double b = SDKRulerC::PixelsPerUnit(Scale(1, 300));  // 35.29 pixels an inch
  const std::vector<SDKRulerTick> ticks = SDKRulerC::Ticks(1, b, 100, 400);
  ASSERT_FALSE(ticks.empty());
  // 100 pixels in is 2.83 inches: the next sixteenth is 46/16 at 101.47, so 101.
  EXPECT_EQ(ticks[0].position, 1);
  EXPECT_EQ(ticks[0].length, 4);
  const auto three = std::find_if(ticks.begin(), ticks.end(), [](const SDKRulerTick& t) { return t.labelled; });
  ASSERT_NE(three, ticks.end());
  EXPECT_EQ(three->number, 3);
  EXPECT_EQ(three->position, 106 - 100);
}

TEST(RulerTicks, NoScaleGivesNoTicks) {
  EXPECT_TRUE(SDKRulerC::Ticks(1, 0.0, 0, 300).empty());
  SDKRulerScale none = Scale(1, 300);
  none.fullWidth = 0;
  EXPECT_EQ(SDKRulerC::PixelsPerUnit(none), 0.0);
}

// ---- The ruler's window ----

class RulerWindow : public ctltest::ControlTest {
 protected:
  void SetUp() override {
    ctltest::ControlTest::SetUp();
    SDKRegisterControlClasses();
  }
  void TearDown() override {
    ctltest::ControlTest::TearDown();
    SDKUnregisterControlClasses();
  }
  // The pane's layout: the top ruler over a 300-pixel image, the left one beside it.
  void MakeRulers(int32_t units) {
    m_Left = SDKRulerC::Create(parent(), RECT{0, 24, 24, 24 + 388}, 11);
    m_Top = SDKRulerC::Create(parent(), RECT{24, 0, 24 + 300, 24}, 12);
    ASSERT_NE(m_Left, nullptr);
    ASSERT_NE(m_Top, nullptr);
    for (SDKRulerC* r : {m_Top, m_Left}) {
      r->SetScale(Scale(units, 298));  // the image window's client inside its border
      r->Refresh();
    }
    UpdateWindow(parent());
  }
  static std::vector<COLORREF> Column(HWND window, int x, int from, int to) {
    std::vector<COLORREF> pixels;
    HDC dc = GetDC(window);
    for (int y = from; y < to; ++y) pixels.push_back(GetPixel(dc, x, y));
    ReleaseDC(window, dc);
    return pixels;
  }
  static bool IsBlack(COLORREF c) { return c == 0; }
  static int DarkIn(HWND window, RECT r) {
    HDC dc = GetDC(window);
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += (GetPixel(dc, x, y) & 0xFF) < 0x80 ? 1 : 0;
    ReleaseDC(window, dc);
    return n;
  }

  SDKRulerC* m_Top = nullptr;
  SDKRulerC* m_Left = nullptr;
};

TEST_F(RulerWindow, PaintsTheInchTicksOfTheScale) {
  MakeRulers(1);
  EXPECT_TRUE(m_Top->IsHorizontal());
  EXPECT_FALSE(m_Left->IsHorizontal());
  EXPECT_EQ(m_Top->SchemeShown(), 6);
  // 298 pixels over 8.5 inches: the inch tick at 35 is 16 pixels long, the half inch at 18 is 8.
  // Ticks rise from row 22, which the 24-pixel ruler's border hides: one pixel less shows.
  const std::vector<COLORREF> inch = Column(m_Top->Window(), 35, 0, 22);
  EXPECT_EQ(std::count_if(inch.begin() + 6, inch.end(), IsBlack), 16 - 1);
  const std::vector<COLORREF> half = Column(m_Top->Window(), 18, 0, 22);
  EXPECT_EQ(std::count_if(half.begin() + 6, half.end(), IsBlack), 8 - 1);
  // Each inch has its number just right of its tick; the ticks between carry none.
  EXPECT_GT(DarkIn(m_Top->Window(), RECT{36, 0, 46, 8}), 0);
  EXPECT_EQ(DarkIn(m_Top->Window(), RECT{20, 0, 34, 8}), 0);
  // The vertical ruler uses the same scale.
  EXPECT_EQ(m_Left->SchemeShown(), 6);
  HDC dc = GetDC(m_Left->Window());
  int dark = 0;
  for (int x = 22 - 16; x < 22; ++x) dark += IsBlack(GetPixel(dc, x, 35)) ? 1 : 0;
  ReleaseDC(m_Left->Window(), dc);
  EXPECT_EQ(dark, 16 - 1);
}

TEST_F(RulerWindow, AWindowOfTheClassMadeAnyWayHasItsRuler) {
  int paneObject = 5;  // a pane may hand itself as the creation parameter
  HWND w = CreateWindowExA(0, SDKRulerC::kClassName, "", WS_CHILD | WS_VISIBLE | WS_BORDER, 0, 24, 24, 200, parent(),
                           nullptr, nullptr, &paneObject);
  SDKRulerC* ruler = SDKRulerC::FromWindow(w);
  ASSERT_NE(ruler, nullptr);
  EXPECT_EQ(ruler->Window(), w);
  EXPECT_FALSE(ruler->IsHorizontal());
  DestroyWindow(w);
  EXPECT_EQ(SDKRulerC::FromWindow(w), nullptr);
  EXPECT_EQ(paneObject, 5);
}

TEST_F(RulerWindow, AMarkerDrawnTwiceIsGone) {
  MakeRulers(1);
  HWND top = m_Top->Window();
  const std::vector<COLORREF> clean = Column(top, 100, 0, 20);
  const std::vector<COLORREF> clean200 = Column(top, 200, 0, 20);
  const RECT span{100, 10, 200, 50};
  m_Top->SetSpanMarks(&span);
  const std::vector<COLORREF> marked = Column(top, 100, 0, 20);
  EXPECT_NE(marked, clean);
  m_Top->SetSpanMarks(&span);  // the same span again keeps the marks
  EXPECT_EQ(Column(top, 100, 0, 20), marked);
  m_Top->SetSpanMarks(nullptr);
  EXPECT_EQ(Column(top, 100, 0, 20), clean);
  EXPECT_EQ(Column(top, 200, 0, 20), clean200);

  // The tracking marker sits one pixel left of the mouse; (0, 0) leaves none.
  const std::vector<COLORREF> at60 = Column(top, 60, 0, 20);
  m_Top->SetTrackingMarker(61, 5);
  EXPECT_EQ(m_Top->TrackingMarker(), 60);
  EXPECT_NE(Column(top, 60, 0, 20), at60);
  m_Top->SetTrackingMarker(0, 0);
  EXPECT_EQ(Column(top, 60, 0, 20), at60);
  // The vertical ruler follows the mouse's y.
  m_Left->SetTrackingMarker(5, 41);
  EXPECT_EQ(m_Left->TrackingMarker(), 40);
}

TEST_F(RulerWindow, RepaintsOnlyWhenTheUnitOrTheScaleChanged) {
  MakeRulers(1);
  RECT pending{};
  m_Top->Refresh();
  EXPECT_FALSE(GetUpdateRect(m_Top->Window(), &pending, FALSE_));
  m_Top->SetScale(Scale(0, 298));
  m_Top->Refresh();
  EXPECT_TRUE(GetUpdateRect(m_Top->Window(), &pending, FALSE_));
  UpdateWindow(m_Top->Window());
  // Scan pixels: 1000 of them are 117 screen pixels.
  EXPECT_EQ(m_Top->SchemeShown(), 3);
  const std::vector<COLORREF> thousand = Column(m_Top->Window(), 117, 0, 22);
  EXPECT_EQ(std::count_if(thousand.begin() + 6, thousand.end(), IsBlack), 16 - 1);
}

// Both rulers of a small picture of a Letter page (200 by 259 pixels): the left one as long as the
// picture, its two-digit number stacked with a gap and the last one still inside.
TEST_F(RulerWindow, TheRulersOfALetterPageLookAsTheirGolden) {
  constexpr int kImageWidth = 200, kImageLength = 259;  // 8.5 by 11 inches
  HWND frame = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 10, 10, 24 + kImageWidth, 24 + kImageLength,
                               nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(frame, nullptr);
  SDKRulerC* left = SDKRulerC::Create(frame, RECT{0, 24, 24, 24 + kImageLength}, 11);
  SDKRulerC* top = SDKRulerC::Create(frame, RECT{24, 0, 24 + kImageWidth, 24}, 12);
  ASSERT_NE(left, nullptr);
  ASSERT_NE(top, nullptr);
  for (SDKRulerC* r : {top, left}) {
    r->SetScale(Scale(1, kImageWidth));
    r->Refresh();
  }
  // The picture beside them, as the image window shows it.
  CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_GRAYRECT, 24, 24, kImageWidth, kImageLength, frame,
                  nullptr, nullptr, nullptr);
  UpdateWindow(frame);
  RECT ruler{};
  GetWindowRect(left->Window(), &ruler);
  RECT shown{};
  GetWindowRect(frame, &shown);
  EXPECT_EQ(ruler.bottom - shown.top, 24 + kImageLength) << "the left ruler ends where the picture ends";
  const std::string rendered = testing::TempDir() + "preview-rulers.png";
  ASSERT_TRUE(RenderWindowPng(frame, rendered.c_str()));
  DestroyWindow(frame);
  const std::string difference = m470test::CompareWithGolden(rendered, "preview-rulers.png");
  EXPECT_TRUE(difference.empty()) << difference;
}

}  // namespace
