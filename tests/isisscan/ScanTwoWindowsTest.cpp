// Several windows of one sheet through DivOrod and the installed driver against the simulated M-470:
// the sheet is fed once, the device keeps it, and each window's image is read from it again in the
// window's own mode. With page-type detection (DetectPageType) of a colour and a black and white
// front window only the image of the window that suits the page reaches the application.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/isisscan/ScanOptions.h"
#include "host/isisscan/Settings.h"
#include "platform/folders/Folders.h"
#include "platform/registry/Registry.h"
#include "tests/isisscan/CommandLine.h"
#include "tests/isisscan/InProcessScanner.h"

namespace {

enum class ImageMode { kColour, kGray, kBw };

// A6 at 150 dpi, 620 x 874 pixels: the bytes of each kind of image as the driver delivers it (a
// 1-bit line is padded to whole words).
constexpr uint64_t kColourBytes = 620ull * 874 * 3;
constexpr uint64_t kGrayBytes = 620ull * 874;
constexpr uint64_t kBwBytes = 78ull * 874;

const char* ModeName(ImageMode mode) {
  switch (mode) {
    case ImageMode::kColour: return "colour";
    case ImageMode::kGray: return "gray";
    default: return "bw";
  }
}

// The page-type settings: on, and the amount of colour that makes a colour page at its largest
// (10 mm of colour lines). The simulated sheets' edges and the colour fringes of black text come to
// a few millimetres of colour lines at the default amount; a page of colour patches has far more.
const std::vector<std::string> kDetectPageType = {"--set", "5792=1", "--set", "1922=7"};

std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class TwoWindowScan : public scantest::InProcessScanner {
 protected:
  // The front windows and, for a two-sided scan, the back windows, each at 150 dpi.
  void Apply(const std::vector<ImageMode>& front, const std::vector<ImageMode>& back,
             const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"--page-size", "A6", back.empty() ? "--simplex" : "--duplex", "--set",
                                     "WindowCountFront=" + std::to_string(front.size())};
    if (!back.empty()) args.insert(args.end(), {"--set", "WindowCountBack=" + std::to_string(back.size())});
    auto window = [&](int32_t number, ImageMode mode) {
      args.insert(args.end(), {"--set", "Window=" + std::to_string(number), "--mode", ModeName(mode), "--resolution",
                               "150"});
    };
    for (size_t i = 0; i < front.size(); ++i) window(static_cast<int32_t>(i + 1), front[i]);
    for (size_t i = 0; i < back.size(); ++i) window(-static_cast<int32_t>(i + 1), back[i]);
    args.insert(args.end(), {"--set", "Window=1"});
    args.insert(args.end(), extra.begin(), extra.end());
    const auto options = scantest::ParseCommandLine(args);
    ASSERT_TRUE(options.has_value());
    ASSERT_TRUE(isisscan::ApplySettings(m_Host, options->settings, false));
  }
  // Every image of the batch as the application reads it through DivOrod, until an empty feeder.
  std::vector<ImageMode> ScanAll() {
    std::vector<ImageMode> images;
    std::vector<uint8_t> chunk(60 * 1024);
    for (int guard = 0; guard < 16; ++guard) {
      const int32_t started = m_Host.Send(ZIZ_DRV_SPAGE);
      if (started < 0) {
        EXPECT_EQ(IsisErrorCode(started), ZIZ_ERR_NOPAGE);
        break;
      }
      uint64_t bytes = 0;
      int32_t n = 0;
      while ((n = m_Host.Send(ZIZ_DRV_DATA, static_cast<intptr_t>(chunk.size()),
                              reinterpret_cast<intptr_t>(chunk.data()))) > 0) {
        bytes += static_cast<uint64_t>(n);
      }
      EXPECT_EQ(IsisErrorCode(n), ZIZ_ERR_ENDZONE) << "image " << images.size() + 1;
      if (IsisErrorCode(n) != ZIZ_ERR_ENDZONE) break;
      EXPECT_TRUE(bytes == kColourBytes || bytes == kGrayBytes || bytes == kBwBytes)
          << "image " << images.size() + 1 << ": " << bytes;
      images.push_back(bytes == kColourBytes ? ImageMode::kColour
                                             : bytes == kGrayBytes ? ImageMode::kGray : ImageMode::kBw);
    }
    return images;
  }
};

// ---- Every window's image of every sheet ----

struct EveryWindowCase {
  const char* what;
  const char* sheets;
  int sheetCount;
  std::vector<ImageMode> front;
  std::vector<ImageMode> back;
};

class EveryWindow : public TwoWindowScan, public ::testing::WithParamInterface<EveryWindowCase> {};

// The application reads the images while the driver is re-reading the next window of the sheet or
// the next sheet already: each image still comes in its own window's mode, in window order.
TEST_P(EveryWindow, EachSheetGivesOneImageOfEachWindowInItsOwnMode) {
  const EveryWindowCase& c = GetParam();
  Load(c.sheets);
  Apply(c.front, c.back, {});
  std::vector<ImageMode> expected;
  for (int sheet = 0; sheet < c.sheetCount; ++sheet) {
    expected.insert(expected.end(), c.front.begin(), c.front.end());
    expected.insert(expected.end(), c.back.begin(), c.back.end());
  }
  EXPECT_EQ(ScanAll(), expected);
  EXPECT_EQ(Device().SheetsInTray(), 0u);
}

const EveryWindowCase kEveryWindowCases[] = {
    {"ColourThenBw", "colour,sheets=3,paper=a6", 3, {ImageMode::kColour, ImageMode::kBw}, {}},
    {"BwThenColour", "colour,sheets=3,paper=a6", 3, {ImageMode::kBw, ImageMode::kColour}, {}},
    {"TwoSidedWithABackWindow", "colour,back=text,sheets=3,paper=a6", 3, {ImageMode::kColour, ImageMode::kBw},
     {ImageMode::kGray}},
};

INSTANTIATE_TEST_SUITE_P(TwoFrontWindows, EveryWindow, ::testing::ValuesIn(kEveryWindowCases),
                         [](const ::testing::TestParamInfo<EveryWindowCase>& info) { return std::string(info.param.what); });

// ---- Page-type detection ----

struct PageTypeCase {
  const char* what;
  const char* sheet;
  std::vector<std::string> settings;
  std::vector<ImageMode> expected;
};

class PageType : public TwoWindowScan, public ::testing::WithParamInterface<PageTypeCase> {};

TEST_P(PageType, ASheetFedOnceGivesTheImageOfTheWindowThatSuitsIt) {
  const PageTypeCase& c = GetParam();
  Load(c.sheet);
  Apply({ImageMode::kColour, ImageMode::kBw}, {}, c.settings);
  EXPECT_EQ(ScanAll(), c.expected);
  EXPECT_EQ(Device().SheetsInTray(), 0u);
}

const PageTypeCase kPageTypeCases[] = {
    {"ColourPage", "colour,paper=a6", kDetectPageType, {ImageMode::kColour}},
    {"TextPage", "text,paper=a6", kDetectPageType, {ImageMode::kBw}},
    {"BlankPage", "blank,paper=a6", kDetectPageType, {ImageMode::kBw}},
    // The TWAIN name of the setting is the same setting.
    {"TwainName", "text,paper=a6", {"--set", "1924=1", "--set", "1922=7"}, {ImageMode::kBw}},
    // Hole removal fills the punched holes of the window's image; the page type is the sheet's.
    {"PunchedColourPage", "colour,holes=2:top,paper=a6", Joined(kDetectPageType, {"--set", "1891=1"}),
     {ImageMode::kColour}},
    {"PunchedTextPage", "text,holes=2:top,paper=a6", Joined(kDetectPageType, {"--set", "1891=1"}), {ImageMode::kBw}},
    // Holes down the edge show the dark backing over many lines: the sheet stays a text page.
    {"TextPageWithThreeHolesDownItsEdge", "text,holes=3:left,paper=a6", kDetectPageType, {ImageMode::kBw}},
    {"TextPageWithThreeHolesRemoved", "text,holes=3:left,paper=a6", Joined(kDetectPageType, {"--set", "1891=1"}),
     {ImageMode::kBw}},
    {"ColourPageWithThreeHolesDownItsEdge", "colour,holes=3:left,paper=a6", kDetectPageType, {ImageMode::kColour}},
};

INSTANTIATE_TEST_SUITE_P(ColourAndBwWindows, PageType, ::testing::ValuesIn(kPageTypeCases),
                         [](const ::testing::TestParamInfo<PageTypeCase>& info) { return std::string(info.param.what); });

// One batch of differing sheets: each sheet's answer is its own, not the sheet's before.
TEST_F(TwoWindowScan, PageTypeDetectionChoosesAgainForEverySheetOfABatch) {
  for (const char* sheet : {"colour,paper=a6", "text,paper=a6", "blank,paper=a6", "colour,paper=a6", "text,paper=a6"}) {
    Load(sheet);
  }
  Apply({ImageMode::kColour, ImageMode::kBw}, {}, kDetectPageType);
  EXPECT_EQ(ScanAll(), (std::vector<ImageMode>{ImageMode::kColour, ImageMode::kBw, ImageMode::kBw, ImageMode::kColour,
                                              ImageMode::kBw}));
  EXPECT_EQ(Device().SheetsInTray(), 0u);
}

// A two-sided sheet: each side gets the window of its own side that suits it.
TEST_F(TwoWindowScan, PageTypeDetectionChoosesForEachSideOfATwoSidedSheet) {
  Load("colour,back=text,sheets=2,paper=a6");
  Apply({ImageMode::kColour, ImageMode::kBw}, {ImageMode::kColour, ImageMode::kBw}, kDetectPageType);
  EXPECT_EQ(ScanAll(), (std::vector<ImageMode>{ImageMode::kColour, ImageMode::kBw, ImageMode::kColour, ImageMode::kBw}));
  EXPECT_EQ(Device().SheetsInTray(), 0u);
}

// ---- Dropping the kept sides ----

// The commands the virtual scanner took, from its trace log (every command is traced on entry with
// its data), the rotated files first.
class KeptSidesScan : public TwoWindowScan {
 protected:
  void SetUp() override {
    TwoWindowScan::SetUp();
    // The virtual scanner opens its trace log when the driver loads it.
    m_Host.Unload();
    platform::HKEY key = nullptr;
    ASSERT_EQ(platform::RegCreateKeyExA(platform::HKEY_CURRENT_USER, "Software\\Tarvo Electronics Inc.\\OxaVScan\\OxaVS",
                                        0, nullptr, platform::REG_OPTION_NON_VOLATILE, platform::KEY_ALL_ACCESS,
                                        nullptr, &key, nullptr),
              platform::ERROR_SUCCESS);
    EXPECT_EQ(platform::registry::SetDword(key, "WriteLog", 1), platform::ERROR_SUCCESS);
    platform::RegCloseKey(key);
    scantest::OpenAndStart(m_Host);
  }
  struct Taken {
    std::array<int, 2> discards{};  // front, back
    int failures = 0;  // commands refused or failed
  };
  static Taken TakenCommands() {
    Taken taken;
    const std::filesystem::path folder = platform::folders::TempDir();
    std::vector<std::filesystem::path> files;
    for (int n = 9; n >= 0; --n) files.push_back(folder / ("OxaVS" + std::to_string(n) + ".log"));
    files.push_back(folder / "OxaVS.log");
    for (const auto& file : files) {
      std::ifstream in(file);
      for (std::string line; std::getline(in, line);) {
        if (line.find("OnCommand(driver in): Discard: Data   00") != std::string::npos) ++taken.discards[0];
        if (line.find("OnCommand(driver in): Discard: Data   01") != std::string::npos) ++taken.discards[1];
        // A refused or failed command (the end of a page and an empty feeder are senses, not failures).
        for (const char* code : {"-4996", "-4997", "-4998"}) {
          if (line.find(std::string("OnCommand(driver out): return value = ") + code) != std::string::npos) {
            ++taken.failures;
          }
        }
      }
    }
    return taken;
  }
};

// A two-sided sheet read again for several windows: each side the device keeps is dropped once,
// after its last window, and no command of the batch fails.
TEST_F(KeptSidesScan, EachKeptSideOfATwoSidedSheetIsDroppedOnce) {
  Load("colour,back=text,sheets=2,paper=a6");
  Apply({ImageMode::kColour, ImageMode::kBw}, {ImageMode::kGray}, {});
  EXPECT_EQ(ScanAll().size(), 6u);
  const Taken taken = TakenCommands();
  EXPECT_EQ(taken.discards, (std::array<int, 2>{2, 2}));
  EXPECT_EQ(taken.failures, 0);
}

// ---- Blank sheets of a kept sheet ----

struct KeptBlankCase {
  const char* what;
  std::vector<const char*> sheets;
  std::vector<ImageMode> front;
  std::vector<ImageMode> back;
  std::vector<std::string> extra;
  std::vector<ImageMode> expected;
  std::array<int, 2> discards;  // front, back: one per side of every sheet fed
};

const std::vector<std::string> kBlankSkip = {"--set", "5440=1"};


class KeptSheetBlankSkip : public KeptSidesScan, public ::testing::WithParamInterface<KeptBlankCase> {};

// The blank test reads its own image of the kept sheet: a blank sheet is dropped on the device
// (each side once) and the next one is scanned in its place; a sheet with text gives every window.
TEST_P(KeptSheetBlankSkip, EachBlankSheetIsDroppedOnceAndTheNextTakesItsPlace) {
  const KeptBlankCase& c = GetParam();
  for (const char* sheet : c.sheets) Load(sheet);
  Apply(c.front, c.back, c.extra);
  EXPECT_EQ(ScanAll(), c.expected);
  EXPECT_EQ(Device().SheetsInTray(), 0u);
  const Taken taken = TakenCommands();
  EXPECT_EQ(taken.discards, c.discards);
  EXPECT_EQ(taken.failures, 0);
}

using M = ImageMode;
const KeptBlankCase kKeptBlankCases[] = {
    {"OneSided", {"text,paper=a6", "blank,sheets=2,paper=a6", "colour,paper=a6"}, {M::kColour, M::kBw}, {},
     kBlankSkip, {M::kColour, M::kBw, M::kColour, M::kBw}, {4, 0}},
    {"OnlyBlankSheets", {"blank,sheets=3,paper=a6"}, {M::kColour, M::kBw}, {}, kBlankSkip, {}, {3, 0}},
    // A sheet with one blank side keeps both: each side's windows are its own.
    {"TwoSided", {"text,back=text,paper=a6", "blank,paper=a6", "blank,back=text,paper=a6"}, {M::kColour, M::kBw},
     {M::kGray}, kBlankSkip, {M::kColour, M::kBw, M::kGray, M::kColour, M::kBw, M::kGray}, {3, 3}},
    // With page-type detection the window that suits each sheet with something on it.
    {"PageTypeDetection", {"colour,paper=a6", "blank,paper=a6", "text,paper=a6"}, {M::kColour, M::kBw}, {},
     Joined(kBlankSkip, kDetectPageType), {M::kColour, M::kBw}, {3, 0}},
};

INSTANTIATE_TEST_SUITE_P(TwoFrontWindows, KeptSheetBlankSkip, ::testing::ValuesIn(kKeptBlankCases),
                         [](const ::testing::TestParamInfo<KeptBlankCase>& info) { return std::string(info.param.what); });

// The device's page and feed counters as the application reads them.
struct Counters {
  int32_t sides = 0;
  int32_t sheets = 0;
};

struct CounterCase {
  const char* what;
  std::vector<const char*> sheets;
  std::vector<ImageMode> front;
  std::vector<ImageMode> back;
  std::vector<std::string> extra;
  size_t images;
  Counters counted;  // sides and feeds of the sheets fed
};

class SheetCounters : public KeptSidesScan, public ::testing::WithParamInterface<CounterCase> {
 protected:
  Counters Read() {
    constexpr uint16_t kScannedPageCount = 1829;
    constexpr uint16_t kFeedCount = 1830;
    Counters c;
    EXPECT_GE(m_Host.Send(ZIZ_TAG_GET_LONG, IsisTagArgument(kScannedPageCount), reinterpret_cast<intptr_t>(&c.sides)), 0);
    EXPECT_GE(m_Host.Send(ZIZ_TAG_GET_LONG, IsisTagArgument(kFeedCount), reinterpret_cast<intptr_t>(&c.sheets)), 0);
    return c;
  }
};

// Every two-sided sheet fed counts two sides and one feed, whether its images are delivered or it
// is dropped as blank, read once or kept and read again.
TEST_P(SheetCounters, EachSheetFedCountsItsSidesAndOneFeed) {
  const CounterCase& c = GetParam();
  for (const char* sheet : c.sheets) Load(sheet);
  Apply(c.front, c.back, c.extra);
  const Counters before = Read();
  EXPECT_EQ(ScanAll().size(), c.images);
  const Counters after = Read();
  EXPECT_EQ(after.sides - before.sides, c.counted.sides);
  EXPECT_EQ(after.sheets - before.sheets, c.counted.sheets);
  EXPECT_EQ(TakenCommands().failures, 0);
}

const CounterCase kCounterCases[] = {
    {"KeptSheets", {"text,back=text,paper=a6", "blank,paper=a6", "colour,back=text,paper=a6"}, {M::kColour, M::kBw},
     {M::kGray}, kBlankSkip, 6, {6, 3}},
};

INSTANTIATE_TEST_SUITE_P(TwoSided, SheetCounters, ::testing::ValuesIn(kCounterCases),
                         [](const ::testing::TestParamInfo<CounterCase>& info) { return std::string(info.param.what); });

}  // namespace
