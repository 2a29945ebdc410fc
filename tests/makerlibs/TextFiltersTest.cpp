// The text binarisers (lumlib32, Mirvane_Ex) and roruz's 1-bit filters and blank count, loaded
// from the staged install tree as the driver loads them: what each does to small pictures, the
// line counts of the banded calls, and what they refuse.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "makerlibs/lumlib32/LumLib32.h"
#include "makerlibs/mirvane/MirvaneEx.h"
#include "makerlibs/roruz/RorUz.h"
#include "platform/library/Library.h"
#include "tests/support/TestSysroot.h"

namespace {

using platform::library::Library;

// A failed load is recorded without ending the test, since gtest's ASSERT macros can't be used in
// a function that returns a value. The caller then gets an empty Library in place of the missing
// one.
Library LoadOrFail(const char* name) {
  auto loaded = Library::Load("Shared Files", name);
  EXPECT_TRUE(loaded) << name << ": " << loaded.Error();
  return loaded ? loaded.Take() : Library{};
}

// A 1-bit picture of lines of `bytes` bytes.
struct Bits {
  // Lines are rounded up to whole bytes: 40 pixels take 5 bytes, 9 would take 2. The order of the
  // members matters, because data is sized from bytes and so must be declared after it.
  uint32_t width, height, bytes;
  std::vector<uint8_t> data;
  Bits(uint32_t w, uint32_t h) : width(w), height(h), bytes((w + 7) / 8), data(size_t{bytes} * h) {}
  // The leftmost pixel is the top bit of its byte: x = 10 falls in byte 1 under the mask 0x80 >> 2
  // = 0x20. Neither Set nor Get checks its coordinates.
  void Set(uint32_t x, uint32_t y) { data[size_t{y} * bytes + x / 8] |= uint8_t(0x80 >> (x % 8)); }
  bool Get(uint32_t x, uint32_t y) const { return data[size_t{y} * bytes + x / 8] & (0x80 >> (x % 8)); }
  // Describes a band of the picture that begins at line `first`. Image points straight into data,
  // so the picture must outlive the info, and a filter given it as a destination writes into this
  // object. The band isn't checked against the picture's height.
  RorUzImageInfo Info(uint32_t first, uint32_t lines) {
    RorUzImageInfo info{};
    info.StructSize = sizeof info;
    info.Image = data.data() + size_t{first} * bytes;
    info.Width = width;
    info.Height = lines;
    info.Sync = bytes;
    info.Size = bytes * lines;
    info.Bps = 1;
    info.Spp = 1;
    info.XRes = info.YRes = 100;
    return info;
  }
};

class TextFiltersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Sysroot.InstallStage();
    m_RorUz = LoadOrFail("roruz.dll");
    m_Lum = LoadOrFail("lumlib32.dll");
    m_Mirvane = LoadOrFail("Mirvane_Ex.dll");
  }
  // Declared ahead of the libraries, so that it is destroyed after them and the install tree
  // outlives what was loaded from it.
  m470test::TestSysroot m_Sysroot;
  Library m_RorUz, m_Lum, m_Mirvane;
};

TEST_F(TextFiltersTest, EraseDotTakesSpecksUpToThreeByThreeAndKeepsLargerInk) {
  auto* erase = m_RorUz.Resolve<RorUzEraseDotFn>("EraseDot");
  auto* release = m_RorUz.Resolve<RorUzEraseDotReleaseFn>("ReleaseEraseDotHandle");
  ASSERT_TRUE(erase && release);
  Bits page(40, 20), out(40, 20);
  for (uint32_t y = 2; y < 5; ++y) {
    for (uint32_t x = 2; x < 5; ++x) page.Set(x, y);  // 3 x 3: goes
  }
  for (uint32_t y = 10; y < 14; ++y) {
    for (uint32_t x = 20; x < 24; ++x) page.Set(x, y);  // 4 x 4: stays
  }
  page.Set(39, 19);  // in the corner: goes
  // The handle starts at 0; the filter keeps its state behind it until the release, which must set
  // it back to 0.
  RorUzEraseDotBlock block{sizeof block, 1, 0};
  RorUzImageInfo in = page.Info(0, 20), to = out.Info(0, 20);
  // The result is the number of lines written, here the whole page in a single call.
  EXPECT_EQ(erase(&to, &in, &block), 20);
  EXPECT_FALSE(out.Get(3, 3));
  EXPECT_FALSE(out.Get(39, 19));
  // Opposite corners of the 4 x 4 block, so that a filter which only shaved its rim would be
  // noticed.
  EXPECT_TRUE(out.Get(20, 10) && out.Get(23, 13));
  EXPECT_EQ(release(&block), 0);
  EXPECT_EQ(block.Handle, 0u);
}

TEST_F(TextFiltersTest, BandedCallsTellTheirLineCountBeforeTheyWrite) {
  auto* start = m_RorUz.Resolve<RorUzEraseDotFn>("EraseDotStart");
  auto* cont = m_RorUz.Resolve<RorUzEraseDotFn>("EraseDotCont");
  auto* end = m_RorUz.Resolve<RorUzEraseDotFn>("EraseDotEnd");
  auto* release = m_RorUz.Resolve<RorUzEraseDotReleaseFn>("ReleaseEraseDotHandle");
  ASSERT_TRUE(start && cont && end && release);
  Bits page(16, 6), out(16, 8);
  RorUzEraseDotBlock block{sizeof block, 1, 0};
  // Bands of 1, 2 and 3 lines: the filter reaches 3 lines down, so it writes 0, 0, then the rest.
  struct Step {
    RorUzEraseDotFn* fn;
    uint32_t first, lines;
    int32_t yields;
  };
  const Step steps[] = {{start, 0, 1, 0}, {cont, 1, 2, 0}, {end, 3, 3, 6}};
  uint32_t written = 0;
  for (const Step& s : steps) {
    RorUzImageInfo in = page.Info(s.first, s.lines);
    RorUzImageInfo query{};
    query.StructSize = sizeof query;
    // Each band is asked about twice, once with a destination that has no image and once with none
    // at all, before it is really filtered. The three answers must agree, so a query must not use
    // up the band.
    EXPECT_EQ(s.fn(&query, &in, &block), s.yields);
    EXPECT_EQ(query.Height, uint32_t(s.yields));
    EXPECT_EQ(s.fn(nullptr, &in, &block), s.yields);
    // Height goes in as the room left and comes back as the lines written. For the first band it
    // goes in as 8 and must return as 0, or the sum would pass the 6 lines of the page.
    RorUzImageInfo to = out.Info(written, 8 - written);
    EXPECT_EQ(s.fn(&to, &in, &block), s.yields);
    written += to.Height;
  }
  EXPECT_EQ(written, 6u);
  // A continue without a page begun is refused.
  RorUzImageInfo in = page.Info(0, 1), to = out.Info(0, 1);
  EXPECT_EQ(cont(&to, &in, &block), kRorUzBadPhase);
  EXPECT_EQ(release(&block), 0);
}

TEST_F(TextFiltersTest, BinFilterModesEachDoTheirPart) {
  auto* filter = m_RorUz.Resolve<RorUzBinFilterFn>("BinFilter");
  auto* release = m_RorUz.Resolve<RorUzBinFilterReleaseFn>("ReleaseBinFilterHandle");
  ASSERT_TRUE(filter && release);
  Bits page(32, 12);
  // The coordinates drawn here are the ones read back for every mode below, so the two must be
  // changed together.
  page.Set(2, 2);  // a lone dot
  for (uint32_t y = 5; y < 10; ++y) {
    for (uint32_t x = 10; x < 16; ++x) {
      if (!(x == 12 && y == 7)) page.Set(x, y);  // a block with a pinhole
    }
  }
  page.Set(20, 5), page.Set(22, 5);  // a one-pixel gap along a line
  struct Case {
    int32_t mode;
    bool dot, pinhole, gap;
  };
  // Mode 0 is the yardstick: dot kept, pinhole and gap still open. Each other row differs from it
  // only by what its mode does. The thin-line mode closes the pinhole as well as the gap, since
  // both are one clear pixel between set ones on a line.
  for (const Case c : {Case{0, true, false, false}, Case{kBinFilterDotErase, false, false, false},
                       Case{kBinFilterPinholeFill, true, true, false}, Case{kBinFilterThinLine, true, true, true},
                       Case{kBinFilterSmooth, true, true, false}}) {
    SCOPED_TRACE(c.mode);
    Bits out(32, 12);
    // A new block for each mode, so that no handle is carried from one mode into the next.
    RorUzBinFilterBlock block{sizeof block, c.mode, 1, 0, 0};
    RorUzImageInfo in = page.Info(0, 12), to = out.Info(0, 12);
    EXPECT_EQ(filter(&to, &in, &block), 12);
    EXPECT_EQ(out.Get(2, 2), c.dot);
    EXPECT_EQ(out.Get(12, 7), c.pinhole);
    EXPECT_EQ(out.Get(21, 5), c.gap);
    // Smoothing may round off the block's corner, so the corner is required only of the other
    // modes.
    EXPECT_TRUE(out.Get(10, 5) || c.mode == kBinFilterSmooth);
    EXPECT_EQ(release(&block), 0);
  }
}

TEST_F(TextFiltersTest, BlankCountAndSliceLevel) {
  auto* count = m_RorUz.Resolve<RorUzIsBlankPageEx2Fn>("IsBlankPageEx2");
  auto* slice = m_RorUz.Resolve<RorUzBrightnessToSlicelevelFn>("BrightnessToSlicelevel");
  ASSERT_TRUE(count && slice);
  // 255 - brightness in, the device's level for the brightness out.
  EXPECT_EQ(slice(127), 132);
  // Input outside the range is held at its ends: -5 gives the level of 0, and 400 gives the top
  // level, 245.
  EXPECT_EQ(slice(0), 40);
  EXPECT_EQ(slice(-5), 40);
  EXPECT_EQ(slice(400), 245);
  // A larger input must never lower the level, though neighbours may share one.
  for (int32_t p = 1; p < 256; ++p) EXPECT_GE(slice(p), slice(p - 1)) << p;
  Bits page(24, 10);
  // One pixel on the border and two well inside, so that a border of one pixel takes the count
  // from 3 to 2.
  page.Set(0, 0), page.Set(5, 5), page.Set(6, 5);
  RorUzBlankPageRecord record{};
  record.Size = sizeof record;
  record.Level = 128;
  record.Ink = 1;
  RorUzImageInfo in = page.Info(0, 10);
  EXPECT_EQ(count(&in, &record), 3);
  record.Ink = 0;
  // With Ink 0 the clear pixels are counted instead: 240 - 3 = 237. The width of 24 fills whole
  // bytes, so there are no spare bits at the line ends.
  EXPECT_EQ(count(&in, &record), 24 * 10 - 3);
  record.Ink = 1;
  record.Edge = 1;  // one pixel at 100 dpi
  EXPECT_EQ(count(&in, &record), 2);
  EXPECT_EQ(record.XEdge, 1);
  // A record of the wrong size is refused with -1, which can't be mistaken for a count.
  record.Size = 71;
  EXPECT_EQ(count(&in, &record), -1);
}

// A gray page's ink counted inside its border, as the blank test counts its 100-dpi image: each
// pixel darker than the level (or, with light ink, lighter than 255 less it), at levels inside and
// outside 0..255 and borders that leave widths around the compiler's vector steps.
TEST_F(TextFiltersTest, BlankCountOfGrayPages) {
  auto* count = m_RorUz.Resolve<RorUzIsBlankPageEx2Fn>("IsBlankPageEx2");
  ASSERT_TRUE(count);
  std::mt19937 random(2713);
  for (const uint32_t width : {1u, 17u, 70u, 829u}) {
    constexpr uint32_t kHeight = 9;
    // The three bytes after each line hold random values too, so a count that runs past the width
    // comes out wrong.
    const uint32_t pitch = width + 3;
    std::vector<uint8_t> gray(size_t{pitch} * kHeight);
    // About one pixel in five is forced to 0 or 255, because levels such as 1 and 255 differ from
    // their neighbours only by pixels at those extremes.
    for (uint8_t& v : gray) v = static_cast<uint8_t>(random() % 5 == 0 ? random() % 2 * 255 : random());
    RorUzImageInfo in{};
    in.StructSize = sizeof in;
    in.Image = gray.data();
    in.Width = width, in.Height = kHeight, in.Sync = pitch, in.Size = static_cast<uint32_t>(gray.size());
    in.Bps = 8, in.Spp = 1, in.XRes = in.YRes = 100;
    for (const int32_t edge : {0, 1, 3}) {
      for (const int32_t level : {-4, 0, 1, 128, 254, 255, 256, 300}) {
        for (const int32_t ink : {1, 0}) {
          RorUzBlankPageRecord record{};
          // Made afresh for each combination, as the call writes into the record (XEdge, for one).
          record.Size = sizeof record;
          record.Level = level, record.Ink = ink, record.Edge = edge;
          int64_t expected = 0;
          // Widened to a signed 64-bit value so that the sums with the unsigned width can't wrap:
          // width 1 less a border of 3 is -2, not a huge number.
          const int64_t e = edge;
          // A border that leaves nothing must count 0: at width 1 and border 1, 2 < 1 fails and
          // the loops are skipped.
          if (2 * e < width && 2 * e < kHeight) {
            for (int64_t y = e; y < kHeight - e; ++y) {
              for (int64_t x = e; x < width - e; ++x) {
                const int32_t v = gray[static_cast<size_t>(y * pitch + x)];
                // Level 1 counts only 0 for dark ink and only 255 for light. Level 0 and below
                // count nothing, and 256 and above count every pixel.
                expected += ink ? v < level : v > 255 - level;
              }
            }
          }
          EXPECT_EQ(count(&in, &record), expected) << width << " wide, border " << edge << ", level " << level
                                                   << ", ink " << ink;
        }
      }
    }
  }
}

TEST_F(TextFiltersTest, Lumlib32JobsAndTheirRefusals) {
  auto* startJob = m_Lum.Resolve<QvrnStartFn>("StartQVRNJOB32");
  auto* setParameter = m_Lum.Resolve<QvrnSetParameterFn>("SetQVRNParameter32");
  auto* binarize = m_Lum.Resolve<QvrnBinarizeFn>("QVRNBinarize32");
  auto* endJob = m_Lum.Resolve<QvrnEndFn>("EndQVRNJOB32");
  auto* version = m_Lum.Resolve<QvrnVersionFn>("QVRNVersion32");
  ASSERT_TRUE(startJob && setParameter && binarize && endJob && version);
  EXPECT_EQ(version(), 0x0100);
  const uintptr_t job = startJob();
  ASSERT_NE(job, 0u);
  QvrnParameters p;
  EXPECT_EQ(setParameter(job, &p), 1);
  QvrnParameters bad;
  bad.Window = 0;
  // The refused parameters must leave the job usable, since the same job binarises below.
  EXPECT_EQ(setParameter(job, &bad), 0);
  // Ink (30) on paper (200): black-is-zero, so the ink's bits are clear.
  std::vector<uint8_t> gray(12 * 2, 200), bits(4 * 2, 0xAA);
  gray[3] = gray[4] = gray[12 + 3] = 30;
  QvrnRequest request{gray.data(), bits.data(), 10, 2};
  EXPECT_EQ(binarize(job, &request), 1);
  // Ink at pixels 3 and 4 clears 0x10 and 0x08 from 0xFF, leaving 0xE7. The second byte has just
  // pixels 8 and 9 as paper, 0xC0, with its six spare bits clear. The second line starts at byte 4
  // and has ink at pixel 3 alone, 0xEF.
  EXPECT_EQ(bits[0], 0xE7);
  EXPECT_EQ(bits[1], 0xC0);
  EXPECT_EQ(bits[4], 0xEF);
  request.Width = 11;  // a job's pieces are one page
  EXPECT_EQ(binarize(job, &request), 0);
  EXPECT_EQ(endJob(job), 1);
  // An ended job's handle is refused from then on, rather than ended twice.
  EXPECT_EQ(endJob(job), 0);
  EXPECT_EQ(binarize(job, &request), 0);
}

TEST_F(TextFiltersTest, MirvaneBinarisesFromTheBrightnessAndRefusesWhatDoesNotFit) {
  auto* table = m_Mirvane.Resolve<MirvaneTableBinaFn>("Table_Bina_Ex");
  ASSERT_TRUE(table);
  std::vector<uint8_t> gray = {0, 100, 126, 127, 128, 200, 255, 50, 250};
  std::vector<uint8_t> bits(2, 0);
  MirvaneSource source{gray.data(), 9, 1, 0, 0, 9, 1};
  // A brightness of 0 is a case of its own, not 255 - 0. Pixels at or above the slice are set:
  // 127, 128, 200 and 255 give 0x1E, and 250 alone gives 0x80 in the second byte.
  EXPECT_EQ(table(source, MirvaneDestination{bits.data(), 2, 2}, 0), 1);  // slice 127
  EXPECT_EQ(bits[0], 0x1E);
  EXPECT_EQ(bits[1], 0x80);
  // 255 - 200 = 55, so 100 and 126 join the set pixels while 50 stays clear.
  EXPECT_EQ(table(source, MirvaneDestination{bits.data(), 2, 2}, 200), 1);  // slice 55
  EXPECT_EQ(bits[0], 0x7E);
  // Nine pixels need two bytes, so a line of one is refused, as are a null destination and a
  // brightness of 300, which is not clamped.
  EXPECT_EQ(table(source, MirvaneDestination{bits.data(), 1, 2}, 0), -1);
  EXPECT_EQ(table(source, MirvaneDestination{nullptr, 2, 2}, 0), -1);
  EXPECT_EQ(table(source, MirvaneDestination{bits.data(), 2, 2}, 300), -1);
}

}  // namespace
