// Whole batches as isis-scan runs them: its options, the installed driver through DivOrod, and its
// loop and writers, against a virtual scanner that answers as a stack of scripted sheets (the
// driver's own pages, byte for byte). Each file, read back by libtiff, libpng or libjpeg, has the
// geometry the driver announced and the side's bytes; faults and hostile output names end the
// batch with the pages before them whole on disk.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/isisscan/ScanLoop.h"
#include "host/isisscan/ScanOptions.h"
#include "host/isisscan/Settings.h"
#include "platform/folders/Folders.h"
#include "platform/profile/Profile.h"
#include "tests/e2e/ScriptedVsSession.h"
#include "tests/isisscan/CommandLine.h"
#include "tests/isisscan/ImageReaders.h"

namespace {

namespace fs = std::filesystem;
using isisscan::BatchSummary;
using isisscan::ScanOptions;

enum : uint16_t {
  kImageWidth = 256,
  kImageLength = 257,
  kBitsPerSample = 258,
  kPhotometric = 262,
  kSamplesPerPixel = 277,
};

using scantest::Names;

class ScanThroughDriver : public e2e::ScriptedVsSession {
 protected:
  void SetUp() override {
    e2e::ScriptedVsSession::SetUp();
    m_Out = m_Root.Root() / "out";
    fs::create_directory(m_Out);
  }

  // isis-scan's options from its command line, with the settings sent to the driver.
  ScanOptions Options(std::vector<std::string> args) {
    const auto options = scantest::ParseCommandLine(std::move(args));
    EXPECT_TRUE(options.has_value());
    if (!options) return {};
    EXPECT_TRUE(isisscan::ApplySettings(m_Host, options->settings, false));
    return *options;
  }

  // A stack of sheets whose sides are whole pages as the driver announces them.
  void Stack(int32_t sheets) {
    const int32_t lineBytes = (GetLong(kImageWidth) * GetLong(kBitsPerSample) * GetLong(kSamplesPerPixel) + 7) / 8;
    Script<void(int32_t, int32_t, int32_t)>("ScriptSheets")(sheets, lineBytes * GetLong(kImageLength), 0);
  }
  int32_t SheetsFed() { return Script<int32_t()>("ScriptSheetsFed")(); }

  // Side `side` of sheet `sheet` as 8-bit samples, 0 black: the device's levels (0 dark; the
  // driver turns them for its min-is-white gray), its bits 1 for black.
  std::vector<uint8_t> ExpectedPixels(int32_t sheet, int32_t side) {
    auto byte = Script<uint8_t(int32_t, int32_t, int32_t)>("ScriptSheetByte");
    const uint32_t width = static_cast<uint32_t>(GetLong(kImageWidth));
    const uint32_t length = static_cast<uint32_t>(GetLong(kImageLength));
    const uint32_t samples = static_cast<uint32_t>(GetLong(kSamplesPerPixel));
    const bool bits1 = GetLong(kBitsPerSample) == 1;
    const bool turn = bits1 && GetLong(kPhotometric) == 0;
    const uint32_t lineBytes = bits1 ? (width + 7) / 8 : width * samples;
    std::vector<uint8_t> out(uint64_t{width} * length * samples);
    for (uint32_t y = 0; y < length; ++y) {
      for (uint32_t i = 0; i < width * samples; ++i) {
        const int32_t offset = static_cast<int32_t>(y * lineBytes + (bits1 ? i / 8 : i));
        const uint8_t raw = byte(sheet, side, offset);
        uint8_t v = bits1 ? ((raw >> (7 - i % 8)) & 1 ? 255 : 0) : raw;
        out[uint64_t{y} * width * samples + i] = turn ? static_cast<uint8_t>(255 - v) : v;
      }
    }
    return out;
  }

  fs::path m_Out;
};

TEST_F(ScanThroughDriver, EverySideBecomesAFileWithTheAnnouncedGeometry) {
  struct Case {
    const char* mode;
    int dpi;
    bool duplex;
    const char* extension;
  };
  const Case cases[] = {
      {"gray", 150, false, "tif"}, {"colour", 300, true, "png"}, {"gray", 600, false, "jpg"},
      {"bw", 200, true, "tif"},    {"colour", 400, false, "jpg"}, {"bw", 300, false, "png"},
      {"colour", 150, true, "tif"},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.dpi) + (c.duplex ? " duplex " : " simplex ") +
                 c.extension);
    const fs::path folder = m_Out / std::to_string(++run);
    fs::create_directory(folder);
    const ScanOptions options = Options({"--mode", c.mode, "--resolution", std::to_string(c.dpi),
                                         c.duplex ? "--duplex" : "--simplex", "--page-size", "A6", "-o",
                                         (folder / (std::string("page-%03d.") + c.extension)).string()});
    const uint32_t width = static_cast<uint32_t>(GetLong(kImageWidth));
    const uint32_t length = static_cast<uint32_t>(GetLong(kImageLength));
    const uint32_t samples = static_cast<uint32_t>(GetLong(kSamplesPerPixel));
    // A6 at the resolution asked, within the driver's rounding.
    EXPECT_NEAR(width, 105.0 / 25.4 * c.dpi, 8);
    EXPECT_NEAR(length, 148.0 / 25.4 * c.dpi, 8);
    const int32_t sheets = 2;
    Stack(sheets);
    const BatchSummary summary = isisscan::ScanBatch(m_Host, options);
    const uint32_t sides = c.duplex ? 2 : 1;
    EXPECT_EQ(summary.exit, isisscan::kExitOk);
    ASSERT_EQ(summary.sides, sheets * sides);
    for (uint32_t n = 1; n <= summary.sides; ++n) {
      SCOPED_TRACE(n);
      const fs::path file = folder / isisscan::FileNameFor(fs::path(options.pattern).filename().string(), n);
      const scantest::ReadBack back = scantest::ReadImage(file);
      ASSERT_TRUE(back.ok) << file << ": " << back.problem;
      EXPECT_EQ(back.width, width);
      EXPECT_EQ(back.length, length);
      EXPECT_EQ(back.samplesPerPixel, samples);
      EXPECT_NEAR(back.xResolution, c.dpi, 0.01);
      EXPECT_NEAR(back.yResolution, c.dpi, 0.01);
      if (std::string(c.extension) != "jpg") {
        const int32_t sheet = static_cast<int32_t>((n - 1) / sides), side = static_cast<int32_t>((n - 1) % sides);
        EXPECT_TRUE(back.pixels == ExpectedPixels(sheet, side)) << "the side's bytes differ";
      }
    }
    EXPECT_EQ(Names(folder).size(), summary.sides);
  }
}

TEST_F(ScanThroughDriver, AnEmptyFeederSaysSoAndWritesNothing) {
  const ScanOptions options = Options({"--mode", "gray", "-o", (m_Out / "page-%d.tif").string()});
  Stack(0);
  const BatchSummary summary = isisscan::ScanBatch(m_Host, options);
  EXPECT_EQ(summary.exit, isisscan::kExitEmptyFeeder);
  EXPECT_EQ(summary.sides, 0u);
  EXPECT_TRUE(Names(m_Out).empty());
}

TEST_F(ScanThroughDriver, HostileOutputNamesAreRefusedBeforeTheirSheetIsFed) {
  const fs::path precious = m_Root.Root() / "precious";
  std::ofstream(precious) << "keep me";
  struct Case {
    const char* what;
    void (*make)(const fs::path& target, const fs::path& precious);
    uint32_t at;  // the side whose name is taken
  };
  const Case cases[] = {
      {"a link to a file", [](const fs::path& t, const fs::path& p) { fs::create_symlink(p, t); }, 1},
      {"a folder", [](const fs::path& t, const fs::path&) { fs::create_directory(t); }, 2},
      {"a FIFO", [](const fs::path& t, const fs::path&) { ASSERT_EQ(mkfifo(t.c_str(), 0600), 0); }, 1},
      {"a file of an earlier scan", [](const fs::path& t, const fs::path&) { std::ofstream(t) << "old"; }, 2},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path folder = m_Out / std::to_string(++run);
    fs::create_directory(folder);
    const ScanOptions options = Options({"--mode", "gray", "--resolution", "150", "--page-size", "A6", "-o",
                                         (folder / "page-%03d.tif").string()});
    const fs::path taken = folder / isisscan::FileNameFor("page-%03d.tif", c.at);
    c.make(taken, precious);
    Stack(3);
    const int32_t fedBefore = SheetsFed();
    const BatchSummary summary = isisscan::ScanBatch(m_Host, options);
    EXPECT_EQ(summary.exit, isisscan::kExitOutput);
    EXPECT_EQ(summary.sides, c.at - 1);
    // No sheet went in for the side that could not be written.
    EXPECT_EQ(SheetsFed() - fedBefore, int32_t(c.at - 1));
    std::vector<std::string> expected;
    for (uint32_t n = 1; n <= 2; ++n) {
      if (n < c.at || n == c.at) expected.push_back(isisscan::FileNameFor("page-%03d.tif", n));
    }
    EXPECT_EQ(Names(folder), expected);
    // Sheets left behind are taken out before the next case.
    Script<void(int32_t, int32_t, int32_t)>("ScriptSheets")(0, 0, 0);
  }
  std::ifstream in(precious);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "keep me");
}

}  // namespace
