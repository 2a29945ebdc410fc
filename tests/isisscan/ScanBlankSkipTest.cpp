// Blank-page skip through isis-scan, the installed driver and virtual scanner and the simulated
// M-470: a blank side never reaches a file, every side with text does, in the order fed, in every
// mode and at every resolution; the sheet lies on the device's dark backing as always. The skip
// judges each side of a two-sided sheet on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "host/isis/IsisAbi.h"
#include "host/isisscan/ScanLoop.h"
#include "host/isisscan/ScanOptions.h"
#include "host/isisscan/Settings.h"
#include "tests/isisscan/CommandLine.h"
#include "tests/isisscan/ImageReaders.h"
#include "tests/isisscan/InProcessScanner.h"

namespace {

namespace fs = std::filesystem;

class ScanBlankSkip : public scantest::InProcessScanner {
 protected:
  isisscan::BatchSummary Scan(std::vector<std::string> args) {
    const auto options = scantest::ParseCommandLine(std::move(args));
    EXPECT_TRUE(options.has_value());
    if (!options) return {};
    EXPECT_TRUE(isisscan::ApplySettings(m_Host, options->settings, false));
    return isisscan::ScanBatch(m_Host, *options);
  }
  std::vector<scantest::ReadBack> Files() {
    std::vector<scantest::ReadBack> files;
    for (const std::string& name : scantest::Names(m_Out)) {
      files.push_back(scantest::ReadImage(m_Out / name));
      EXPECT_TRUE(files.back().ok) << name << ": " << files.back().problem;
    }
    return files;
  }
};

// The share of a side's pixels darker than half, over a band of the page in millimetres.
double Dark(const scantest::ReadBack& back, double topMm, double bottomMm) {
  const double px = back.yResolution / 25.4;
  size_t dark = 0, all = 0;
  for (auto y = static_cast<uint32_t>(topMm * px); y < bottomMm * px && y < back.length; ++y) {
    for (uint32_t x = static_cast<uint32_t>(20 * px); x < back.width - 20 * px; ++x, ++all) {
      const uint32_t v = back.samplesPerPixel == 1 ? back.At(x, y) : back.At(x, y, 1);
      dark += back.bitsPerSample == 1 ? v == 0 : v < 128;
    }
  }
  return all ? double(dark) / double(all) : 0.0;
}

struct ModeRow {
  const char* mode;
  const char* dpi;
};

class ScanBlankSkipModes : public ScanBlankSkip, public ::testing::WithParamInterface<ModeRow> {};

TEST_P(ScanBlankSkipModes, OnlyTheTextSheetsReachFilesInTheirOrder) {
  // The second text sheet is A5: it ends where the first still has text.
  for (const char* sheet : {"text", "blank", "speckled", "text,paper=a5", "show-through"}) Load(sheet);
  const isisscan::BatchSummary summary =
      Scan({"--mode", GetParam().mode, "--resolution", GetParam().dpi, "--simplex", "--set", "5440=1",
            "--page-size", "Letter", "-o", (m_Out / "page-%03d.png").string()});
  EXPECT_EQ(summary.exit, isisscan::kExitOk);
  const std::vector<scantest::ReadBack> files = Files();
  ASSERT_EQ(files.size(), 2u);
  for (const auto& file : files) EXPECT_GT(Dark(file, 40, 180), 0.01) << "a side without text";
  EXPECT_GT(Dark(files[0], 240, 260), 0.01) << "the first file is not the A4 sheet";
  EXPECT_LT(Dark(files[1], 240, 260), 0.01) << "the second file is not the A5 sheet";
  EXPECT_EQ(Device().SheetsInTray(), 0u);
}

INSTANTIATE_TEST_SUITE_P(, ScanBlankSkipModes,
                         ::testing::Values(ModeRow{"gray", "200"}, ModeRow{"gray", "300"}, ModeRow{"bw", "300"},
                                           ModeRow{"colour", "150"}, ModeRow{"gray", "600"}, ModeRow{"bw", "400"}),
                         [](const auto& info) { return std::string(info.param.mode) + info.param.dpi; });

// A sheet with one short line on it is not blank in any mode, while the blank sheets after it go:
// the thin strokes of the line are ink, whatever their mean with the paper around them; in colour
// the line's three samples lie a little apart, and its ink is still counted.
class ScanNearBlank : public ScanBlankSkip, public ::testing::WithParamInterface<ModeRow> {};

TEST_P(ScanNearBlank, ASheetWithOneShortLineIsKept) {
  for (const char* sheet : {"near-blank", "speckled", "show-through"}) Load(sheet);
  const isisscan::BatchSummary summary = Scan({"--mode", GetParam().mode, "--resolution", GetParam().dpi, "--simplex",
                                               "--set", "5440=1", "-o", (m_Out / "page-%03d.png").string()});
  EXPECT_EQ(summary.exit, isisscan::kExitOk);
  EXPECT_EQ(Files().size(), 1u);
  EXPECT_EQ(Device().SheetsInTray(), 0u);
}

INSTANTIATE_TEST_SUITE_P(, ScanNearBlank,
                         ::testing::Values(ModeRow{"colour", "200"}, ModeRow{"colour", "150"}, ModeRow{"gray", "200"},
                                           ModeRow{"bw", "200"}),
                         [](const auto& info) { return std::string(info.param.mode) + info.param.dpi; });

TEST_F(ScanBlankSkip, SkewedSheetsAreJudgedByWhatLiesOnThem) {
  for (const char* sheet : {"blank,skew=4", "text,skew=-3", "speckled,skew=-4", "show-through,skew=2"}) Load(sheet);
  const isisscan::BatchSummary summary =
      Scan({"--mode", "gray", "--simplex", "--set", "5440=1", "-o", (m_Out / "page-%03d.png").string()});
  EXPECT_EQ(summary.exit, isisscan::kExitOk);
  const std::vector<scantest::ReadBack> files = Files();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_GT(Dark(files[0], 40, 180), 0.01);
}

TEST_F(ScanBlankSkip, SliceZeroSkipsNothing) {
  for (const char* sheet : {"text", "blank", "speckled", "show-through"}) Load(sheet);
  const isisscan::BatchSummary summary = Scan({"--mode", "gray", "--simplex", "--set", "5440=1", "--set",
                                               "1917=0", "-o", (m_Out / "page-%03d.png").string()});
  EXPECT_EQ(summary.exit, isisscan::kExitOk);
  EXPECT_EQ(Files().size(), 4u);
}

TEST_F(ScanBlankSkip, ATrayOfBlankSheetsEndsAsAnEmptyFeeder) {
  Load("blank,sheets=3");
  Load("speckled");
  const isisscan::BatchSummary summary =
      Scan({"--mode", "gray", "--simplex", "--set", "5440=1", "-o", (m_Out / "page-%03d.png").string()});
  EXPECT_EQ(summary.exit, isisscan::kExitEmptyFeeder);
  EXPECT_TRUE(Files().empty());
  EXPECT_EQ(Device().SheetsInTray(), 0u);
}

TEST_F(ScanBlankSkip, ABlankSheetIsDroppedWithHoleRemovalOn) {
  for (const char* sheet : {"blank", "punch-holes", "blank"}) Load(sheet);
  const isisscan::BatchSummary summary = Scan({"--mode", "gray", "--resolution", "150", "--simplex", "--set",
                                               "5440=1", "--set", "1891=1", "-o", (m_Out / "page-%03d.png").string()});
  EXPECT_EQ(summary.exit, isisscan::kExitOk);
  const std::vector<scantest::ReadBack> files = Files();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_GT(Dark(files[0], 40, 180), 0.01);
  EXPECT_EQ(Device().SheetsInTray(), 0u);
}

// ---- Both sides of a sheet ----

// Each side is judged on its own: a blank side goes, a side with text comes in the next page,
// whichever side of its sheet it is. A4 and A5 sheets tell the sides apart.
TEST_F(ScanBlankSkip, TheTwoSidedSkipGivesEverySideWithTextInTheOrderFed) {
  for (const char* sheet : {"text", "blank", "text,paper=a5", "blank,back=text", "text,back=text,paper=a5",
                            "speckled,back=blank", "show-through,back=text,paper=a5"}) {
    Load(sheet);
  }
  const isisscan::BatchSummary summary =
      Scan({"--mode", "gray", "--resolution", "150", "--duplex", "--set", "5440=1", "--page-size", "Letter", "-o",
            (m_Out / "page-%03d.png").string()});
  EXPECT_EQ(summary.exit, isisscan::kExitOk);
  const std::vector<scantest::ReadBack> files = Files();
  // A4 front; A5 front; A4 back; A5 front and back; the back of the sheet whose front shows only
  // the faint print through it.
  const std::vector<bool> a4 = {true, false, true, false, false, false};
  ASSERT_EQ(files.size(), a4.size());
  for (size_t k = 0; k < files.size(); ++k) {
    SCOPED_TRACE("file " + std::to_string(k + 1));
    EXPECT_GT(Dark(files[k], 40, 180), 0.01) << "a side without text";
    if (a4[k]) {
      EXPECT_GT(Dark(files[k], 240, 260), 0.01) << "not an A4 side";
    } else {
      EXPECT_LT(Dark(files[k], 240, 260), 0.01) << "not an A5 side";
    }
  }
  EXPECT_EQ(Device().SheetsInTray(), 0u);
}

// Two-sided, straightened and cut: a blank side goes wherever it comes, also on a sheet read ahead
// while the page before went out, when a dropped side has moved the sides by one page; a cover as
// dark as the backing is kept and its blank back goes.
struct StraightenedRow {
  const char* what;
  std::vector<const char*> sheets;
  size_t files;
};

class ScanBlankSkipStraightened : public ScanBlankSkip, public ::testing::WithParamInterface<StraightenedRow> {};

TEST_P(ScanBlankSkipStraightened, EveryBlankSideGoes) {
  for (const char* sheet : GetParam().sheets) Load(sheet);
  const isisscan::BatchSummary summary =
      Scan({"--mode", "gray", "--resolution", "150", "--duplex", "--set", "5440=1", "--set", "4176=1", "--set",
            "1403=1", "--page-size", "Legal", "-o", (m_Out / "page-%03d.png").string()});
  EXPECT_EQ(summary.exit, isisscan::kExitOk);
  const std::vector<scantest::ReadBack> files = Files();
  EXPECT_EQ(files.size(), GetParam().files);
  for (size_t k = 0; k < files.size(); ++k) EXPECT_GT(Dark(files[k], 40, 180), 0.005) << "file " << k + 1 << " is blank";
  EXPECT_EQ(Device().SheetsInTray(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    , ScanBlankSkipStraightened,
    ::testing::Values(
        // The first sheet's blank back moves the second sheet's sides by one page: the third sheet
        // is read while the second's back goes out.
        StraightenedRow{"BlankFrontReadAhead", {"text,paper=a5", "text,back=text,paper=a5", "blank,back=text,paper=a5"}, 4},
        StraightenedRow{"DarkCover", {"cover,marks,paper=a5", "text,back=text,paper=a5", "blank,back=text,paper=a5"}, 4}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(ScanBlankSkip, ATwoSidedTrayOfBlankSheetsEndsAsAnEmptyFeeder) {
  Load("blank,sheets=2");
  Load("speckled,back=speckled");
  const isisscan::BatchSummary summary =
      Scan({"--mode", "gray", "--duplex", "--set", "5440=1", "-o", (m_Out / "page-%03d.png").string()});
  EXPECT_EQ(summary.exit, isisscan::kExitEmptyFeeder);
  EXPECT_TRUE(Files().empty());
  EXPECT_EQ(Device().SheetsInTray(), 0u);
}

TEST_F(ScanBlankSkip, ATwoSidedBlankSheetIsDroppedWithHoleRemovalOn) {
  for (const char* sheet : {"blank", "text", "blank,sheets=2"}) Load(sheet);
  const isisscan::BatchSummary summary =
      Scan({"--mode", "gray", "--resolution", "150", "--duplex", "--set", "5440=1", "--set", "1891=1", "-o",
            (m_Out / "page-%03d.png").string()});
  EXPECT_EQ(summary.exit, isisscan::kExitOk);
  const std::vector<scantest::ReadBack> files = Files();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_GT(Dark(files[0], 40, 180), 0.01);
  EXPECT_EQ(Device().SheetsInTray(), 0u);
}

// The skip is taken on the two-sided scan, --duplex before or after it.
TEST_F(ScanBlankSkip, TheSkipOnATwoSidedScanIsTakenInEitherOrder) {
  for (const auto& order : {std::vector<std::string>{"--duplex", "--set", "5440=1"},
                            std::vector<std::string>{"--set", "5440=1", "--duplex"}}) {
    std::vector<std::string> args = {"--mode", "gray"};
    args.insert(args.end(), order.begin(), order.end());
    args.insert(args.end(), {"-o", (m_Out / "page-%03d.png").string()});
    const auto options = scantest::ParseCommandLine(args);
    ASSERT_TRUE(options.has_value());
    EXPECT_TRUE(isisscan::ApplySettings(m_Host, options->settings, false)) << order[0];
  }
}

// A sheet that jams while its sides are read: the sides before it came whole, once each, and
// nothing of it.
struct JamRow {
  const char* where;
  uint64_t afterBytes;
};

class ScanBlankSkipJam : public ScanBlankSkip, public ::testing::WithParamInterface<JamRow> {};

TEST_P(ScanBlankSkipJam, ASheetThatJamsGivesNoSideAndNoEarlierSideTwice) {
  Load("text,back=blank");
  Load("blank,back=text");
  Load("text,back=text,sheets=2");
  Device().SetScanScript({.jamPage = 3, .jamAfterBytes = GetParam().afterBytes});
  const auto options = scantest::ParseCommandLine(
      {"--mode", "gray", "--resolution", "150", "--duplex", "--set", "5440=1", "-o", (m_Out / "p-%03d.png").string()});
  ASSERT_TRUE(options.has_value());
  ASSERT_TRUE(isisscan::ApplySettings(m_Host, options->settings, false));
  const auto [whole, failure] = ReadPagesUntilFailure();
  EXPECT_NE(failure, 0);
  EXPECT_NE(failure, ZIZ_ERR_NOPAGE) << "the jam is reported, not an empty feeder";
  EXPECT_EQ(whole, 2) << "the first sheet's front and the second's back, once each";
}

INSTANTIATE_TEST_SUITE_P(, ScanBlankSkipJam,
                         ::testing::Values(JamRow{"Early", 20000}, JamRow{"Late", 900000}),
                         [](const auto& info) { return std::string(info.param.where); });

// The M-470 sends its sides uncompressed: JPEG is refused when it is set, whatever the order, and
// the skip goes on as set, the sides as they are.
TEST_F(ScanBlankSkip, JpegTransferIsRefusedWhenItIsSet) {
  for (const char* order : {"skip first", "jpeg first"}) {
    SCOPED_TRACE(order);
    const std::vector<std::string> skip = {"--set", "5440=1"};
    const std::vector<std::string> jpeg = {"--set", "259=6"};
    std::vector<std::string> args = {"--mode", "colour", "--simplex"};
    const bool skipFirst = std::string(order) == "skip first";
    for (const auto* part : {skipFirst ? &skip : &jpeg, skipFirst ? &jpeg : &skip}) {
      args.insert(args.end(), part->begin(), part->end());
    }
    args.insert(args.end(), {"-o", (m_Out / "page-%03d.png").string()});
    const auto options = scantest::ParseCommandLine(args);
    ASSERT_TRUE(options.has_value());
    EXPECT_FALSE(isisscan::ApplySettings(m_Host, options->settings, false));
  }
  Load("text");
  Load("blank");
  const isisscan::BatchSummary summary =
      isisscan::ScanBatch(m_Host, *scantest::ParseCommandLine({"-o", (m_Out / "page-%03d.png").string()}));
  EXPECT_EQ(summary.exit, isisscan::kExitOk);
  const std::vector<scantest::ReadBack> files = Files();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_GT(Dark(files[0], 40, 180), 0.01);
}

TEST_F(ScanBlankSkip, TheNextBatchFeedsItsSheetsAfterOneThatEndedOnBlankSheets) {
  Load("text");
  Load("blank");
  EXPECT_EQ(Scan({"--mode", "gray", "--simplex", "--set", "5440=1", "-o", (m_Out / "first-%03d.png").string()}).exit,
            isisscan::kExitOk);
  Load("blank");
  Load("text");
  EXPECT_EQ(Scan({"--mode", "gray", "--simplex", "--set", "5440=1", "-o", (m_Out / "second-%03d.png").string()}).exit,
            isisscan::kExitOk);
  EXPECT_EQ(scantest::Names(m_Out), (std::vector<std::string>{"first-001.png", "second-001.png"}));
}

// Sheets as users feed them, with the options they set beside the skip: the blank ones go, every
// printed one comes, each at its own size. A sheet cut to its size by the device, a small sheet
// whose page ends early, a cover as dark as the backing, a blank sheet punched for a binder and the
// sheet after a dropped one, which is measured anew.
TEST_F(ScanBlankSkip, SheetsUsersFeedAreJudgedAsTheyAreDelivered) {
  struct Size {
    double width, length;  // pixels at 150 dpi
  };
  struct Case {
    const char* what;
    std::vector<const char*> sheets;
    std::vector<std::string> options;
    std::vector<Size> files;
  };
  constexpr Size kA5{874, 1240}, kWindow{1275, 1650};
  const Case cases[] = {
      {"cut to its size", {"text,paper=a5", "blank", "speckled", "text,paper=a5"}, {"--set", "1403=1"}, {kA5, kA5}},
      {"straightened after a blank one",
       {"text,paper=a5,skew=3", "blank", "text,paper=a5,skew=-6"},
       {"--set", "1403=1", "--set", "4176=1"},
       {kA5, kA5}},
      {"small papers", {"blank,paper=a5", "blank,paper=card", "text,paper=card", "blank,paper=receipt,skew=5"}, {}, {kWindow}},
      {"a dark cover", {"cover,paper=a5", "blank"}, {}, {kWindow}},
      {"punched, holes removed", {"blank,holes=3:left:8,paper=a5", "text,paper=a5"}, {"--set", "1891=1"}, {kWindow}},
      {"punched, holes kept", {"blank,holes=3:left:8,paper=a5", "text,paper=a5"}, {}, {kWindow, kWindow}},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Device().ClearTray();
    for (const char* sheet : c.sheets) Load(sheet);
    const fs::path folder = m_Out / std::to_string(++run);
    fs::create_directory(folder);
    // The options of the case over those of the one before.
    std::vector<std::string> args = {"--mode", "gray",   "--resolution", "150",    "--simplex", "--set",
                                     "5440=1", "--set",  "1403=0",       "--set",  "4176=0",    "--set", "1891=0"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"-o", (folder / "page-%03d.png").string()});
    EXPECT_EQ(Scan(args).exit, isisscan::kExitOk);
    const std::vector<std::string> names = scantest::Names(folder);
    ASSERT_EQ(names.size(), c.files.size());
    for (size_t i = 0; i < names.size(); ++i) {
      const scantest::ReadBack file = scantest::ReadImage(folder / names[i]);
      ASSERT_TRUE(file.ok) << file.problem;
      EXPECT_NEAR(file.width, c.files[i].width, 4) << names[i];
      EXPECT_NEAR(file.length, c.files[i].length, 4) << names[i];
    }
  }
}

}  // namespace

// ---- The front and back windows ----

namespace {

// The sides' resolutions as their files give them (a PNG keeps dots per metre: within a dot).
std::vector<double> Resolutions(const std::vector<scantest::ReadBack>& files) {
  std::vector<double> dpi;
  for (const auto& file : files) dpi.push_back(std::round(file.xResolution / 10.0) * 10.0);
  return dpi;
}

struct SideWindowRow {
  const char* what;
  std::vector<std::string> settings;
  bool taken;                  // every setting taken
  std::vector<double> dpi;     // each side's resolution, as the application is told it
  std::vector<uint32_t> width;  // and as its lines hold it (A6 at 200 and 300 dpi)
};

class SideWindows : public ScanBlankSkip, public ::testing::WithParamInterface<SideWindowRow> {};

// A side's page tells its own window's resolution, whichever window the application chose last;
// with the two-sided skip on, a back window unlike the front one is refused when it is set (the
// skip puts a side in whichever page comes next), and the batch goes on with what was taken.
TEST_P(SideWindows, EachSideComesWithItsOwnWindowOrTheSettingIsRefused) {
  const SideWindowRow& row = GetParam();
  Load("text,back=text,paper=a6");
  std::vector<std::string> args = {"--mode", "gray", "--duplex", "--page-size", "A6"};
  args.insert(args.end(), row.settings.begin(), row.settings.end());
  args.insert(args.end(), {"-o", (m_Out / "page-%03d.png").string()});
  const auto options = scantest::ParseCommandLine(args);
  ASSERT_TRUE(options.has_value());
  EXPECT_EQ(isisscan::ApplySettings(m_Host, options->settings, false), row.taken);
  const isisscan::BatchSummary summary = isisscan::ScanBatch(m_Host, *options);
  EXPECT_EQ(summary.exit, isisscan::kExitOk);
  const std::vector<scantest::ReadBack> files = Files();
  EXPECT_EQ(Resolutions(files), row.dpi);
  std::vector<uint32_t> widths;
  for (const auto& file : files) widths.push_back(file.width);
  EXPECT_EQ(widths, row.width);
}

const SideWindowRow kSideWindowRows[] = {
    {"BackWindowChosenLast", {"--set", "Window=-1", "--resolution", "300"}, true, {200, 300}, {826, 1240}},
    {"FrontWindowChosenLast",
     {"--set", "Window=-1", "--resolution", "300", "--set", "Window=1"},
     true,
     {200, 300},
     {826, 1240}},
    {"UnlikeBackWindowAfterTheSkip",
     {"--set", "5440=1", "--set", "Window=-1", "--resolution", "300"},
     false,
     {200, 200},
     {826, 826}},
    {"SkipAfterAnUnlikeBackWindow",
     {"--set", "Window=-1", "--resolution", "300", "--set", "5440=1"},
     false,
     {200, 300},
     {826, 1240}},
    {"AlikeWindowsWithTheSkip",
     {"--set", "5440=1", "--set", "Window=-1", "--resolution", "200", "--set", "Window=1", "--resolution", "200"},
     true,
     {200, 200},
     {826, 826}},
};

INSTANTIATE_TEST_SUITE_P(, SideWindows, ::testing::ValuesIn(kSideWindowRows),
                         [](const auto& info) { return std::string(info.param.what); });

// The page counters count every sheet fed and every side read, blank or not, page by page or with
// the device scanning ahead, in batches of any count; a sheet blank on both sides goes whole and
// the sheets after it come.
struct CountedRow {
  const char* what;
  std::vector<const char*> sheets;
  bool duplex;
  bool scanAhead;
  size_t files;
  int32_t sides, feeds;  // the counters' steps over the batch
  int32_t aheadPages = 0;  // ScanAheadMaxPages: the pages of a batch scanned ahead, 0 all
};

void PrintTo(const CountedRow& row, std::ostream* out) { *out << row.what; }

class ScanBlankSkipCounters : public ScanBlankSkip, public ::testing::WithParamInterface<CountedRow> {
 protected:
  int32_t Counter(uint16_t number) {
    int32_t value = -1;
    EXPECT_GE(m_Host.Send(ZIZ_TAG_GET_LONG, IsisTagArgument(number), reinterpret_cast<intptr_t>(&value)), 0);
    return value;
  }
};

TEST_P(ScanBlankSkipCounters, EverySheetFedAndEverySideReadIsCounted) {
  constexpr uint16_t kScannedPageCount = 1829;
  constexpr uint16_t kFeedCount = 1830;
  const CountedRow& row = GetParam();
  for (const char* sheet : row.sheets) Load(sheet);
  const int32_t sidesBefore = Counter(kScannedPageCount);
  const int32_t feedsBefore = Counter(kFeedCount);
  const isisscan::BatchSummary summary =
      Scan({"--mode", "gray", "--resolution", "150", row.duplex ? "--duplex" : "--simplex", "--set", "5440=1", "--set",
            row.scanAhead ? "1293=1" : "1293=0", "--set", "1404=" + std::to_string(row.aheadPages), "-o",
            (m_Out / "page-%03d.png").string()});
  EXPECT_EQ(summary.exit, isisscan::kExitOk);
  EXPECT_EQ(Files().size(), row.files);
  EXPECT_EQ(Counter(kScannedPageCount) - sidesBefore, row.sides);
  EXPECT_EQ(Counter(kFeedCount) - feedsBefore, row.feeds);
  EXPECT_EQ(Device().SheetsInTray(), 0u);
}

const std::vector<const char*> kTwoSidedTray = {"blank,back=text", "text", "text,back=blank", "blank", "blank,back=text"};
const std::vector<const char*> kOneSidedTray = {"text", "blank", "blank", "text,paper=a5", "blank"};
// A dropped sheet takes a place in a batch of a count: the batch's last page is not the engine's.
const std::vector<const char*> kCountedTray = {"text,back=text", "blank", "text,back=text", "blank",
                                               "text,back=text", "text,back=text"};
const std::vector<const char*> kOneSidedCountedTray = {"text", "blank", "blank", "text,paper=a5", "blank", "text", "text"};

INSTANTIATE_TEST_SUITE_P(
    , ScanBlankSkipCounters,
    ::testing::Values(CountedRow{"TwoSidedPageByPage", kTwoSidedTray, true, false, 4, 10, 5},
                      CountedRow{"TwoSidedScanningAhead", kTwoSidedTray, true, true, 4, 10, 5},
                      CountedRow{"OneSidedPageByPage", kOneSidedTray, false, false, 2, 5, 5},
                      CountedRow{"OneSidedScanningAhead", kOneSidedTray, false, true, 2, 5, 5},
                      CountedRow{"TwoSidedFourPagesABatch", kCountedTray, true, true, 8, 12, 6, 4},
                      CountedRow{"TwoSidedTwoPagesABatch", kCountedTray, true, true, 8, 12, 6, 2},
                      CountedRow{"OneSidedTwoPagesABatch", kOneSidedCountedTray, false, true, 4, 7, 7, 2}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace

// ---- The user's tone ----

// Brightness and contrast move the page's tones, not what is on the sheet: a printed letter is kept
// and a blank sheet showing its back's print through is dropped at any brightness and contrast.
struct ToneRow {
  const char* mode;
  const char* brightness;
  const char* contrast;
};

// The share of a side's pixels well darker than its paper, over its text: the paper is the most
// common tone there, whatever brightness and contrast made of it.
double Ink(const scantest::ReadBack& back) {
  const double px = back.yResolution / 25.4;
  std::vector<size_t> tones(256);
  std::vector<uint32_t> seen;
  for (auto y = static_cast<uint32_t>(40 * px); y < 180 * px && y < back.length; ++y) {
    for (uint32_t x = static_cast<uint32_t>(25 * px); x < back.width - 25 * px; ++x) {
      const uint32_t v = back.samplesPerPixel == 1 ? back.At(x, y) : back.At(x, y, 1);
      ++tones[v];
      seen.push_back(v);
    }
  }
  if (seen.empty()) return 0.0;
  const auto paper = static_cast<int>(std::max_element(tones.begin(), tones.end()) - tones.begin());
  size_t ink = 0;
  for (const uint32_t tone : seen) ink += static_cast<int>(tone) < paper - 40;
  return double(ink) / double(seen.size());
}

class ScanBlankSkipTone : public ScanBlankSkip, public ::testing::WithParamInterface<ToneRow> {};

TEST_P(ScanBlankSkipTone, ExactlyTheLettersComeOut) {
  for (const char* sheet : {"letter,marks,paper=a5,skew=-9,holes=3:left:6", "blank,back=letter,through=5", "letter"}) {
    Load(sheet);
  }
  const isisscan::BatchSummary summary =
      Scan({"--mode", GetParam().mode, "--brightness", GetParam().brightness, "--contrast", GetParam().contrast,
            "--simplex", "--set", "5440=1", "-o", (m_Out / "page-%03d.png").string()});
  EXPECT_EQ(summary.exit, isisscan::kExitOk);
  const std::vector<scantest::ReadBack> files = Files();
  ASSERT_EQ(files.size(), 2u);
  for (const auto& file : files) EXPECT_GT(Ink(file), 0.005) << "a side without print";
  EXPECT_EQ(Device().SheetsInTray(), 0u);
}

INSTANTIATE_TEST_SUITE_P(, ScanBlankSkipTone,
                         ::testing::Values(ToneRow{"gray", "50", "4"}, ToneRow{"gray", "128", "4"},
                                           ToneRow{"gray", "200", "4"}, ToneRow{"gray", "230", "4"},
                                           ToneRow{"gray", "230", "1"}, ToneRow{"gray", "200", "7"},
                                           ToneRow{"gray", "50", "7"}, ToneRow{"colour", "50", "4"},
                                           ToneRow{"colour", "128", "4"}, ToneRow{"colour", "200", "4"},
                                           ToneRow{"colour", "230", "4"}, ToneRow{"colour", "200", "1"},
                                           ToneRow{"colour", "128", "7"}, ToneRow{"bw", "50", "4"},
                                           ToneRow{"bw", "200", "4"}, ToneRow{"bw", "230", "4"}),
                         [](const auto& info) {
                           return std::string(info.param.mode) + info.param.brightness + "c" + info.param.contrast;
                         });
