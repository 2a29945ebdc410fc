// The read thread's page steps between pages, procedure steps, and the small services of a scan.

#include <gtest/gtest.h>

#include "platform/ui/MessageBox.h"
#include "svctool/scan/ImprintText.h"
#include "tests/svctool/scan/ScanTestSupport.h"

namespace {

using namespace scantest;

// Drives the scanner's page steps against the simulated device. Requests are queued before EndPage
// or StartPage is called, because the steps take them from the request queue on the calling
// thread; the tests then check the return value, the messages posted and the commands the device
// received. RunStep is called directly with single steps, and the remaining tests cover queue
// handling, the imprinter and the character count.
class PageSteps : public ScanTest {
 protected:
  // The message box script holds a reference to a local of its test, so it must not outlive the
  // test.
  void TearDown() override {
    platform::ui::ResetMessageBoxScript();
    ScanTest::TearDown();
  }
};

TEST_F(PageSteps, APageEndWaitsForTheNextPageOrTheEnd) {
  struct Case {
    const char* name;
    // A factory and not a message, since Post takes ownership and the table is const.
    std::function<std::unique_ptr<CMessage>()> request;
    int expected;
  };
  const Case cases[] = {
      {"next page", [] { return std::make_unique<CMessageNextPage>(); }, 1},
      {"end", [] { return std::make_unique<CMessageEnd>(); }, 0},
  };
  for (const Case& c : cases) {
    CScanner& scanner = Connected();
    CMessageQueue& requests = scanner.GetRequestQueue();
    requests.Post(std::make_unique<CMessageLong>(2, 300));  // discarded between pages
    requests.Post(std::make_unique<CMessageStep>('A', "", 0));
    requests.Post(c.request());
    CMessageQueue data;
    // Leaves out the commands of connecting, so that received[0] below is the first one EndPage
    // sends.
    ClearReceived();
    EXPECT_EQ(scanner.EndPage(data), c.expected) << c.name;
    EXPECT_EQ(requests.GetCount(), 0u) << c.name;
    // The 300 posted above did not reach the settings.
    EXPECT_EQ(scanner.xResolution, 600) << c.name;
    const auto posted = Drain(data);
    ASSERT_EQ(posted.size(), 1u) << c.name;
    EXPECT_EQ(posted[0]->GetType(), kMsgPageEnd) << c.name;
    const auto received = Received();
    ASSERT_FALSE(received.empty()) << c.name;
    EXPECT_EQ(received[0].cdb, (std::vector<uint8_t>{0x28, 0, 0x80, 0, 0, 0, 0, 0, 0x10, 0})) << "size information";
  }
}

TEST_F(PageSteps, AnErrorRequestIsThrownByThePageSteps) {
  CScanner& scanner = Connected();
  scanner.GetRequestQueue().Post(std::make_unique<CCmdError>("stopped by the dialog"));
  CMessageQueue data;
  try {
    scanner.StartPage(data);
    // Reached only if StartPage returns instead of throwing the queued error.
    ADD_FAILURE() << "no error";
  } catch (const CCmdError& e) {
    EXPECT_EQ(e.MessageText(), "stopped by the dialog");
  }
}

TEST_F(PageSteps, ProcedureStepsAskFeedOrGiveTheirCode) {
  CScanner& scanner = Connected();
  std::string asked;
  platform::ui::SetMessageBoxScript([&](const platform::ui::MessageBoxCall& call) -> std::optional<int> {
    asked = call.text;
    return platform::ui::IDCANCEL;
  });
  EXPECT_EQ(scanner.RunStep(CMessageStep(';', "Put the white sheet in.", platform::ui::MB_OKCANCEL)),
            platform::ui::IDCANCEL);
  EXPECT_EQ(asked, "Put the white sheet in.");
  // The '<' step feeds a sheet, so one has to be in place first. Its result of 0 would also fit
  // the 'A' - 60 rule below ('<' is 60), hence the check of the object position.
  m_Simulator->GetDevice().LoadSheet(m470sim::scan::Sheet{});
  EXPECT_EQ(scanner.RunStep(CMessageStep('<', "", 0)), 0);
  EXPECT_EQ(m_Simulator->GetDevice().LastObjectPosition(), 1) << "a load";
  EXPECT_EQ(scanner.RunStep(CMessageStep('A', "", 0)), 'A' - 60);
}

TEST_F(PageSteps, ThePageEndMessageIsWaitedForPastTheBlocks) {
  CScanner scanner;
  CMessageQueue& images = scanner.GetImageQueue();
  images.Post(std::make_unique<CMessageImage>(2, 2, 1, 8, 1, 1));
  images.Post(std::make_unique<CMessagePageEnd>());
  images.Post(std::make_unique<CMessageEnd>());
  // The wait consumes the image and the page end itself, leaving just the end message in the
  // queue.
  EXPECT_TRUE(images.WaitFor(kMsgPageEnd));
  ASSERT_EQ(images.GetCount(), 1u);
  EXPECT_EQ(images.Get(false)->GetType(), kMsgEnd);
}

TEST_F(PageSteps, SavingTheSettingsEmptiesTheReportQueue) {
  CScanner& scanner = Connected();
  scanner.ReportStatus("Motor Check Start.");
  ASSERT_EQ(scanner.GetReportQueue().GetCount(), 1u);
  // Reports still wanted have to be read before saving.
  static_cast<CScannerBrisko&>(scanner).SaveSettings();
  EXPECT_EQ(scanner.GetReportQueue().GetCount(), 0u);
}

TEST_F(PageSteps, TheImprinterCartridgeMovesWithTheImprinterOn) {
  CScanner& scanner = Connected();
  m_Simulator->GetDevice().LoadSheet(m470sim::scan::Sheet{});
  ClearReceived();
  scanner.MoveImprinterCartridge();
  const auto received = Received();
  // The order matters: the imprinter command with its data goes out first, then the sheet is
  // loaded by 0x31 with position 1.
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].cdb[0], 0xD6);
  EXPECT_EQ(received[0].dataOut.at(4), 0x30);
  EXPECT_EQ(received[0].dataOut.at(6), 1);
  EXPECT_EQ(received[1].cdb, (std::vector<uint8_t>{0x31, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(ImprintText, CountsThePrintedCharacters) {
  struct Case {
    const char* text;
    size_t expected;
  };
  // A backslash pair counts as one for l, r, u and d and as nothing otherwise; a '[' and a lone
  // backslash at the end count nothing. "AB\d[C" is therefore A, B, \d and C, 4 in all.
  const Case cases[] = {{"AB\\d[C", 4}, {"", 0}, {"[[[", 0}, {"\\l\\r\\u\\d", 4},
                        {"\\x\\\\", 0}, {"A\\", 1}, {"No. 123", 7}};
  for (const Case& c : cases) EXPECT_EQ(brisko::CountImprintCharacters(c.text), c.expected) << c.text;
}

}  // namespace
