// The binarisation and dot-erase stages through the TIP with the installed libraries: which
// binariser the page's settings pick, the polarity that leaves the stage, the 1-bit filters'
// settings, band mode against page mode, and how well each binariser finds the ink of a letter.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "driver/imagelibs/RorUzWrappers.h"
#include "driver/imagelibs/SinglePurposeWrappers.h"
#include "driver/pipeline/FilterStageCache.h"
#include "driver/pipeline/Shading.h"
#include "platform/folders/Folders.h"
#include "tests/driver/BinarizeTestSupport.h"
#include "tests/driver/PipelineTestSupport.h"

namespace {

using binarizetest::Band;
using binarizetest::Bit;
using binarizetest::GrayImage;
using binarizetest::InBands;
using binarizetest::Rows;
using m470sim::pages::DocumentKind;
using m470sim::pages::PageGenerator;
using m470sim::pages::PageSpec;
using pipelinetest::PipelineFixture;


// The binarisers the page settings can pick.
struct Binariser {
  const char* name;
  // Bits added to SS_FRONT_SIDE to form the whole ScannerState.
  uint32_t state;
  int32_t textMode;
};
constexpr Binariser kPlain{.name = "plain threshold", .state = 0, .textMode = 0};
constexpr Binariser kLumet{.name = "lumlib32", .state = SS_TEXT_ENHANCED, .textMode = 0};
constexpr Binariser kMirvane{.name = "Mirvane_Ex", .state = SS_TEXT_ENHANCED, .textMode = 1};
constexpr Binariser kTextMode8{.name = "text mode 8", .state = SS_TEXT_ENHANCED, .textMode = 3};
constexpr Binariser kFixedMode{.name = "fixed mode", .state = SS_FIXED_MODE, .textMode = 0};
// Fixed mode is left out here; it takes part in the band comparison and in the table of settings.
constexpr Binariser kTextBinarisers[] = {kPlain, kLumet, kMirvane, kTextMode8};

PageSpec Letter(uint32_t dpi, uint64_t seed = 5) {
  PageSpec spec;
  spec.xres = spec.yres = dpi;
  spec.document.kind = DocumentKind::Letter;
  spec.seed = seed;
  return spec;
}

// Gives every test a tip that asks for one bit and one sample per pixel with photometric 0, and
// starts on the plain threshold. A test changes the tip and then calls Fresh, or calls Use, which
// does both.
class BinarizeStagesTest : public ::testing::Test, public PipelineFixture {
 protected:
  pipelinetest::TraceCapture m_Trace;
  BinarizeStagesTest() {
    tip.TrueBitsPerSample = 1;
    tip.TrueSamplesPerPixel = 1;
    tip.PhotometricInterpretation = 0;
    Use(kPlain);
  }

  // Replaces ScannerState as a whole, so flags set earlier by a test are lost. Fresh drops the
  // stage objects, so none made under the former settings is carried over.
  void Use(const Binariser& b) {
    tip.ScannerState = SS_FRONT_SIDE | b.state;
    tip.TextEnhancedMode = b.textMode;
    Fresh();
  }
  // The stage objects of a new batch.
  void Fresh() { driver.FilterStages(0) = FilterStageSlots{}; }
  void SetGomiEraseMode(int32_t mode) {
    driver.Members()->m_GomiEraseMode = mode;
    driver.Members()->m_GomiEraseModeRead = true;
  }
  // Takes the page over, so each call needs a new image. The default flags hand in a whole page at
  // once; the band tests pass their own.
  std::unique_ptr<CImageInfo> Binarize(std::unique_ptr<CImageInfo> image, uint32_t flags = kPageFlags) {
    return driver.FltBinarize(std::move(image), &tip, flags, nullptr, 0);
  }
  // The slot keeps ownership: the pointer dangles after Fresh or Use. Null means that no binariser
  // was kept.
  OxaCFilter* Made() { return driver.FilterStages(0).binariser.get(); }

  // A gray page: ink (20) in the left half of every line, paper (230) in the right.
  static std::unique_ptr<CImageInfo> HalfInk(int32_t width = 40, int32_t height = 4) {
    auto image = std::make_unique<CImageInfo>(width, height, 8, 1, 0);
    for (int32_t y = 0; y < height; ++y) {
      // Rows are addressed through LinePitch, since a line may take more bytes than it has pixels.
      // With the default width of 40, columns 0 to 19 are ink and 20 to 39 are paper.
      for (int32_t x = 0; x < width; ++x) image->GetPtr()[y * image->LinePitch() + x] = x < width / 2 ? 20 : 230;
    }
    image->SetResolution(300, 300);
    return image;
  }

  // The share of the letter's text area where the 1-bit page (white-is-zero) shows what the ink
  // mask says.
  static double Agreement(const CImageInfo& bits, const PageGenerator& page) {
    const auto& t = page.Truth();
    size_t same = 0, all = 0;
    for (int32_t y = t.textTop; y < t.textBottom; ++y) {
      for (int32_t x = t.textLeft; x < t.textRight; ++x, ++all) {
        // Both sides are "is ink" as a bool, so a match adds 1, on ink and on paper alike. The
        // mask has one entry per pixel, row by row over the full page width.
        same += Bit(bits, x, y) == (t.ink[size_t(y) * page.Width() + size_t(x)] != 0);
      }
    }
    // An empty text area gives 0, which fails the lower bounds of the tests instead of dividing by
    // zero.
    return all ? double(same) / double(all) : 0.0;
  }
};

TEST_F(BinarizeStagesTest, TheSettingsPickTheBinariser) {
  struct Case {
    const char* what;
    uint32_t state;
    int32_t textMode, brightness, brightness2, contrast2;
    const char* binariser;
    // Compared only when a CBinalise was made; the zeros in the rows of the other classes are not
    // checked.
    uint32_t mode, slice1, slice2;  // CBinalise's block
  };
  // Rows that set two bits at once fix the precedence: text enhancement wins over bit 12, and bit
  // 12 over bit 14. The fixed mode and frame detection rows ask for brightness 200 yet expect 132,
  // the level of the default brightness, so the brightness must not reach the slices there. In
  // text mode 3 the second brightness and contrast count instead: 150 and 6 give 152 and 6.
  const Case cases[] = {
      // The slice levels are the device's own for the brightness (255 - the parameter).
      {"default brightness reads 128: threshold parameter 127", 0, 0, 0, 0, 0, "CBinalise", 0, 132, 132},
      {"brightness 200", 0, 0, 200, 0, 0, "CBinalise", 0, 80, 80},
      {"fixed mode (bit 12)", SS_FIXED_MODE, 0, 200, 0, 0, "CBinalise", 1, 132, 132},
      {"frame detection (bit 14)", SS_DETECT_WAKU, 0, 200, 0, 0, "CBinalise", 0, 132, 132},
      {"bit 12 before bit 14", SS_FIXED_MODE | SS_DETECT_WAKU, 0, 0, 0, 0, "CBinalise", 1, 132, 132},
      {"text enhancement mode 0", SS_TEXT_ENHANCED, 0, 0, 0, 0, "CLumet", 0, 0, 0},
      {"text enhancement before bit 12", SS_TEXT_ENHANCED | SS_FIXED_MODE, 0, 0, 0, 0, "CLumet", 0, 0, 0},
      {"text enhancement mode 1", SS_TEXT_ENHANCED, 1, 0, 77, 0, "CMirvaneEx", 0, 0, 0},
      {"text enhancement mode 3, defaults", SS_TEXT_ENHANCED, 3, 0, 0, 0, "CBinalise", 8, 132, 4},
      {"text enhancement mode 3", SS_TEXT_ENHANCED, 3, 0, 150, 6, "CBinalise", 8, 152, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tip.ScannerState = SS_FRONT_SIDE | c.state;
    tip.TextEnhancedMode = c.textMode;
    tip.Brightness = c.brightness;
    tip.Brightness2 = c.brightness2;
    tip.Contrast2 = c.contrast2;
    Fresh();
    ASSERT_NE(Binarize(HalfInk()), nullptr);
    ASSERT_NE(Made(), nullptr);
    EXPECT_STREQ(Made()->GetClassName(), c.binariser);
    // The class name was compared above, so a wrong class has already failed; the casts merely
    // choose which parameters to look at.
    if (auto* plain = dynamic_cast<CBinalise*>(Made())) {
      EXPECT_EQ(plain->GetBlock().Halftone, c.mode);
      EXPECT_EQ(plain->GetBlock().Slice1, c.slice1);
      EXPECT_EQ(plain->GetBlock().Slice2, c.slice2);
    } else if (auto* lumet = dynamic_cast<CLumet*>(Made())) {
      // These parameters are expected to be the same for each CLumet row, whatever else the tip
      // holds.
      const QvrnParameters& p = lumet->Params();
      EXPECT_EQ(p.InputBits, 8);
      EXPECT_EQ(p.Mode, 1);
      EXPECT_FLOAT_EQ(p.Sensitivity, 0.1f);
      EXPECT_FLOAT_EQ(p.Fall, 1.5f);
      EXPECT_FLOAT_EQ(p.Window, 21.0f);
      EXPECT_EQ(p.WhiteLevel, 245);
      EXPECT_EQ(p.InkLevel, 25);
      EXPECT_EQ(p.Word12, 64);
    } else if (auto* mirvane = dynamic_cast<CMirvaneEx*>(Made())) {
      // Brightness2 arrives unchanged, 77 in the table, without being subtracted from 255.
      EXPECT_EQ(mirvane->m_Brightness, c.brightness2);
    }
  }
}

TEST_F(BinarizeStagesTest, AnUnknownTextModeFailsThePageWithATraceLineNotABox) {
  tip.ScannerState = SS_FRONT_SIDE | SS_TEXT_ENHANCED;
  // Modes 0, 1 and 3 each have a binariser; 2 is the gap between them.
  tip.TextEnhancedMode = 2;
  EXPECT_EQ(Binarize(HalfInk()), nullptr);
  bool traced = false, coded = false;
  for (const std::string& line : m_Trace.Lines()) {
    // rfind with position 0 tests for a prefix. The message and the code are searched for
    // separately, so they may stand on different lines of the trace.
    traced = traced || line.rfind("No Code Here ", 0) == 0;
    coded = coded || line.find("-4433") != std::string::npos;
  }
  EXPECT_TRUE(traced);
  EXPECT_TRUE(coded);
  EXPECT_EQ(Made(), nullptr);
}

TEST_F(BinarizeStagesTest, InkIsASetBitForPhotometricZeroAndAClearBitOtherwise) {
  for (const Binariser& b : kTextBinarisers) {
    for (int32_t photometric : {0, 1}) {
      SCOPED_TRACE(std::string(b.name) + " photometric " + std::to_string(photometric));
      Use(b);
      tip.PhotometricInterpretation = photometric;
      const auto out = Binarize(HalfInk());
      ASSERT_NE(out, nullptr);
      EXPECT_EQ(out->Bpp(), 1);
      EXPECT_EQ(out->IsWhiteIsZero(), photometric == 0);
      // Columns 19 and 20 are the two sides of the edge, so a shift by one pixel fails. For column
      // 5, photometric 0 expects true == true, a set bit, and photometric 1 expects true == false,
      // a clear one.
      for (int32_t x : {0, 5, 19, 20, 30, 39}) EXPECT_EQ(Bit(*out, x, 2), (x < 20) == (photometric == 0)) << x;
    }
  }
}

TEST_F(BinarizeStagesTest, PagesThatNeedNoBinarisationPass) {
  // Gray asked: the gray page leaves as it came.
  tip.TrueBitsPerSample = 8;
  auto gray = HalfInk();
  // The address is kept for comparison only: getting the same object back shows that the stage
  // neither copied nor replaced the page.
  CImageInfo* given = gray.get();
  EXPECT_EQ(Binarize(std::move(gray)).get(), given);
  // A 1-bit page with photometric 0 is marked white-is-zero, its bits turned when it was not.
  tip.TrueBitsPerSample = 1;
  auto bits = std::make_unique<CImageInfo>(16, 1, 1, 1, 0);
  // 0xF0 turned bit by bit is 0x0F. The page is 16 pixels wide, but only its first byte is
  // checked.
  bits->GetPtr()[0] = 0xF0;
  auto out = Binarize(std::move(bits));
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(out->IsWhiteIsZero());
  EXPECT_EQ(out->GetPtr()[0], 0x0F);
  // Colour passes.
  auto colour = std::make_unique<CImageInfo>(4, 1, 8, 3, 0);
  CImageInfo* colourGiven = colour.get();
  EXPECT_EQ(Binarize(std::move(colour)).get(), colourGiven);
}

TEST_F(BinarizeStagesTest, APageAfterOneThatStoppedHalfWayStartsItsOwnJob) {
  Use(kLumet);
  // The first band of a page whose later bands never come (the page failed further on).
  ASSERT_NE(Binarize(HalfInk(40, 4), kFirstPiece), nullptr);
  // The next page, of another width, whole: as a fresh binariser makes it.
  const auto next = Binarize(HalfInk(64, 4));
  ASSERT_NE(next, nullptr);
  // The reference page needs an object that has never seen the broken-off job.
  Fresh();
  const auto fresh = Binarize(HalfInk(64, 4));
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(Rows(*next), Rows(*fresh));
}

TEST_F(BinarizeStagesTest, ThePagePassDumpsEachStagesBlackAndWhitePage) {
  // The value of each setting returns in the file name: FltDebug 4 is expected to write
  // FltDebug004.bmp.
  Set("BinDebug", 1);
  Set("FltDebug", 4);
  Set("IsolateDebug", 1);
  // Dot erase together with GomiEraseMode 2 brings in the isolate erase; without it there would be
  // no IsolateDebug page to dump.
  tip.ScannerState = SS_FRONT_SIDE | SS_GAMMA_ONLY | SS_EDGE_OFF | SS_DOT_ERASE;
  tip.BitsPerSample = 8;
  tip.TrueBitsPerSample = 1;
  // The tip's size has to match the 40 by 4 page that HalfInk makes by default.
  tip.ImageWidth = 40;
  tip.ImageLength = 4;
  SetGomiEraseMode(2);
  // The page pass runs between BeginFilterProcess and EndFilterProcess, and the dumps are looked
  // for before the end call.
  driver.BeginFilterProcess(&tip);
  ASSERT_NE(driver.PageFilterProcess(HalfInk(), &tip, nullptr, nullptr), nullptr);
  const std::filesystem::path temp = platform::folders::TempDir();
  for (const char* file : {"BinDebug001.bmp", "FltDebug004.bmp", "IsolateDebug001.bmp"}) {
    EXPECT_TRUE(std::filesystem::exists(temp / file)) << file;
  }
  driver.EndFilterProcess();
}

TEST_F(BinarizeStagesTest, ABinariserWithoutItsLibraryDeletesThePage) {
  // The library goes before Use empties the slot, so the binariser has to be made without it. The
  // test expects no page and no half-made object left in the slot.
  std::filesystem::remove(platform::folders::SharedFiles() / "liblumlib32.so");
  Use(kLumet);
  EXPECT_EQ(Binarize(HalfInk()), nullptr);
  EXPECT_EQ(Made(), nullptr);
}

// A 1-bit page (white-is-zero) with an isolated dot at (10, 3), a pinhole in a block of ink, and a
// notch in a black edge.
std::unique_ptr<CImageInfo> FilterPage() {
  auto page = std::make_unique<CImageInfo>(48, 12, 1, 1, 0);
  // Marked while the page is still blank, so every bit set below is ink.
  page->MarkWhiteIsZero(true);
  binarizetest::SetBit(*page, 10, 3, true);
  for (int32_t y = 2; y < 9; ++y) {
    // The block covers columns 24 to 33 and rows 2 to 8, with the pinhole at (28, 5).
    for (int32_t x = 24; x < 34; ++x) binarizetest::SetBit(*page, x, y, !(x == 28 && y == 5));
  }
  page->SetResolution(300, 300);
  return page;
}

TEST_F(BinarizeStagesTest, TheFilterSettingsChooseTheFilterAndItsMode) {
  struct Case {
    const char* what;
    uint32_t state, state2;
    int32_t gomi, transparency;
    int32_t binFilterMode;  // 0: no CBinFilter
    bool isolate;           // CIsolateEraseEx made
    bool dotErased, inverted;
  };
  const Case cases[] = {
      {"nothing asked", 0, 0, 1, 0, 0, false, false, false},
      {"smoothing", SS_SMOOTHING, 0, 1, 0, 3, false, false, false},
      {"dot erase, GomiEraseMode 1: the binary filter", SS_DOT_ERASE, 0, 1, 0, 0xC, false, true, false},
      {"dot erase, GomiEraseMode 2: the isolate erase", SS_DOT_ERASE, 0, 2, 0, 0, true, true, false},
      {"dot erase, GomiEraseMode 0: neither", SS_DOT_ERASE, 0, 0, 0, 0, false, false, false},
      {"thin lines (ScannerState2 bit 2)", 0, SS2_BINFILTER_300, 1, 0, 0x300, false, false, false},
      {"all three", SS_SMOOTHING | SS_DOT_ERASE, SS2_BINFILTER_300, 1, 0, 0x30F, false, true, false},
      {"transparency 1 inverts", SS_SMOOTHING, 0, 1, 1, 3, false, false, true},
      {"transparency 1 inverts without any filter", 0, 0, 1, 1, 0, false, false, true},
      // The isolate erase comes after the inversion: it works on the negative.
      {"transparency 1 inverts when the mode works out to 0", SS_DOT_ERASE, 0, 2, 1, 0, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tip.ScannerState = SS_FRONT_SIDE | c.state;
    tip.ScannerState2 = c.state2;
    tip.TransparencyType = c.transparency;
    SetGomiEraseMode(c.gomi);
    Fresh();
    // Both stages run for every row, as the settings alone decide which of them acts. With dot
    // erase, GomiEraseMode 1 gives the work to the first stage and 2 to the second.
    auto page = driver.FltBinFilter(FilterPage(), &tip, kPageFlags, nullptr);
    page = driver.FltIsolateErase(std::move(page), &tip, kPageFlags, nullptr);
    ASSERT_NE(page, nullptr);
    const auto& slots = driver.FilterStages(0);
    EXPECT_EQ(slots.binFilter ? slots.binFilter->GetBlock().Mode : 0, c.binFilterMode);
    EXPECT_EQ(slots.isolateErase != nullptr, c.isolate);
    EXPECT_EQ(page->Height(), 12);
    // The dot starts as a set bit, and either erasing or inverting clears it. Neither gives false
    // == false, so set; erased only gives true == false, so clear; inverted only gives false ==
    // true, also clear. In the last row the dot is already clear when the isolate erase sees it,
    // so it counts as not erased.
    EXPECT_EQ(Bit(*page, 10, 3), c.dotErased == c.inverted);
    // The corner is paper, so its bit shows the inversion alone.
    EXPECT_EQ(Bit(*page, 0, 0), c.inverted);
  }
}

TEST_F(BinarizeStagesTest, TheFiltersFollowThePagesPolarity) {
  // The same page black-is-zero: the dot is a clear bit and is still what goes.
  tip.ScannerState = SS_FRONT_SIDE | SS_DOT_ERASE;
  for (int32_t gomi : {1, 2}) {
    SCOPED_TRACE(gomi);
    SetGomiEraseMode(gomi);
    Fresh();
    auto page = FilterPage();
    // Changes the bits along with the polarity: the dot at (10, 3) is now clear and the paper
    // around it set.
    page->SetWhiteIsZero(false);
    page = driver.FltBinFilter(std::move(page), &tip, kPageFlags, nullptr);
    page = driver.FltIsolateErase(std::move(page), &tip, kPageFlags, nullptr);
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->IsWhiteIsZero());
    // A set bit is paper here, so the dot has gone, while the clear bit at (30, 3) shows that the
    // solid block has stayed.
    EXPECT_TRUE(Bit(*page, 10, 3));
    EXPECT_FALSE(Bit(*page, 30, 3));
  }
}

TEST_F(BinarizeStagesTest, BandModeGivesThePageModeBytes) {
  const PageGenerator letter(Letter(150));
  const auto gray = GrayImage(letter);
  const Binariser binarisers[] = {kPlain, kLumet, kMirvane, kTextMode8, kFixedMode};
  std::unique_ptr<CImageInfo> bits;
  for (const Binariser& b : binarisers) {
    Use(b);
    // Band hands over a new image, so the gray original stays available for the banded runs.
    auto whole = Binarize(Band(*gray, 0, gray->Height()));
    ASSERT_NE(whole, nullptr) << b.name;
    const std::vector<uint8_t> expected = Rows(*whole);
    // Keeps the plain threshold's page, the first in the list, as the input of the filter
    // comparison below.
    if (!bits) bits = std::move(whole);
    // Single lines, an odd height that need not divide the page evenly, and large bands put the
    // seams in different places.
    for (int32_t lines : {1, 7, 64}) {
      // Every banded run starts with a new binariser, so it cannot profit from what the whole-page
      // run left behind.
      Use(b);
      const auto banded = InBands(*gray, lines, [&](std::unique_ptr<CImageInfo> band, uint32_t flags) {
        return Binarize(std::move(band), flags);
      });
      // Comparing inside EXPECT_TRUE keeps a mismatch from printing both pages byte by byte.
      EXPECT_TRUE(banded == expected) << b.name << ", bands of " << lines;
    }
  }
  // The 1-bit filters on the binarised letter with specks strewn over it.
  for (int32_t i = 0; i < 400; ++i) {
    // The remainders keep each speck on the page, and the hash puts it at the same place in every
    // run. Specks may coincide or fall on ink, so at most 400 are new.
    binarizetest::SetBit(*bits, int32_t(m470sim::pages::Hash(9, i, 0) % uint64_t(bits->Width())),
                         int32_t(m470sim::pages::Hash(9, i, 1) % uint64_t(bits->Height())), true);
  }
  struct Filter {
    const char* name;
    uint32_t state, state2;
    int32_t gomi;
  };
  const Filter filters[] = {{"FltBinFilter, every mode", SS_SMOOTHING | SS_DOT_ERASE, SS2_BINFILTER_300, 1},
                            {"FltIsolateErase", SS_DOT_ERASE, 0, 2}};
  for (const Filter& f : filters) {
    tip.ScannerState = SS_FRONT_SIDE | f.state;
    tip.ScannerState2 = f.state2;
    SetGomiEraseMode(f.gomi);
    // Runs both filters on each band with the same flags and in the same order as for the whole
    // page, so the bands are the only difference.
    const auto stage = [&](std::unique_ptr<CImageInfo> band, uint32_t flags) {
      band = driver.FltBinFilter(std::move(band), &tip, flags, nullptr);
      return driver.FltIsolateErase(std::move(band), &tip, flags, nullptr);
    };
    Fresh();
    auto whole = stage(Band(*bits, 0, bits->Height()), kPageFlags);
    ASSERT_NE(whole, nullptr) << f.name;
    const std::vector<uint8_t> expected = Rows(*whole);
    // Guards the comparison: filters that left the page alone would match in any band size and
    // prove nothing.
    EXPECT_NE(expected, Rows(*bits)) << f.name << " changed nothing";
    for (int32_t lines : {1, 7, 64}) {
      Fresh();
      EXPECT_TRUE(InBands(*bits, lines, stage) == expected) << f.name << ", bands of " << lines;
    }
  }
}

TEST_F(BinarizeStagesTest, EveryTextBinariserFindsTheInkOfLetters) {
  for (uint32_t dpi : {150u, 200u, 300u, 600u}) {
    // The resolution serves as the seed too, so each one gets a seed of its own.
    const PageGenerator letter(Letter(dpi, dpi));
    const auto gray = GrayImage(letter);
    for (const Binariser& b : kTextBinarisers) {
      Use(b);
      const auto out = Binarize(Band(*gray, 0, gray->Height()));
      ASSERT_NE(out, nullptr) << b.name;
      const double agreement = Agreement(*out, letter);
      // Printed before the check, so the share can also be read when the test passes.
      std::printf("[ agreement ] %-16s %3u dpi  %.2f %%\n", b.name, dpi, 100.0 * agreement);
      EXPECT_GE(agreement, 0.97) << b.name << " at " << dpi << " dpi";
    }
  }
}

TEST_F(BinarizeStagesTest, OnPaperThatDarkensAcrossTheSheetOnlyTheAdaptiveBinariserKeepsUp) {
  // Recycled paper at 150 falling to 110 from left to right: a fixed threshold at 127 turns the
  // right part of the sheet black; lumlib32 follows the paper.
  PageSpec spec = Letter(300, 11);
  spec.document.paper = {150, 150, 150};
  // The paper goes from 150 to 150 - 40 = 110, and 127 lies between the two: paper on the left is
  // above the threshold, paper on the right below it.
  spec.document.paperFall = 40;
  const PageGenerator letter(spec);
  const auto gray = GrayImage(letter);
  double results[2] = {};
  const Binariser binarisers[] = {kLumet, kPlain};
  for (int k = 0; k < 2; ++k) {
    Use(binarisers[k]);
    const auto out = Binarize(Band(*gray, 0, gray->Height()));
    ASSERT_NE(out, nullptr);
    results[k] = Agreement(*out, letter);
    std::printf("[ agreement ] %-16s falling paper  %.2f %%\n", binarisers[k].name, 100.0 * results[k]);
  }
  EXPECT_GE(results[0], 0.97);
  // The upper bound keeps the page hard enough: if the plain threshold did well here too, the
  // first result would say nothing about following the paper.
  EXPECT_LT(results[1], 0.90);
}

}  // namespace
