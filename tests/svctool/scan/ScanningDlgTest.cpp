// The test scan dialog, headless, against the simulated M-470: it runs its job on a worker, shows
// the technician's messages itself, and ends by itself after a success or waits for "&Close".

#include "svctool/scan/ScanningDlg.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <fstream>
#include <set>

#include "platform/ui/Backend.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Script.h"
#include "platform/ui/Window.h"
#include "tests/support/GoldenPictures.h"
#include "simulator/scan/TraySheets.h"
#include "tests/svctool/scan/ScanTestSupport.h"

namespace {

namespace fs = std::filesystem;
namespace ui = platform::ui;

class ScanningDialog : public scantest::ScanTest {
 protected:
  void SetUp() override {
    ScanTest::SetUp();
    ui::SetHeadless();
    ui::ResetDialogScripts();
    ui::ResetMessageBoxScript();
    std::string pattern = (fs::path(::testing::TempDir()) / "scanningXXXXXX").string();
    m_Folder = ::mkdtemp(pattern.data());
  }
  void TearDown() override {
    ui::ResetDialogScripts();
    ui::ResetMessageBoxScript();
    std::error_code ignored;
    fs::remove_all(m_Folder, ignored);
    ScanTest::TearDown();
  }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_Folder)) names.insert(entry.path().filename().string());
    return names;
  }
  std::vector<uint32_t> Columns(const char* name) const {
    std::ifstream in(m_Folder / name);
    std::vector<uint32_t> values;
    for (uint32_t v; in >> v;) values.push_back(v);
    return values;
  }
  fs::path m_Folder;
};

TEST_F(ScanningDialog, ShadingSheetReadingsEndTheDialogByThemselvesAfterTheirFiveFiles) {
  CScanner& scanner = Connected();
  std::vector<std::string> boxes;
  ui::SetMessageBoxScript([&](const ui::MessageBoxCall& call) -> std::optional<int> {
    boxes.push_back(call.caption + ": " + call.text + (call.owner != nullptr ? " (owned)" : ""));
    return std::nullopt;
  });
  brisko::TestScanJob job{brisko::kShadingSheetFiles, m_Folder, {}};
  EXPECT_EQ(brisko::RunScanningDialog(nullptr, scanner, job, 100, 0, 1), ui::IDOK);
  EXPECT_THAT(boxes, ::testing::ElementsAre("set front shade sheet: set front shade sheet (owned)",
                                            "remove shading sheet: remove shading Sheet (owned)"));
  EXPECT_EQ(Names(), (std::set<std::string>{"temaeshiro.txt", "temaekuro.txt", "okushiro,txt", "okukuro.txt",
                                            "afterokushiro.txt"}));
  // The job ends with the readings: no page and no page's size information is read.
  for (const auto& command : Received()) {
    ASSERT_FALSE(command.cdb.size() > 2 && command.cdb[0] == 0x28 && command.cdb[2] == 0x80);
  }
  // The corrected far white is the far white scaled column by column by near white / far white.
  const auto nearWhite = Columns("temaeshiro.txt");
  const auto farWhite = Columns("okushiro,txt");
  const auto corrected = Columns("afterokushiro.txt");
  ASSERT_FALSE(farWhite.empty());
  ASSERT_EQ(nearWhite.size(), farWhite.size());
  ASSERT_EQ(corrected.size(), farWhite.size());
  for (size_t i = 0; i < farWhite.size(); ++i) {
    const uint32_t expected =
        farWhite[i] == 0 ? 0 : uint32_t(double(farWhite[i]) * (double(nearWhite[i]) / double(farWhite[i])));
    ASSERT_EQ(corrected[i], expected) << "column " << i;
  }
}

TEST_F(ScanningDialog, AJobThatCannotRunShowsWhyAndWaitsForClose) {
  CScanner& scanner = Connected();
  brisko::CScanningDlg dialog(scanner, nullptr);
  dialog.job = {brisko::kTestScanOnly, m_Folder, {}};
  dialog.gray = 1;
  dialog.simplex = 1;
  struct Seen {
    std::string error, colour, side, resolution;
    bool closeEnabledAtStart = true;
  } seen;
  ui::QueueDialogScript(ui::DialogScript().Call([&](ui::HWND window) {
    const auto text = [window](int id) {
      char buffer[256] = {};
      ui::GetDlgItemTextA(window, id, buffer, sizeof buffer);
      return std::string(buffer);
    };
    seen = {text(1264), text(1267), text(1266), text(1265), ui::IsWindowEnabled(ui::GetDlgItem(window, 1165)) != 0};
    // Enter and Escape do nothing.
    ui::SendMessageA(window, ui::WM_COMMAND, ui::IDOK, 0);
    ui::SendMessageA(window, ui::WM_COMMAND, ui::IDCANCEL, 0);
    ui::SendMessageA(window, ui::WM_COMMAND, 1165, 0);
  }));
  EXPECT_EQ(dialog.DoModal(), ui::IDCANCEL);
  EXPECT_THAT(seen.error, ::testing::HasSubstr("the bitmap must be named in an existing folder"));
  EXPECT_EQ(seen.colour, "Gray");
  EXPECT_EQ(seen.side, "Simplex");
  EXPECT_EQ(seen.resolution, "100");
  EXPECT_TRUE(seen.closeEnabledAtStart) << "after the refusal";
  EXPECT_TRUE(Names().empty());
}

}  // namespace

namespace {

TEST_F(ScanningDialog, ADeviceErrorIsShownWithCloseEnabledAndNoFileOfItsStepIsWritten) {
  CScanner& scanner = Connected();
  m_Simulator->GetDevice().SetReady(false);
  brisko::CScanningDlg dialog(scanner, nullptr);
  dialog.job = {brisko::kShadingSheetFiles, m_Folder, {}};
  // The dialog is told of the failure by the worker's message: the error is read when "&Close"
  // can be pressed, which only the failure enables.
  std::string shown;
  ui::SetMessageBoxScript([](const ui::MessageBoxCall&) -> std::optional<int> { return std::nullopt; });
  ui::QueueDialogScript(ui::DialogScript().Call([&](ui::HWND window) {
    ui::MSG msg;
    while (!ui::IsWindowEnabled(ui::GetDlgItem(window, 1165)) && ui::GetMessageA(&msg, nullptr, 0, 0) > 0) {
      ui::TranslateMessage(&msg);
      ui::DispatchMessageA(&msg);
    }
    char buffer[256] = {};
    ui::GetDlgItemTextA(window, 1264, buffer, sizeof buffer);
    shown = buffer;
    ui::SendMessageA(window, ui::WM_COMMAND, 1165, 0);
  }));
  EXPECT_EQ(dialog.DoModal(), ui::IDCANCEL);
  EXPECT_FALSE(shown.empty());
  EXPECT_EQ(shown, dialog.Error());
  EXPECT_TRUE(Names().empty());
}

}  // namespace

namespace {

TEST_F(ScanningDialog, LooksAsItsGolden) {
  // A gray two-sided job the tool refuses (no bitmap named): the error text, the colour and side
  // texts, the resolution and an enabled "&Close", without a worker.
  CScanner& scanner = Connected();
  brisko::CScanningDlg dialog(scanner, nullptr);
  dialog.job = {brisko::kTestScanOnly, m_Folder, {}};
  dialog.gray = 1;
  const std::string rendered = (m_Folder / "scanning-dialog.png").string();
  ui::QueueDialogScript(ui::DialogScript().Render(rendered).Click(1165));
  EXPECT_EQ(dialog.DoModal(), ui::IDCANCEL);
  const std::string difference = m470test::CompareWithGolden(rendered, "svctool-scanning-dialog.png");
  EXPECT_TRUE(difference.empty()) << difference;
}

}  // namespace

namespace {

using Bytes = std::vector<uint8_t>;

// A small card with a colour front and a printed back: a page of a few hundred lines.
m470sim::scan::Sheet Card() {
  const auto sheets = m470sim::scan::ParseTraySheets("colour,back=text,paper=card", 1);
  return sheets.value().front();
}

class TestScanPage : public ScanningDialog {
 protected:
  // Runs the dialog's job over a card in the tray: IDOK when it ended by itself; with `shown`,
  // the failure is waited for, its error read and "&Close" pressed (IDCANCEL).
  ui::INT_PTR Run(CScanner& scanner, int32_t mode, int32_t resolution, int32_t simplex, int32_t gray,
                  std::string* shown = nullptr) {
    m_Simulator->GetDevice().LoadSheet(Card());
    brisko::CScanningDlg dialog(scanner, nullptr);
    dialog.job = {mode, m_Folder, BitmapPath()};
    dialog.resolution = resolution;
    dialog.simplex = simplex;
    dialog.gray = gray;
    if (!shown) return dialog.DoModal();
    ui::QueueDialogScript(ui::DialogScript().Call([&](ui::HWND window) {
      ui::MSG msg;
      while (!ui::IsWindowEnabled(ui::GetDlgItem(window, 1165)) && ui::GetMessageA(&msg, nullptr, 0, 0) > 0) {
        ui::TranslateMessage(&msg);
        ui::DispatchMessageA(&msg);
      }
      char buffer[256] = {};
      ui::GetDlgItemTextA(window, 1264, buffer, sizeof buffer);
      *shown = buffer;
      ui::SendMessageA(window, ui::WM_COMMAND, 1165, 0);
    }));
    return dialog.DoModal();
  }
  fs::path BitmapPath() const { return m_Folder / "page.bmp"; }
};

// Each layout against the bytes the device sends for the same card read again with the set-up
// the job left in the scanner.
TEST_F(TestScanPage, TheBitmapHoldsThePageTheDeviceSentInItsLayout) {
  struct Case {
    const char* name;
    int32_t resolution;
    int32_t simplex;
    int32_t gray;
  };
  const Case cases[] = {
      {"gray, front only, 100 dpi", 100, 1, 1},
      {"colour, front only, 100 dpi", 100, 1, 0},
      {"gray, both sides, 100 dpi", 100, 0, 1},
      {"colour, both sides, 100 dpi", 100, 0, 0},
      {"colour, both sides, 200 dpi", 200, 0, 0},
      {"gray, front only, 300 dpi", 300, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CScanner& scanner = Connected();
    ASSERT_EQ(Run(scanner, brisko::kTestScanOnly, c.resolution, c.simplex, c.gray), ui::IDOK);
    EXPECT_EQ(scanner.stopFlag, 0) << "a later scan through the scan threads still sends its commands";
    const scantest::Bitmap bmp = scantest::ReadBitmap(BitmapPath());

    m_Simulator->GetDevice().LoadSheet(Card());
    const Bytes sent = scantest::DeviceSends(scanner);
    const auto sync = size_t(scanner.bytesPerLine);
    const auto width = size_t(scanner.width);
    ASSERT_EQ(sent.size() % sync, 0u);
    const auto expected = scantest::ExpectedTestScanRows(sent, sync, width, c.simplex == 0, c.gray == 0);
    const size_t sides = c.simplex == 0 ? 2 : 1;
    EXPECT_EQ(width, size_t(5104 * c.resolution / 600));
    EXPECT_EQ(bmp.width, int32_t(sides * width));
    EXPECT_EQ(bmp.bits, c.gray != 0 ? 8 : 24);
    EXPECT_EQ(bmp.xPixelsPerMetre, uint32_t(std::lround(c.resolution / 0.0254)));
    EXPECT_GT(expected.size(), 150u);
    EXPECT_EQ(bmp.rows.size(), expected.size());
    EXPECT_TRUE(bmp.rows == expected);
    if (c.simplex == 0 && c.gray == 0) {
      // The colour front on the left, the text back on the right: the left half has colour.
      size_t colourful = 0;
      for (const auto& row : bmp.rows) {
        for (size_t x = 0; x < width; ++x) colourful += row[3 * x] != row[3 * x + 2];
      }
      EXPECT_GT(colourful, expected.size() * width / 10);
    }
    std::error_code ignored;
    fs::remove(BitmapPath(), ignored);
  }
}

TEST_F(TestScanPage, APageThatIsNotWholeLinesFailsAndWritesNoBitmap) {
  CScanner& scanner = Connected();
  const uint32_t sync = 850;  // a gray front-only line at 100 dpi
  m_Simulator->GetDevice().SetScanScript({.cutPage = 1, .cutAfterBytes = 40 * sync + 17});
  std::string shown;
  EXPECT_EQ(Run(scanner, brisko::kTestScanOnly, 100, 1, 1, &shown), ui::IDCANCEL);
  EXPECT_EQ(shown, "image buffer length from scanner is invalid");
  EXPECT_TRUE(Names().empty());
  EXPECT_EQ(scanner.bytesPerLine, int32_t(sync));
}

TEST_F(TestScanPage, ReferenceModesReadBeforeTheirPage) {
  struct Case {
    const char* name;
    int32_t mode;
    std::set<std::string> files;
    std::vector<std::string> boxes;
  };
  const Case cases[] = {
      {"white and black", brisko::kWhiteBlackThenScan, {"whtie.txt", "black.txt", "page.bmp"},
       {"remove shading sheet: remove shading sheet"}},
      {"shading sheet without files", brisko::kShadingSheetThenScan, {"page.bmp"},
       {"set front shade sheet: set front shade sheet", "remove shading sheet: remove shading Sheet"}},
      {"fixed values", brisko::kFixedValuesThenScan, {"whtie.txt", "black.txt", "page.bmp"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CScanner& scanner = Connected();
    std::vector<std::string> boxes;
    ui::SetMessageBoxScript([&](const ui::MessageBoxCall& call) -> std::optional<int> {
      boxes.push_back(call.caption + ": " + call.text);
      return std::nullopt;
    });
    ClearReceived();
    ASSERT_EQ(Run(scanner, c.mode, 100, 1, 1), ui::IDOK);
    EXPECT_EQ(Names(), c.files);
    EXPECT_EQ(boxes, c.boxes);
    if (c.files.contains("whtie.txt")) {
      // One column per pixel of both sides at the dialog's 100 dpi.
      EXPECT_EQ(Columns("whtie.txt").size(), size_t(2 * 850));
      EXPECT_EQ(Columns("black.txt").size(), size_t(2 * 850));
    }
    if (c.mode == brisko::kFixedValuesThenScan) {
      const auto adjust = m_Simulator->GetDevice().ToolAdjustDataBlock();
      const Bytes front(adjust.begin(), adjust.begin() + 14);
      // Byte 3: the channel gain the fixed values leave as it was ("Gain Default", 15).
      EXPECT_EQ(front, (Bytes{0, 0, 0, 15, 157, 132, 85, 0, 0x01, 0x22, 0x01, 0x97, 0x00, 0xE8}));
      EXPECT_EQ(Bytes(adjust.begin() + 20, adjust.begin() + 34), front);
    }
    for (const auto& entry : fs::directory_iterator(m_Folder)) fs::remove(entry.path());
  }
}

}  // namespace
