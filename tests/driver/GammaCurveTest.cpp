// The gamma curves of the started driver (DivOrod against the simulated M-470): the channels the
// device offers, the tables with their modes and factors, and the maker's gamma dialog reached by
// its export name, as the settings dialog's "&Gamma..." button reaches it (with the colour dialog's
// Help beside the gamma dialog's).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "driver/core/BrskDriverC.h"
#include "framework/dialogs/SDKNamedHooks.h"
#include "framework/entry/SDKEntry.h"
#include "framework/entry/SDKInstanceBlock.h"
#include "framework/tags/SDKTagBaseC.h"
#include "host/isis/IsisAbi.h"
#include "host/isis/runtime/Dv1.h"
#include "makerlibs/derizi/DialogIds.h"
#include "platform/ui/Script.h"
#include "platform/ui/UiTrace.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/Help.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Window.h"
#include "tests/driver/DriverTestSupport.h"
#include "tests/driver/StartedDriverSession.h"

using namespace platform;
using namespace platform::ui;

namespace {

constexpr uint16_t kTagGamma = 1295;
constexpr const char* kGammaCaption = "Gamma Settings";


class GammaCurves : public drivertest::StartedDriverSession {
 protected:
  // Reads all 256 entries through the tag into a vector of its own, so a table taken before a
  // change can be compared with one taken after it.
  std::vector<int32_t> Table(const char* name) {
    std::vector<int32_t> levels;
    for (int32_t i = 0; i < 256; ++i) levels.push_back(Tag(name)->GetLong(i));
    return levels;
  }
  // Selects a channel and its mode.
  void Select(int32_t channel, int32_t mode) {
    // The channel goes first: GammaMode and GammaFactor act on the channel that GammaColor holds
    // at that moment. Mode 1 makes the table follow the factor, mode 0 makes it free.
    Tag("GammaColor")->SetLong(0, channel);
    Tag("GammaMode")->SetLong(0, mode);
  }
  // Calls the hook with the driver and a null second argument. A name that is not found returns 0,
  // the same as success, but the failed expectation still fails the test.
  int32_t RunExport(const char* name) {
    SDKNamedHookFunc function = SDKFindNamedFunction(name);
    EXPECT_NE(function, nullptr) << name;
    return function ? function(&Driver(), nullptr) : 0;
  }
};

TEST_F(GammaCurves, TheDeviceOffersEightChannelsNamedBySideAndColour) {
  ASSERT_GE(Send(ZIZ_TAG_SET_LONG, IsisTagArgument(kTagGamma), 1), 0);
  SDKTagBaseC* const colour = Tag("GammaColor");
  const SDKChoicePtrC choices = colour->GetChoices();
  ASSERT_TRUE(choices);
  struct Channel {
    int32_t code;
    const char* name;
  };
  // A back code is the front code of the same colour plus 128: 1 + 128 = 129 for gray, 4 + 128 =
  // 132 for blue. Choice index and code therefore differ, as index 4 holds 129.
  const Channel expected[] = {{1, "Front - Gray"}, {2, "Front - Red"},  {3, "Front - Green"}, {4, "Front - Blue"},
                              {129, "Back - Gray"}, {130, "Back - Red"}, {131, "Back - Green"}, {132, "Back - Blue"}};
  ASSERT_EQ(choices->GetCount(), 8);
  for (int32_t k = 0; k < 8; ++k) {
    EXPECT_EQ(choices->GetLong(k), expected[k].code) << k;
    EXPECT_STREQ(colour->GetChoiceText(k, 0), expected[k].name) << k;
  }
}

TEST_F(GammaCurves, ATableFollowsItsFactorUntilItsCurveIsFree) {
  ASSERT_GE(Send(ZIZ_TAG_SET_LONG, IsisTagArgument(kTagGamma), 1), 0);
  Select(2, 1);
  SDKTagBaseC* const red = Tag("GammaRedFront");
  for (int32_t i : {0, 64, 200, 255}) EXPECT_EQ(red->GetLong(i), i) << "factor 1.0, entry " << i;
  Tag("GammaFactor")->SetRat(0, SDKRatC(2, 1));
  // The table is read again through the same tag pointer, so the new factor shows without fetching
  // the tag anew or selecting the channel again.
  EXPECT_EQ(red->GetLong(64), 128);
  EXPECT_STREQ(Tag("GammaFactor")->GetText(0, 0), "2.0");
  // The other channels keep their own factor.
  EXPECT_EQ(Tag("GammaGreenFront")->GetLong(64), 64);
  // Free, the table reads as stored: the identity curve until written.
  Tag("GammaMode")->SetLong(0, 0);
  // The computed curve was never copied into the stored one; otherwise 128 would still be read
  // here.
  EXPECT_EQ(red->GetLong(64), 64);
}

TEST_F(GammaCurves, AnEntryOutsideTheTableIsIgnoredAndALevelIsCut) {
  ASSERT_GE(Send(ZIZ_TAG_SET_LONG, IsisTagArgument(kTagGamma), 1), 0);
  // Mode 0 is needed because the levels written below must be read back as they were stored, not
  // as a factor computes them.
  Select(1, 0);
  SDKTagBaseC* const gray = Tag("GammaGrayFront");
  const std::vector<int32_t> before = Table("GammaGrayFront");
  gray->SetLong(300, 10);
  // The whole table is compared, so an index of 300 that wrapped to 300 - 256 = 44, or was cut to
  // 255, would show.
  EXPECT_EQ(Table("GammaGrayFront"), before);
  gray->SetLong(10, 300);
  // Levels are cut to 0..255 and do not wrap: kept as a byte, 300 would read 44 and the -5 below
  // would read 251.
  EXPECT_EQ(gray->GetLong(10), 255);
  gray->SetLong(11, -5);
  EXPECT_EQ(gray->GetLong(11), 0);
}

TEST_F(GammaCurves, AFactorIsCutToItsLimitsAndReadBackInTenths) {
  ASSERT_GE(Send(ZIZ_TAG_SET_LONG, IsisTagArgument(kTagGamma), 1), 0);
  Select(3, 1);
  struct Case {
    SDKRatC set;
    const char* text;
  };
  // 10 is cut to the upper limit 5.0 and 1/10 is raised to the lower limit 0.2, while 3/2 lies
  // between them and passes unchanged.
  const Case cases[] = {{SDKRatC(10, 1), "5.0"}, {SDKRatC(1, 10), "0.2"}, {SDKRatC(3, 2), "1.5"}};
  for (const Case& c : cases) {
    Tag("GammaFactor")->SetRat(0, c.set);
    EXPECT_STREQ(Tag("GammaFactor")->GetText(0, 0), c.text);
  }
  Tag("GammaFactor")->SetText("2.46", 0);
  // 2.46 is rounded to the nearest tenth; cutting off the digits would give 2.4.
  EXPECT_STREQ(Tag("GammaFactor")->GetText(0, 0), "2.5");
  Tag("GammaFactor")->SetText("x", 0);
  // Text that is no number leaves the last factor in place.
  EXPECT_STREQ(Tag("GammaFactor")->GetText(0, 0), "2.5");
}

TEST_F(GammaCurves, TheGammaDialogWritesBackWhatOkLeaves) {
  ASSERT_GE(Send(ZIZ_TAG_SET_LONG, IsisTagArgument(kTagGamma), 1), 0);
  // Red free, with a factor of its own that the dialog keeps.
  Select(2, 1);
  Tag("GammaFactor")->SetRat(0, SDKRatC(3, 2));
  Tag("GammaMode")->SetLong(0, 0);
  // The dialog turns gamma correction off again with its box.
  ASSERT_GE(Send(ZIZ_TAG_SET_LONG, IsisTagArgument(kTagGamma), 0), 0);
  const std::vector<int32_t> blueBefore = Table("GammaBlueFront");
  // Where the curve control stands, from a first dialog that is cancelled.
  RECT curveRect{};
  // The script has to be registered before the export runs, because the export returns only once
  // the dialog has ended. It writes to curveRect by reference, so it is removed again after this
  // one use.
  RegisterDialogScript(kGammaCaption, DialogScript()
                                          .Call([&curveRect](HWND dialog) {
                                            HWND curve = GetDlgItem(dialog, derizi::kCurveId);
                                            GetWindowRect(curve, &curveRect);
                                            // GetWindowRect gives screen coordinates. The RECT is
                                            // passed as two points, its left-top and right-bottom
                                            // corners, and mapped from the screen (null) to the
                                            // dialog's client area, the coordinates the drag below
                                            // is given in.
                                            MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&curveRect), 2);
                                            EndDialog(dialog, IDCANCEL);
                                          }));
  ASSERT_EQ(RunExport("SDKGammaDlgFunc"), ZIZ_ERR_CANCEL);
  ResetDialogScripts();
  const LONG w = curveRect.right - curveRect.left;
  // The width is a divisor further down, and a rectangle that was never filled in would be 0 wide.
  // The quarter points must also lie clearly apart.
  ASSERT_GT(w, 20);
  // On red (free), a line from the top a quarter across to the bottom three quarters across.
  const POINT from{curveRect.left + w / 4, curveRect.top + 1}, to{curveRect.left + 3 * w / 4, curveRect.bottom - 1};
  // Gamma was sent as 0 above, so a single click on its box leaves it at 1. Red is picked before
  // the drag, as the line is drawn on the channel shown.
  RegisterDialogScript(kGammaCaption, DialogScript()
                                          .Click(derizi::kGammaOnId)
                                          .Pick(derizi::kChannelId, "Front - Red")
                                          .Drag(from, to)
                                          .Click(IDOK));
  ASSERT_EQ(RunExport("SDKGammaDlgFunc"), 0);
  EXPECT_EQ(Tag("Gamma")->GetLong(0), 1);
  EXPECT_EQ(Tag("GammaModeRedFront")->GetLong(0), 0);
  // Blue was never freed, so OK must not turn its mode to 0 along with red's.
  EXPECT_EQ(Tag("GammaModeBlueFront")->GetLong(0), 1);
  EXPECT_EQ(Tag("GammaFactorRedFront")->GetRat(0), SDKRatC(3, 2));
  const std::vector<int32_t> red = Table("GammaRedFront");
  // Entries 10 and 250 lie outside the drawn part, about 64 to 192, and keep the identity curve.
  EXPECT_EQ(red[10], 10);
  EXPECT_EQ(red[250], 250);
  // A pixel p across the control stands for entry p * 256 / w. With w = 200 the line starts at 50
  // * 256 / 200 = 64 and ends at 150 * 256 / 200 = 192; the + 1 and - 1 step inside it, to entries
  // 65 and 191.
  EXPECT_GE(red[w / 4 * 256 / w + 1], 200);
  EXPECT_LE(red[3 * w / 4 * 256 / w - 1], 40);
  EXPECT_EQ(Table("GammaBlueFront"), blueBefore);
  // The channel selected before the dialog is selected again.
  EXPECT_EQ(Tag("GammaColor")->GetLong(0), 2);
}

TEST_F(GammaCurves, CancelLeavesEverythingAndShowsNoBox) {
  ASSERT_GE(Send(ZIZ_TAG_SET_LONG, IsisTagArgument(kTagGamma), 1), 0);
  Select(1, 1);
  Tag("GammaFactor")->SetRat(0, SDKRatC(3, 2));
  const std::vector<int32_t> gray = Table("GammaGrayFront");
  std::vector<std::string> boxes;
  // The sink writes to boxes by reference, so boxes is declared first and outlives it. Each line
  // is copied into a string of its own.
  ScopedTraceSink sink([&boxes](std::string_view line) {
    if (line.starts_with("MessageBox")) boxes.emplace_back(line);
  });
  RegisterDialogScript(kGammaCaption, DialogScript().Click(derizi::kGammaOnId).Click(derizi::kFactorId).Click(IDCANCEL));
  EXPECT_EQ(RunExport("SDKGammaDlgFunc"), ZIZ_ERR_CANCEL);
  // The message after << is evaluated only when the expectation fails, so front() is not called on
  // an empty vector.
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  // The script clicked the box of a gamma that was on; a dialog that wrote back despite Cancel
  // would leave 0 here.
  EXPECT_EQ(Tag("Gamma")->GetLong(0), 1);
  EXPECT_EQ(Tag("GammaModeGrayFront")->GetLong(0), 1);
  EXPECT_STREQ(Tag("GammaFactor")->GetText(0, 0), "1.5");
  EXPECT_EQ(Table("GammaGrayFront"), gray);
}

// The Help buttons of the maker's two dialogs the driver opens.
TEST_F(GammaCurves, HelpShowsTheDialogsTopicOfThePanelsHelpFile) {
  struct Case {
    const char* function;
    const char* caption;
    uint32_t topic;
  };
  const Case cases[] = {{.function = "SDKGammaDlgFunc", .caption = kGammaCaption, .topic = 108},
                        {.function = "SDKCustomDropoutFrontFunc", .caption = "Color Settings", .topic = 109}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function);
    std::vector<HelpRequest> shown;
    SetHelpSink([&shown](const HelpRequest& r) { shown.push_back(r); });
    // Help leaves the dialog open, so Cancel has to follow to end it and give the export its
    // return code.
    RegisterDialogScript(c.caption, DialogScript().Click(IDHELP).Click(IDCANCEL));
    EXPECT_EQ(RunExport(c.function), ZIZ_ERR_CANCEL);
    // The sink refers to this pass's local vector. It is removed before the ASSERT below, which
    // can leave the test early and would otherwise leave the sink pointing at a dead object.
    SetHelpSink(nullptr);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, HelpKind::WinHelp);
    EXPECT_EQ(shown[0].command, HELP_CONTEXT);
    EXPECT_EQ(shown[0].contextId, c.topic);
    EXPECT_FALSE(shown[0].file.empty());
  }
}

TEST_F(GammaCurves, AGammaFileFillsTheSelectedTableAndABadOneLeavesIt) {
  ASSERT_GE(Send(ZIZ_TAG_SET_LONG, IsisTagArgument(kTagGamma), 1), 0);
  Select(1, 0);
  // Binary mode keeps each "\r\n" as written. The stream is a temporary that closes at the end of
  // its statement, so the file is complete before its path is returned.
  const auto write = [this](const char* name, const std::string& content) {
    const std::string path = (m_Root.Root() / name).string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
  };
  std::string falling = "T\r\n256\r\n";
  // After the two head lines comes one level a line, falling: entry 0 gets 255, entry 255 gets 0.
  // That differs from the identity curve in every entry.
  for (int i = 255; i >= 0; --i) falling += std::to_string(i) + "\r\n";
  QueueFileDialogAnswer(FileDialogResult::Select({write("falling.pxg", falling)}));
  ASSERT_EQ(RunExport("SDKOpenGammaFunc"), 0);
  std::vector<int32_t> expected;
  for (int i = 255; i >= 0; --i) expected.push_back(i);
  EXPECT_EQ(Table("GammaGrayFront"), expected);
  // A file that breaks off half way: the table stays, the error is shown and answered.
  std::vector<std::string> boxes;
  ScopedTraceSink sink([&boxes](std::string_view line) {
    if (line.starts_with("MessageBox")) boxes.emplace_back(line);
  });
  // The head promises 256 levels, but the third is no number. Had 7 and 8 been stored while
  // reading, they would have replaced 255 and 254, so the comparison below shows that a table is
  // taken whole or not at all.
  QueueFileDialogAnswer(FileDialogResult::Select({write("broken.pxg", "T\r\n256\r\n7\r\n8\r\nx\r\n")}));
  EXPECT_LT(RunExport("SDKOpenGammaFunc"), 0);
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(Table("GammaGrayFront"), expected);
  // Another channel's table is not touched.
  EXPECT_EQ(Tag("GammaRedFront")->GetLong(10), 10);
}

}  // namespace
