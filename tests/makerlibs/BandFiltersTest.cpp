// The median and averaging exports fed in bands as the driver feeds them: any cut of the page, an
// empty first band and work in place give the page fed whole; a band that cannot continue the
// lines held from the first is refused.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "makerlibs/roruz/RorUzFilters.h"
#include "tests/makerlibs/RorUzFixture.h"

namespace {

using namespace roruztest;

// One filter's exports by name, so that each test below can put both filters through the same
// sequence of calls.
struct BandExports {
  const char* name;
  const char *start, *cont, *finish, *whole, *release;
};
constexpr BandExports kFilters[] = {
    {"median", "MedianFuncStart", "MedianFuncCont", "MedianFuncFinish", "MedianFunc", "ReleaseMedianFuncHandle"},
    {"average", "AvgFilterStart", "AvgFilterCont", "AvgFilterEnd", "AvgFilter", "ReleaseAvgFilterHandle"},
};

class BandFilters : public RorUzLibrary {
 protected:
  // EXPECT is used because gtest's ASSERT can only return from a void function; a failed lookup is
  // reported under the export's name.
  RorUzBandFn* Fn(const char* name) {
    auto* fn = m_Library.Resolve<RorUzBandFn>(name);
    EXPECT_NE(fn, nullptr) << name;
    return fn;
  }
};

TEST_F(BandFilters, BandsOfAnyCutGiveThePageFedWhole) {
  for (const BandExports& filter : kFilters) {
    for (const PixelFormat format : {PixelFormat::Gray8, PixelFormat::Rgb8, PixelFormat::Rgb8LineOrder}) {
      PageSpec spec;
      spec.xres = spec.yres = 50;
      spec.format = format;
      const PageGenerator page(spec);
      std::vector<uint8_t> source = page.RenderPage();
      std::vector<uint8_t> whole(source.size());
      RorUzBandBlock block{sizeof block, 1, 0, 0};
      RorUzImageInfo in = Describe(page, source, 0, page.Length());
      RorUzImageInfo out = Describe(page, whole, 0, page.Length());
      ASSERT_EQ(Fn(filter.whole)(&out, &in, &block), kRorUzOk);
      ASSERT_EQ(out.Height, page.Length());
      // The one-call form leaves no run open, so the same block can start the banded run below.
      EXPECT_EQ(block.Handle, 0u);

      // In place, bands of 0, 1, 2, 7 lines and the rest; each call writes over its own band.
      std::vector<uint8_t> banded = source;
      const uint32_t cuts[] = {0, 1, 2, 7};
      uint32_t fed = 0, written = 0;
      std::vector<uint8_t> result(source.size());
      // One round more than there are cuts: the cuts feed 0 + 1 + 2 + 7 = 10 lines and the fifth
      // round takes what the page has left.
      for (size_t k = 0; k <= std::size(cuts); ++k) {
        const bool last = k == std::size(cuts);
        const uint32_t lines = last ? page.Length() - fed : cuts[k];
        RorUzImageInfo band = Describe(page, banded, fed, lines);
        // The copied descriptor points at the band's own pixels, which makes the call work in
        // place; only Size is then raised, to one line beyond the band.
        RorUzImageInfo to = band;
        to.Size = (lines + 1) * static_cast<uint32_t>(page.LineBytes());
        std::vector<uint8_t> room;
        if (last) {  // the finish writes one line more than it is given
          // This band ends where the page buffer ends, so an extra line would not fit there. The
          // band moves to a buffer of lines + 1 and is still filtered in place.
          room.assign(to.Size, 0);
          std::copy(banded.begin() + static_cast<std::ptrdiff_t>(size_t{fed} * page.LineBytes()), banded.end(),
                    room.begin());
          band.Image = room.data();
          to.Image = room.data();
        }
        const char* call = k == 0 ? filter.start : last ? filter.finish : filter.cont;
        ASSERT_EQ(Fn(call)(&to, &band, &block), kRorUzOk) << filter.name << " " << call;
        // Height now holds the lines the call returned, which need not equal the lines fed, so the
        // output is gathered at its own position; the totals must meet only at the end.
        std::copy(to.Image, to.Image + size_t{to.Height} * page.LineBytes(),
                  result.begin() + static_cast<std::ptrdiff_t>(size_t{written} * page.LineBytes()));
        written += to.Height;
        fed += lines;
      }
      EXPECT_EQ(block.Handle, 0u);
      ASSERT_EQ(written, page.Length());
      EXPECT_TRUE(result == whole) << filter.name << ", format " << static_cast<int>(format);
    }
  }
}

TEST_F(BandFilters, ABandOfAnotherWidthThanTheFirstIsRefused) {
  for (const BandExports& filter : kFilters) {
    PageSpec spec;
    spec.xres = spec.yres = 50;
    spec.format = PixelFormat::Gray8;
    const PageGenerator page(spec);
    std::vector<uint8_t> bytes = page.RenderPage(), out(bytes.size());
    RorUzBandBlock block{sizeof block, 1, 0, 0};
    RorUzImageInfo band = Describe(page, bytes, 0, 8), to = Describe(page, out, 0, 8);
    ASSERT_EQ(Fn(filter.start)(&to, &band, &block), kRorUzOk);
    band = Describe(page, bytes, 8, 8);
    // Source and destination narrow together and so agree with each other; the mismatch is with
    // the width given at the start.
    band.Width -= 4;
    to.Width -= 4;
    EXPECT_EQ(Fn(filter.cont)(&to, &band, &block), kRorUzBadImage) << filter.name;
    auto* release = m_Library.Resolve<RorUzBandReleaseFn>(filter.release);
    ASSERT_NE(release, nullptr);
    // Finish is never called here, so release has to close the run and clear the handle.
    EXPECT_EQ(release(&block), kRorUzOk);
    EXPECT_EQ(block.Handle, 0u);
  }
}

}  // namespace
