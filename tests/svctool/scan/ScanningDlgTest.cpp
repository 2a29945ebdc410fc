// The test scan dialog, headless, against the simulated M-470: it runs its job on a worker, shows
// the technician's messages itself, and ends by itself after a success or waits for "&Close".

#include "svctool/scan/ScanningDlg.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <set>

#include "platform/ui/Backend.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Script.h"
#include "platform/ui/Window.h"
#include "tests/support/GoldenPictures.h"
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
  EXPECT_THAT(seen.error, ::testing::HasSubstr("test scan is not available"));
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
  // A gray two-sided job the tool refuses: the error text, the colour and side texts, the
  // resolution and an enabled "&Close", without a worker.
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
