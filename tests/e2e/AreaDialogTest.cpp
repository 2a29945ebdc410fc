// The scan-area dialog as an application opens it through DivOrod (message 292) with the simulated
// M-470: the application's preview callback (registered with 294) paints a known picture into the
// preview pane, and headless scripts edit the scan windows with the mouse and the keys.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "driver/dialogs/DriverResources.h"
#include "framework/dialogs/SDKPrevImgC.h"
#include "platform/folders/Folders.h"
#include "platform/profile/Profile.h"
#include "platform/ui/Input.h"
#include "platform/ui/UiTrace.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/gdi/Gdi.h"
#include "tests/e2e/DialogSession.h"
#include "tests/e2e/DriverXvfbSession.h"
#include "tests/support/GoldenPictures.h"
#include "tests/support/Xvfb.h"

namespace e2e {
namespace {

using namespace platform;
using namespace platform::ui;

constexpr uint32_t kAreaDialogMessage = 292;
constexpr uint32_t kPreviewAllowed = 0x08;
constexpr COLORREF kPictureColour = 0x00336699;

// The test application's picture: a plain colour, and a record of every request.
struct Picture {
  int opens = 0;
  int closes = 0;
  int paints = 0;
  std::vector<int32_t> requests;
  std::map<int32_t, intptr_t> set;  // the last value of each set request, by tag
  RECT lastClient{};
};

int32_t PictureCallback(int32_t request, intptr_t data, intptr_t user) {
  auto* picture = reinterpret_cast<Picture*>(user);
  picture->requests.push_back(request);
  switch (request) {
    case kSDKPreviewOpen:
      ++picture->opens;
      return 0;
    case kSDKPreviewClose:
      ++picture->closes;
      return 0;
    case kSDKPreviewPaint: {
      const auto* record = reinterpret_cast<const SDKPreviewPaintRecord*>(data);
      if (!record || record->size != int32_t(sizeof(SDKPreviewPaintRecord))) return 1;
      // Read by the person's thread of the real-window test while the dialog runs.
      std::atomic_ref<int>(picture->paints).fetch_add(1);
      picture->lastClient = record->client;
      HBRUSH brush = CreateSolidBrush(kPictureColour);
      FillRect(record->dc, &record->client, brush);
      DeleteObject(brush);
      return 0;
    }
    default:
      if ((request & 0xFFFF) == kSDKPreviewSet) picture->set[request >> 16] = data;
      if ((request & 0xFFFF) == kSDKPreviewGet && data) {
        const int32_t tag = request >> 16;
        auto* value = reinterpret_cast<int32_t*>(data);
        if (tag == 282 || tag == 283) {
          value[0] = 100;
          value[1] = 1;
        } else if (tag == 256) {
          value[0] = 850;
        } else if (tag == 257) {
          value[0] = 1100;
        }
      }
      return 0;
  }
}

// The test application's preview function (the PreviewCallback tag): each call with the repaints
// the picture had by then. A plain function takes no user value, so its record is the test's own.
struct PreviewCall {
  SDKInstanceBlock* block = nullptr;
  HWND window = nullptr;
  int32_t number = -1;
};
std::vector<PreviewCall> g_PreviewCalls;

int32_t ApplicationPreview(SDKInstanceBlock* block, HWND window, int32_t number) {
  g_PreviewCalls.push_back({.block = block, .window = window, .number = number});
  return 0;
}

class AreaDialog : public DialogSession {
 protected:
  void SetUp() override {
    DialogSession::SetUp();
    g_PreviewCalls.clear();
    SetTraceSink([this](std::string_view line) {
      if (line.starts_with("MessageBeep")) ++m_Beeps;
    });
  }
  void TearDown() override {
    SetTraceSink(nullptr);
    DialogSession::TearDown();
  }

  // The application registers its picture; what the registration itself asked is forgotten.
  void RegisterPicture() {
    ASSERT_EQ(Send(ZIZ_DRV_STATUS_CALLBACK, Ptr(&PictureCallback), Ptr(&m_Picture)), 0);
    ASSERT_EQ(m_Picture.opens, 1) << "a new callback is told it is open";
    m_Picture = Picture{};
  }
  int32_t Run(uint32_t options, DialogScript script) {
    RegisterDialogScript("AREADIALOG", std::move(script));
    return Send(kAreaDialogMessage, 0, options);
  }

  static HWND Pane(HWND d) { return GetDlgItem(d, kAreaPreview); }

 public:
  // The helpers the window test shares.
  static HWND ImageOf(HWND d) { return Image(d); }
  static void DragIn(HWND image, POINT from, POINT to) { DragInImage(image, from, to); }

 protected:
  static HWND Image(HWND d) {
    for (HWND c = GetWindow(Pane(d), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      char cls[32] = {};
      GetClassNameA(c, cls, sizeof cls);
      if (std::string(cls) == "SDKPrevImg") return c;
    }
    return nullptr;
  }
  static std::string EditText(HWND d, int id) {
    HWND outer = GetDlgItem(d, id);
    HWND inner = GetWindow(outer, GW_CHILD);
    return GetWindowTextString(inner ? inner : outer);
  }
  // A point of the image window in screen coordinates.
  static POINT ScreenOf(HWND image, POINT client) {
    ClientToScreen(image, &client);
    return client;
  }
  // The left button pressed at one client point of the image, moved in steps, released at another.
  static void DragInImage(HWND image, POINT from, POINT to) {
    InputMouseMove(ScreenOf(image, from));
    InputMouseButton(ScreenOf(image, from), MouseButton::Left, true);
    const POINT middle{(from.x + to.x) / 2, (from.y + to.y) / 2};
    InputMouseMove(ScreenOf(image, middle));
    InputMouseMove(ScreenOf(image, to));
    InputMouseButton(ScreenOf(image, to), MouseButton::Left, false);
  }
  static void ClickInImage(HWND image, POINT at) {
    InputMouseMove(ScreenOf(image, at));
    InputMouseButton(ScreenOf(image, at), MouseButton::Left, true);
    InputMouseButton(ScreenOf(image, at), MouseButton::Left, false);
  }
  Picture m_Picture;
  int m_Beeps = 0;
};

TEST_F(AreaDialog, ThePaneShowsTheApplicationsPictureAtTheAreasAspectRatio) {
  RegisterPicture();
  RECT image{}, dialog{}, pane{};
  COLORREF shown = 0;
  int paintsShown = 0;
  const int32_t areaWidth = GetLong(ISIS_TAG_IMAGE_WIDTH), areaLength = GetLong(ISIS_TAG_IMAGE_LENGTH);
  ASSERT_GT(areaWidth, 0);
  ASSERT_EQ(Run(kPreviewAllowed, DialogScript().Call([&](HWND d) {
                  ASSERT_NE(Image(d), nullptr);
                  GetClientRect(Image(d), &image);
                  GetWindowRect(d, &dialog);
                  GetWindowRect(Pane(d), &pane);
                  // The template's height: the dialog never gets shorter than it opened.
                  RECT opened{0, 0, 330, 176}, client{};
                  MapDialogRect(d, &opened);
                  GetClientRect(d, &client);
                  EXPECT_GE(client.bottom, opened.bottom);
                  EXPECT_LE(dialog.right - dialog.left, GetSystemMetrics(SM_CXSCREEN) - 8);
                  HDC dc = GetDC(Image(d));
                  shown = GetPixel(dc, image.right / 2, image.bottom / 2);
                  ReleaseDC(Image(d), dc);
                  paintsShown = m_Picture.paints;
                }).Click(IDCANCEL)),
            0);
  EXPECT_EQ(m_Picture.opens, 1);
  EXPECT_EQ(m_Picture.closes, 1) << "the image window says goodbye when it goes";
  EXPECT_GE(paintsShown, 1);
  EXPECT_EQ(shown, kPictureColour) << "the selected window shows the picture unhazed";
  // The picture keeps the area's shape: width / length as the whole page's, within a pixel.
  const int64_t w = image.right, h = image.bottom;
  EXPECT_LE(std::llabs(w * areaLength - h * areaWidth), int64_t(areaLength)) << w << "x" << h;
  EXPECT_EQ(pane.right - pane.left, image.right + SDKPreviewC::kRulerThickness);
  EXPECT_LE(dialog.right - pane.right, 30) << "the dialog ends beside the pane";
  // Without a zoom tag the picture shows whole: no offsets, and the zoom word's low half (the
  // size shown) over its high half (the page's width in scan pixels) scales the picture's width.
  EXPECT_EQ(m_Picture.set[286], 0);
  EXPECT_EQ(m_Picture.set[287], 0);
  const intptr_t zoom = m_Picture.set[kSDKPreviewZoomTag];
  EXPECT_GT(zoom & 0xFFFF, 0);
  EXPECT_EQ(zoom >> 16, areaWidth) << "the page's width in scan pixels";
}

TEST_F(AreaDialog, WithoutThePreviewOptionTheDialogIsCutAtThePane) {
  RegisterPicture();
  RECT dialog{}, pane{};
  HWND image = reinterpret_cast<HWND>(1);
  ASSERT_EQ(Run(0, DialogScript().Call([&](HWND d) {
                  GetWindowRect(d, &dialog);
                  GetWindowRect(Pane(d), &pane);
                  image = Image(d);
                }).Click(IDCANCEL)),
            0);
  EXPECT_EQ(image, nullptr);
  EXPECT_EQ(dialog.right, pane.left);
  EXPECT_EQ(m_Picture.paints, 0);
  EXPECT_EQ(m_Picture.opens, 0);
}

TEST_F(AreaDialog, ARefreshWithNothingChangedRepaintsNothing) {
  RegisterPicture();
  ASSERT_EQ(SetLong(ISIS_TAG_UNITS, 0), 0);
  ASSERT_EQ(SetLong(ISIS_TAG_WINDOW, 1), 0);
  ASSERT_EQ(SetLong(ISIS_TAG_XPOSITION, 0), 0);
  int before = -1, after = -1;
  ASSERT_EQ(Run(kPreviewAllowed, DialogScript()
                                     .Call([&](HWND d) {
                                       SendMessageA(d, WM_NEXTDLGCTL, WPARAM(GetWindow(GetDlgItem(d, kAreaXPosition), GW_CHILD)), 1);
                                     })
                                     .Call([&](HWND) { before = m_Picture.paints; })
                                     // The same value typed again: the edit stores it and every control refreshes.
                                     .Type("0")
                                     .Key(VK_TAB)
                                     .Call([&](HWND) { after = m_Picture.paints; })
                                     .Click(IDCANCEL)),
            0);
  EXPECT_EQ(after, before);
}

TEST_F(AreaDialog, PreviewCallsTheApplicationsFunctionThenThePaneRepaintsOnce) {
  RegisterPicture();
  ASSERT_EQ(Send(ZIZ_TAG_SET_LONG, IsisTagArgument(ISIS_TAG_PREVIEW_CALLBACK), Ptr(&ApplicationPreview)), 0);
  HWND button = nullptr;
  int before = -1, after = -1;
  ASSERT_EQ(Run(kPreviewAllowed, DialogScript()
                                     .Call([&](HWND d) {
                                       button = GetDlgItem(d, kAreaPreviewButton);
                                       before = m_Picture.paints;
                                     })
                                     .Click(kAreaPreviewButton)
                                     .Call([&](HWND) { after = m_Picture.paints; })
                                     .Click(IDCANCEL)),
            0);
  ASSERT_EQ(g_PreviewCalls.size(), 1u);
  EXPECT_EQ(g_PreviewCalls[0].block, Block());
  EXPECT_NE(button, nullptr);
  EXPECT_EQ(g_PreviewCalls[0].window, button);
  EXPECT_EQ(g_PreviewCalls[0].number, 0);
  EXPECT_EQ(after - before, 1) << "the pane repaints exactly once";
  EXPECT_TRUE(m_Boxes.empty());
}

// The tag's long alone never names a function: a value brought back from the saved values, which
// is not the function the application last handed over, is refused with an error box.
TEST_F(AreaDialog, PreviewRefusesATagValueThatIsNotTheRegisteredFunction) {
  RegisterPicture();
  const intptr_t function = Ptr(&ApplicationPreview);
  ASSERT_EQ(Send(ZIZ_TAG_SET_LONG, IsisTagArgument(ISIS_TAG_PREVIEW_CALLBACK), function), 0);
  ASSERT_EQ(Send(ZIZ_TAG_SAVE_VALUE, IsisTagArgument(ISIS_TAG_PREVIEW_CALLBACK)), 0);
  ASSERT_EQ(SetLong(ISIS_TAG_PREVIEW_CALLBACK, 0), 0);
  ASSERT_EQ(Send(ZIZ_TAG_RESTORE_VALUE, IsisTagArgument(ISIS_TAG_PREVIEW_CALLBACK)), 0);
  ASSERT_EQ(GetLong(ISIS_TAG_PREVIEW_CALLBACK), static_cast<int32_t>(function));
  int before = -1, after = -1;
  ASSERT_EQ(Run(kPreviewAllowed, DialogScript()
                                     .Call([&](HWND) { before = m_Picture.paints; })
                                     .Click(kAreaPreviewButton)
                                     .Call([&](HWND) { after = m_Picture.paints; })
                                     .Click(IDCANCEL)),
            0);
  EXPECT_TRUE(g_PreviewCalls.empty());
  EXPECT_EQ(m_Boxes.size(), 1u) << "the refusal is shown";
  EXPECT_EQ(after, before) << "nothing new to show";
}

// The number an area edit shows, in its unit: "1 3/8\"", "5/8\"", "2.3cm", "40pt", "275".
double ShownNumber(std::string text) {
  while (!text.empty() && !(text.back() >= '0' && text.back() <= '9')) text.pop_back();
  const size_t slash = text.find('/');
  if (slash == std::string::npos) return std::strtod(text.c_str(), nullptr);
  const size_t space = text.rfind(' ', slash);
  const double whole = space == std::string::npos ? 0.0 : std::strtod(text.c_str(), nullptr);
  const double num = std::strtod(text.c_str() + (space == std::string::npos ? 0 : space + 1), nullptr);
  return whole + num / std::strtod(text.c_str() + slash + 1, nullptr);
}

bool Whole(double v) { return std::abs(v - std::round(v)) < 1e-6; }

// A move of the front window by the mouse is stored in the unit: whole eighths of an inch, whole
// millimetres, or exactly the pixels the mouse gave. (The M-470 offers no points; their snapping is
// the arithmetic's test.)
TEST_F(AreaDialog, AMovedWindowIsStoredSnappedToTheUnit) {
  struct Case {
    int units;
    bool snap;
    double perShownUnit;  // the shown number times this is whole
    double unitsPerInch;  // 0: stored exactly
  };
  const Case cases[] = {{.units = 1, .snap = true, .perShownUnit = 8, .unitsPerInch = 8},
                        {.units = 2, .snap = true, .perShownUnit = 10, .unitsPerInch = 25.4},
                        {.units = 0, .snap = true, .perShownUnit = 1, .unitsPerInch = 0},
                        {.units = 1, .snap = false, .perShownUnit = 0, .unitsPerInch = 0}};
  RegisterPicture();
  ASSERT_EQ(SetLong(ISIS_TAG_WINDOW, 1), 0);
  const int32_t fullWidth = GetLong(ISIS_TAG_IMAGE_WIDTH), fullLength = GetLong(ISIS_TAG_IMAGE_LENGTH);
  IsisRational dpi{0, 1};
  ASSERT_EQ(Send(ZIZ_TAG_GET_RATIONAL, IsisTagArgument(ISIS_TAG_XRESOLUTION), Ptr(&dpi)), 0);
  const double resolution = double(dpi.numerator) / dpi.denominator;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "units " << c.units << " snap " << c.snap);
    ASSERT_EQ(SetLong(ISIS_TAG_UNITS, c.units), 0);
    ASSERT_EQ(SetLong(ISIS_TAG_WINDOW, 1), 0);
    ASSERT_EQ(SetLong(ISIS_TAG_XPOSITION, 0), 0);
    ASSERT_EQ(SetLong(ISIS_TAG_YPOSITION, 0), 0);
    // Half the page, so that the window can move.
    ASSERT_EQ(SetLong(ISIS_TAG_IMAGE_WIDTH, fullWidth / 2), 0);
    ASSERT_EQ(SetLong(ISIS_TAG_IMAGE_LENGTH, fullLength / 2), 0);
    const int32_t width = GetLong(ISIS_TAG_IMAGE_WIDTH);
    std::string shownX;
    int64_t clientWidth = 0;
    ASSERT_EQ(Run(kPreviewAllowed, DialogScript()
                                       .Call([&](HWND d) {
                                         const bool snapping = SendMessageA(GetWindow(GetDlgItem(d, kAreaSnap), GW_CHILD),
                                                                            BM_GETCHECK, 0, 0) == BST_CHECKED;
                                         if (snapping != c.snap) {
                                           RECT r{};
                                           GetWindowRect(GetDlgItem(d, kAreaSnap), &r);
                                           const POINT at{r.left + 4, (r.top + r.bottom) / 2};
                                           InputMouseButton(at, MouseButton::Left, true);
                                           InputMouseButton(at, MouseButton::Left, false);
                                         }
                                       })
                                       .Call([&](HWND d) {
                                         HWND image = Image(d);
                                         ASSERT_NE(image, nullptr);
                                         RECT client{};
                                         GetClientRect(image, &client);
                                         clientWidth = client.right;
                                         DragInImage(image, POINT{client.right / 4, client.bottom / 4},
                                                     POINT{client.right / 4 + 37, client.bottom / 4 + 23});
                                       })
                                       .Call([&](HWND d) { shownX = EditText(d, kAreaXPosition); })
                                       .Click(IDOK)),
              0);
    ASSERT_EQ(SetLong(ISIS_TAG_WINDOW, 1), 0);
    const int32_t x = GetLong(ISIS_TAG_XPOSITION);
    const int64_t exact = (37 * int64_t(fullWidth) + clientWidth / 2) / std::max<int64_t>(1, clientWidth);
    if (c.unitsPerInch == 0) {
      EXPECT_EQ(x, exact) << "exactly the pixels the mouse gave";
    } else {
      EXPECT_LE(std::abs(x - exact), resolution / c.unitsPerInch + 1) << "the nearest unit";
      EXPECT_TRUE(Whole(ShownNumber(shownX) * c.perShownUnit)) << shownX;
    }
    EXPECT_GT(GetLong(ISIS_TAG_YPOSITION), 0) << "the window moved down as well";
    EXPECT_LE(x + GetLong(ISIS_TAG_IMAGE_WIDTH), fullWidth) << "never outside the area";
    if (!c.snap || c.units == 0) {
      EXPECT_EQ(GetLong(ISIS_TAG_IMAGE_WIDTH), width) << "a move keeps the size";
    }
  }
}

TEST_F(AreaDialog, AResizeNeverMakesAWindowSmallerThanEightClientPixels) {
  RegisterPicture();
  ASSERT_EQ(SetLong(ISIS_TAG_UNITS, 0), 0);
  ASSERT_EQ(SetLong(ISIS_TAG_WINDOW, 1), 0);
  const int32_t fullWidth = GetLong(ISIS_TAG_IMAGE_WIDTH);
  RECT client{};
  ASSERT_EQ(Run(kPreviewAllowed, DialogScript()
                                     .Call([&](HWND d) {
                                       HWND image = Image(d);
                                       GetClientRect(image, &client);
                                       // The window covers the page: its bottom-right handle is at the corner.
                                       DragInImage(image, POINT{client.right - 2, client.bottom - 2}, POINT{1, 1});
                                     })
                                     .Click(IDOK)),
            0);
  ASSERT_EQ(SetLong(ISIS_TAG_WINDOW, 1), 0);
  const int32_t width = GetLong(ISIS_TAG_IMAGE_WIDTH);
  const int64_t shownWidth = (int64_t(width) * client.right + fullWidth / 2) / fullWidth;
  EXPECT_GE(shownWidth, 8);
  EXPECT_LE(shownWidth, 9);
}

TEST_F(AreaDialog, TabAndShiftTabWalkTheWindowsInExactlyReverseOrders) {
  RegisterPicture();
  ASSERT_EQ(SetLong(ISIS_TAG_WINDOW, 1), 0);
  // The window selected, as the application reads it meanwhile.
  std::vector<int32_t> forwards, backwards;
  auto shown = [this](std::vector<int32_t>* list) {
    return [this, list](HWND) { list->push_back(GetLong(ISIS_TAG_WINDOW)); };
  };
  DialogScript script;
  script.Call([](HWND d) { SendMessageA(d, WM_NEXTDLGCTL, WPARAM(Pane(d)), 1); }).Call(shown(&forwards));
  for (int k = 0; k < 3; ++k) script.Key(VK_TAB).Call(shown(&forwards));
  script.Call(shown(&backwards));
  for (int k = 0; k < 3; ++k) script.Key(VK_TAB, {VK_SHIFT}).Call(shown(&backwards));
  ASSERT_EQ(Run(kPreviewAllowed, script.Click(IDCANCEL)), 0);
  ASSERT_EQ(forwards.size(), 4u);
  EXPECT_NE(forwards[0], forwards[1]) << "Tab selects the next window";
  EXPECT_EQ(forwards[0], forwards[2]) << "two windows: the walk goes round";
  const std::vector<int32_t> reversed(forwards.rbegin(), forwards.rend());
  EXPECT_EQ(backwards, reversed);
}

// Insert adds a window 20 scan pixels inside the selected one, Delete takes the last one away
// again; Down and Up walk the windows as Tab and Shift+Tab do; a sub-window the driver cannot hold
// is refused with a beep.
TEST_F(AreaDialog, InsertAddsAWindowInsideTheSelectedOneAndDeleteTakesItAway) {
  RegisterPicture();
  ASSERT_EQ(SetLong(ISIS_TAG_UNITS, 0), 0);
  ASSERT_EQ(SetLong(ISIS_TAG_WINDOW, 1), 0);
  const int32_t width = GetLong(ISIS_TAG_IMAGE_WIDTH);
  std::vector<int32_t> selected;
  int32_t insertedX = -1, insertedWidth = -1;
  auto record = [&](HWND) { selected.push_back(GetLong(ISIS_TAG_WINDOW)); };
  ASSERT_EQ(Run(kPreviewAllowed, DialogScript()
                                     .Call([](HWND d) { SendMessageA(d, WM_NEXTDLGCTL, WPARAM(Pane(d)), 1); })
                                     .Key(VK_INSERT)
                                     .Call(record)
                                     .Call([&](HWND) {
                                       insertedX = GetLong(ISIS_TAG_XPOSITION);
                                       insertedWidth = GetLong(ISIS_TAG_IMAGE_WIDTH);
                                     })
                                     .Key(VK_DELETE)
                                     .Call(record)
                                     .Key(VK_DOWN)
                                     .Call(record)
                                     .Key(VK_UP)
                                     .Call(record)
                                     // The M-470 has no sub-windows: Shift+Insert adds none.
                                     .Key(VK_INSERT, {VK_SHIFT})
                                     .Call(record)
                                     .Click(IDCANCEL)),
            0);
  EXPECT_EQ(selected, (std::vector<int32_t>{2, 1, -1, 1, 1}));
  EXPECT_EQ(m_Beeps, 1);
  EXPECT_EQ(insertedX, 20);
  EXPECT_EQ(insertedWidth, width - 40);
}

// The M-470 offers two front and two back windows. With one of each, a drawn window is front
// window 2; with more front than back windows, back window -2; then no number is left: a beep.
TEST_F(AreaDialog, DrawnWindowsTakeTheNextFreeNumberAndBeepWhenNoneIsLeft) {
  RegisterPicture();
  ASSERT_EQ(SetLong(ISIS_TAG_WINDOW, 1), 0);
  std::vector<int32_t> drawn;
  std::vector<int> beeps;
  auto draw = [](POINT from, POINT to) {
    return [from, to](HWND d) {
      HWND image = Image(d);
      InputKey(VK_SHIFT, true);
      DragInImage(image, from, to);
      InputKey(VK_SHIFT, false);
    };
  };
  auto record = [&](HWND) {
    drawn.push_back(GetLong(ISIS_TAG_WINDOW));
    beeps.push_back(m_Beeps);
  };
  ASSERT_EQ(Run(kPreviewAllowed, DialogScript()
                                     .Call(draw(POINT{10, 10}, POINT{60, 80}))
                                     .Call(record)
                                     .Call(draw(POINT{70, 90}, POINT{120, 160}))
                                     .Call(record)
                                     .Call(draw(POINT{20, 170}, POINT{90, 200}))
                                     .Call(record)
                                     .Click(IDCANCEL)),
            0);
  EXPECT_EQ(drawn, (std::vector<int32_t>{2, -2, -2}));
  EXPECT_EQ(beeps, (std::vector<int>{0, 0, 1}));
}

TEST_F(AreaDialog, DeletingTheOnlyFrontWindowResetsItToTheFullAreaAndCancelPutsItBack) {
  RegisterPicture();
  ASSERT_EQ(SetLong(ISIS_TAG_UNITS, 0), 0);
  ASSERT_EQ(SetLong(ISIS_TAG_WINDOW, 1), 0);
  const int32_t fullWidth = GetLong(ISIS_TAG_IMAGE_WIDTH);
  ASSERT_EQ(SetLong(ISIS_TAG_IMAGE_WIDTH, fullWidth / 3), 0);
  const int32_t small = GetLong(ISIS_TAG_IMAGE_WIDTH);
  std::string shownAfterDelete;
  auto script = [&](int close) {
    return DialogScript()
        .Call([](HWND d) { SendMessageA(d, WM_NEXTDLGCTL, WPARAM(Pane(d)), 1); })
        .Key(VK_DELETE)
        .Call([&](HWND d) { shownAfterDelete = EditText(d, kAreaWidth); })
        .Click(close);
  };
  ASSERT_EQ(Run(kPreviewAllowed, script(IDCANCEL)), 0);
  EXPECT_EQ(shownAfterDelete, std::to_string(fullWidth));
  ASSERT_EQ(SetLong(ISIS_TAG_WINDOW, 1), 0);
  EXPECT_EQ(GetLong(ISIS_TAG_IMAGE_WIDTH), small) << "Cancel puts the window back";
  ASSERT_EQ(Run(kPreviewAllowed, script(IDOK)), 0);
  ASSERT_EQ(SetLong(ISIS_TAG_WINDOW, 1), 0);
  EXPECT_EQ(GetLong(ISIS_TAG_IMAGE_WIDTH), fullWidth) << "OK keeps the full area";
}

// The front window a quarter of the page in from its corner, the back window the whole page.
TEST_F(AreaDialog, TheDialogWithItsWindowsLooksAsItsGolden) {
  RegisterPicture();
  ASSERT_EQ(SetLong(ISIS_TAG_UNITS, 1), 0);
  ASSERT_EQ(SetLong(ISIS_TAG_WINDOW, 1), 0);
  const int32_t fullWidth = GetLong(ISIS_TAG_IMAGE_WIDTH), fullLength = GetLong(ISIS_TAG_IMAGE_LENGTH);
  ASSERT_EQ(SetLong(ISIS_TAG_IMAGE_WIDTH, fullWidth / 2), 0);
  ASSERT_EQ(SetLong(ISIS_TAG_IMAGE_LENGTH, fullLength / 2), 0);
  ASSERT_EQ(SetLong(ISIS_TAG_XPOSITION, fullWidth / 4), 0);
  ASSERT_EQ(SetLong(ISIS_TAG_YPOSITION, fullLength / 4), 0);
  const std::string rendered = (m_Root.Root() / "driver-area-dialog.png").string();
  ASSERT_EQ(Run(kPreviewAllowed, DialogScript().Render(rendered).Click(IDCANCEL)), 0);
  const std::string difference = m470test::CompareWithGolden(rendered, "driver-area-dialog.png");
  EXPECT_TRUE(difference.empty()) << difference;
}

// The dropper's export as the application finds it in the driver library: its plain C name.
using SelectColorBeginFn = int32_t (*)(void* driver, HWND window);

// The M-470 has none of the dropper's tags; the export still starts the dropper on the open pane:
// the mouse then picks through the application's callback, and the right button ends it.
TEST_F(AreaDialog, TheDropperExportPicksThroughTheApplicationUntilTheRightButton) {
  RegisterPicture();
  const auto start = DriverExport<SelectColorBeginFn>("StaticSelectColorBegin");
  ASSERT_NE(start, nullptr);
  auto picks = [this] { return std::count(m_Picture.requests.begin(), m_Picture.requests.end(), kSDKPreviewPick); };
  int32_t started = -1;
  ptrdiff_t whileOn = 0, afterRight = 0;
  ASSERT_EQ(Run(kPreviewAllowed, DialogScript()
                                     .Call([&](HWND d) {
                                       started = start(Block()->driver, d);
                                       InputMouseMove(ScreenOf(Image(d), POINT{40, 30}));
                                     })
                                     .Call([&](HWND d) {
                                       whileOn = picks();
                                       InputMouseButton(ScreenOf(Image(d), POINT{40, 30}), MouseButton::Right, true);
                                       InputMouseButton(ScreenOf(Image(d), POINT{40, 30}), MouseButton::Right, false);
                                     })
                                     .Call([&](HWND d) { InputMouseMove(ScreenOf(Image(d), POINT{60, 50})); })
                                     .Call([&](HWND) { afterRight = picks(); })
                                     .Click(IDCANCEL)),
            0);
  EXPECT_EQ(started, 0);
  EXPECT_GE(whileOn, 1) << "a mouse move in dropper mode asks the application for the colour";
  EXPECT_EQ(afterRight, whileOn) << "the right button ended the dropper";
  EXPECT_TRUE(m_Boxes.empty());
}

// ---- The dialog in a real window under Xvfb ----

// A person opens the dialog through DivOrod 292, drags the front window with the mouse and presses
// Enter: the tags keep what the same drag stored headless.
class AreaDialogXvfb : public DriverXvfbSession {
 protected:
  // The driver loaded and started, the application's picture registered, and the front window a
  // quarter of the page in from its corner, half the page large.
  void OpenDriver() {
    OpenWithChosenDevice();
    if (HasFatalFailure()) return;
    ASSERT_EQ(m_Host.Send(ZIZ_DRV_STATUS_CALLBACK, Ptr(&PictureCallback), Ptr(&m_Picture)), 0);
    ASSERT_EQ(SetLong(ISIS_TAG_UNITS, 1), 0);
    ASSERT_EQ(SetLong(ISIS_TAG_WINDOW, 1), 0);
    const int32_t fullWidth = GetLong(ISIS_TAG_IMAGE_WIDTH), fullLength = GetLong(ISIS_TAG_IMAGE_LENGTH);
    ASSERT_EQ(SetLong(ISIS_TAG_IMAGE_WIDTH, fullWidth / 2), 0);
    ASSERT_EQ(SetLong(ISIS_TAG_IMAGE_LENGTH, fullLength / 2), 0);
    ASSERT_EQ(SetLong(ISIS_TAG_XPOSITION, fullWidth / 4), 0);
    ASSERT_EQ(SetLong(ISIS_TAG_YPOSITION, fullLength / 4), 0);
  }
  int32_t StoredX() {
    SetLong(ISIS_TAG_WINDOW, 1);
    return GetLong(ISIS_TAG_XPOSITION);
  }
  int32_t StoredY() {
    SetLong(ISIS_TAG_WINDOW, 1);
    return GetLong(ISIS_TAG_YPOSITION);
  }

  // Where the drag goes, relative to the dialog's top-left corner, and what it stored headless.
  struct Drag {
    POINT from{}, to{};
    int32_t x = 0, y = 0;
  };
  void Write(const Drag& d) {
    std::ofstream(SharedFile("drag.txt")) << d.from.x << ' ' << d.from.y << ' ' << d.to.x << ' ' << d.to.y << ' '
                                          << d.x << ' ' << d.y << '\n';
  }
  Drag Read() {
    Drag d;
    std::ifstream(SharedFile("drag.txt")) >> d.from.x >> d.from.y >> d.to.x >> d.to.y >> d.x >> d.y;
    return d;
  }

  Picture m_Picture;
};

TEST_F(AreaDialogXvfb, APersonDragsTheFrontWindowAndOkKeepsWhereItWent) {
  if (!InXvfbProcess()) {
    // Headless, the same drag by script gives the places and the values to expect.
    SetHeadless();
    std::vector<std::string> boxes;
    SetMessageBoxScript([&](const MessageBoxCall& call) -> std::optional<int> {
      boxes.push_back(call.caption + ": " + call.text);
      return std::nullopt;
    });
    OpenDriver();
    Drag drag;
    const int32_t startX = StoredX();
    RegisterDialogScript("AREADIALOG", DialogScript()
                                           .Call([&](HWND d) {
                                             HWND image = AreaDialog::ImageOf(d);
                                             ASSERT_NE(image, nullptr);
                                             RECT dialog{}, client{};
                                             GetWindowRect(d, &dialog);
                                             GetClientRect(image, &client);
                                             POINT from{client.right / 2, client.bottom / 2};
                                             POINT to{from.x + 37, from.y + 23};
                                             AreaDialog::DragIn(image, from, to);
                                             ClientToScreen(image, &from);
                                             ClientToScreen(image, &to);
                                             drag.from = POINT{from.x - dialog.left, from.y - dialog.top};
                                             drag.to = POINT{to.x - dialog.left, to.y - dialog.top};
                                           })
                                           .Click(IDOK));
    ASSERT_EQ(m_Host.Send(kAreaDialogMessage, 0, kPreviewAllowed), 0);
    ResetDialogScripts();
    ResetMessageBoxScript();
    EXPECT_TRUE(boxes.empty()) << "a message box would stop the person's run: " << boxes.front();
    drag.x = StoredX();
    drag.y = StoredY();
    ASSERT_GT(drag.x, startX) << "the drag moved the window headless";
    Write(drag);
  }
  if (!UnderXvfb()) return;
  ASSERT_STREQ(Backend().Name(), "sdl");
  OpenDriver();
  const Drag drag = Read();
  ASSERT_GT(drag.x, 0);
  std::thread person([&] {
    const unsigned long window = m470test::XWaitForWindow("Scan Area");
    RECT at{};
    if (!window || !m470test::XWindowRect(window, &at)) {
      ADD_FAILURE() << "the dialog never showed";
      return;
    }
    m470test::XFocusWindow(window);
    // The person looks at the picture before dragging the frame over it: a loaded machine may map
    // the window well before the dialog's first paint reaches the application.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::atomic_ref<int>(m_Picture.paints).load() == 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const auto x = [&](const POINT& p) { return std::to_string(at.left + p.x); };
    const auto y = [&](const POINT& p) { return std::to_string(at.top + p.y); };
    const POINT middle{(drag.from.x + drag.to.x) / 2, (drag.from.y + drag.to.y) / 2};
    const m470test::ToolRun run = m470test::RunTools({{"xdotool", "mousemove", x(drag.from), y(drag.from), "mousedown",
                                                       "1", "mousemove", x(middle), y(middle), "mousemove", x(drag.to),
                                                       y(drag.to), "mouseup", "1"}});
    EXPECT_TRUE(run.ok) << run.error;
    m470test::XKey("Return");
  });
  const int32_t result = m_Host.Send(kAreaDialogMessage, 0, kPreviewAllowed);
  person.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(StoredX(), drag.x);
  EXPECT_EQ(StoredY(), drag.y);
  EXPECT_GT(m_Picture.paints, 0) << "the picture was painted in the real window";
}

}  // namespace
}  // namespace e2e
