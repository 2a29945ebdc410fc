// Strips read through GetInto, as the application's data messages read them, against the items
// the chain hands out: the same bytes and the same events for every way of cutting the input and
// the strips, whether the planar conversion writes its lines into the strip or into items.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "framework/datapath/SDKDataPathTags.h"
#include "tests/framework/DataPathTestSupport.h"

namespace {

using dptest::Bytes;
using dptest::Chain;
using dptest::Drain;
using dptest::DrainInStrips;
using dptest::Script;
using dptest::StripCounts;

struct PageCase {
  const char* name;
  intptr_t width, bits, samples, alignment;
  size_t lines;
  bool planar = true;
  bool mirror = false;
  // Whether lines go straight into strips of a line or more (once the first item of a page, more
  // than 64 KB, went out).
  bool direct = true;

  size_t PlaneBytes() const {
    const size_t bytes = (static_cast<size_t>(width * bits) + 7) / 8;
    return alignment > 1 ? (bytes + alignment - 1) / alignment * alignment : bytes;
  }
  size_t InLineBytes() const { return planar ? 3 * PlaneBytes() : PlaneBytes(); }
  size_t OutLineBytes() const { return (static_cast<size_t>(width * bits * samples) + 7) / 8; }
};

void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

Script& PageStart(Script& s, const PageCase& c) {
  s.WindowStart()
      .Tag(277, c.samples)
      .Tag(258, c.bits)
      .Tag(259, 1)
      .Tag(262, c.samples == 3 ? 2 : 1)
      .Tag(284, c.planar ? sdktag::kPlanarLinePlanar : sdktag::kPlanarChunky)
      .Tag(sdktag::kLineAlignment, c.alignment)
      .Tag(256, c.width);
  if (c.mirror) s.Tag(sdktag::kMirror, 1);
  return s;
}

// Three pages: one ended by its window done, one by a batch separator, a short one; then the end
// of the scan.
void PutScan(SDKQueueC& queue, const PageCase& c, size_t piece) {
  const Bytes first = dptest::RandomBytes(c.InLineBytes() * c.lines, 11);
  const Bytes second = dptest::RandomBytes(c.InLineBytes() * (c.lines / 2 + 1), 12);
  const Bytes third = dptest::RandomBytes(c.InLineBytes() * 3, 13);
  Script s;
  PageStart(s, c).Chunks(first, piece).WindowDone().NextPage();
  PageStart(s, c).Chunks(second, piece).Error(ZIZ_ERR_BATCHSEP).NextPage();
  PageStart(s, c).Chunks(third, piece).WindowDone().ScanDone();
  s.PutInto(queue);
}

class DataPathStripRead : public ::testing::TestWithParam<PageCase> {};

TEST_P(DataPathStripRead, StripsCarryTheBytesAndEventsOfTheItemsWhateverTheCuts) {
  const PageCase& c = GetParam();
  const size_t in = c.InLineBytes(), out = c.OutLineBytes();
  const size_t page = out * c.lines;
  // Small pages are cut finely; large ones also into the device's 64 KB pieces, of which a page
  // of less than two would be converted whole before its first item goes out.
  std::vector<size_t> pieces = {in - 1, in + 3, 8192};
  if (page < 100'000) {
    pieces.insert(pieces.begin(), {1, 5});
  } else {
    pieces.push_back(65536);
  }
  const size_t strips[] = {1, 7, out - 1, out, out + 1, 3 * out + 5, 65535, page + 100};

  for (size_t piece : pieces) {
    bool written = false;
    Chain reference;
    PutScan(reference, c, piece);
    const dptest::Taken want = Drain(reference);
    for (size_t strip : strips) {
      SCOPED_TRACE("pieces of " + std::to_string(piece) + ", strips of " + std::to_string(strip));
      Chain chain;
      PutScan(chain, c, piece);
      StripCounts counts;
      const dptest::Taken got = DrainInStrips(chain, strip, &counts);
      ASSERT_EQ(got.events, want.events);
      ASSERT_EQ(got.data, want.data);
      if (!c.direct) {
        EXPECT_EQ(counts.written, 0u);
      }
      written = written || counts.written > 0;
    }
    EXPECT_EQ(written, c.direct) << "pieces of " << piece;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DataPathStripRead,
    ::testing::Values(PageCase{.name = "Colour8", .width = 37, .bits = 8, .samples = 3, .alignment = 1, .lines = 700},
                      PageCase{.name = "Colour4Aligned2", .width = 13, .bits = 4, .samples = 3, .alignment = 2,
                               .lines = 4000},
                      PageCase{.name = "Colour1Aligned4", .width = 61, .bits = 1, .samples = 3, .alignment = 4,
                               .lines = 3500},
                      PageCase{.name = "A4Colour8", .width = 2480, .bits = 8, .samples = 3, .alignment = 1, .lines = 20},
                      PageCase{.name = "A4Colour1Aligned4", .width = 2480, .bits = 1, .samples = 3, .alignment = 4,
                               .lines = 200},
                      PageCase{.name = "Colour2ThroughTheBitPacker", .width = 2480, .bits = 2, .samples = 3,
                               .alignment = 1, .lines = 40, .direct = false},
                      PageCase{.name = "A4Colour8Mirrored", .width = 2480, .bits = 8, .samples = 3, .alignment = 1,
                               .lines = 20, .mirror = true, .direct = false},
                      PageCase{.name = "A4GrayPassedOn", .width = 2480, .bits = 8, .samples = 1, .alignment = 1,
                               .lines = 40, .planar = false, .direct = false}),
    [](const auto& info) { return std::string(info.param.name); });

// With strips of whole lines nearly all of a colour page goes straight into them; only the first
// item of each page, which the stages after the conversion must see, is copied.
TEST(DataPathStripReadShare, AColourPageInStripsOfWholeLinesIsWrittenStraightIntoThem) {
  const PageCase c{.name = "A4", .width = 2480, .bits = 8, .samples = 3, .alignment = 1, .lines = 200};
  const Bytes page = dptest::RandomBytes(c.InLineBytes() * c.lines, 5);
  Chain chain;
  Script s;
  PageStart(s, c).Chunks(page, 65536).WindowDone().ScanDone();
  s.PutInto(chain);
  StripCounts counts;
  const dptest::Taken got = DrainInStrips(chain, 8 * c.OutLineBytes(), &counts);
  ASSERT_EQ(got.data.size(), 1u);
  EXPECT_EQ(got.data[0].size(), c.lines * c.OutLineBytes());
  EXPECT_EQ(counts.copied, 8 * c.OutLineBytes());
  EXPECT_EQ(counts.written, (c.lines - 8) * c.OutLineBytes());
}

// Strips that end inside a line take the part that fits; the rest of the line opens the next
// strip. So only the first item of the page is copied, whatever the strip's size.
TEST(DataPathStripReadShare, AColourPageInStripsCuttingItsLinesIsWrittenStraightIntoThem) {
  const PageCase c{.name = "A4", .width = 2480, .bits = 8, .samples = 3, .alignment = 1, .lines = 200};
  const Bytes page = dptest::RandomBytes(c.InLineBytes() * c.lines, 7);
  Chain reference;
  Script whole;
  PageStart(whole, c).Chunks(page, 65536).WindowDone().ScanDone();
  whole.PutInto(reference);
  const dptest::Taken want = Drain(reference);
  for (size_t strip : {size_t{65536}, 3 * c.OutLineBytes() + 5, c.OutLineBytes() + 1}) {
    SCOPED_TRACE("strips of " + std::to_string(strip));
    Chain chain;
    Script s;
    PageStart(s, c).Chunks(page, 65536).WindowDone().ScanDone();
    s.PutInto(chain);
    StripCounts counts;
    const dptest::Taken got = DrainInStrips(chain, strip, &counts);
    ASSERT_EQ(got.events, want.events);
    ASSERT_EQ(got.data, want.data);
    // The first 64 KB item holds eight whole lines.
    EXPECT_EQ(counts.copied, 8 * c.OutLineBytes());
    EXPECT_EQ(counts.written, (c.lines - 8) * c.OutLineBytes());
  }
}

// An error ends the page: what reached the strips before it are whole lines of the page, in order.
TEST(DataPathStripReadShare, BeforeAnErrorTheStripsHoldWholeLinesOfThePage) {
  const PageCase c{.name = "A4", .width = 2480, .bits = 8, .samples = 3, .alignment = 1, .lines = 30};
  const Bytes page = dptest::RandomBytes(c.InLineBytes() * c.lines, 6);
  Chain whole;
  Script complete;
  PageStart(complete, c).Chunks(page, 65536).WindowDone().ScanDone();
  complete.PutInto(whole);
  const Bytes converted = Drain(whole).data.at(0);

  for (size_t strip : {size_t{4096}, c.OutLineBytes(), size_t{65535}}) {
    SCOPED_TRACE("strips of " + std::to_string(strip));
    Chain chain;
    Script s;
    PageStart(s, c).Chunks(page, 65536).Error(-4410);
    s.PutInto(chain);
    const dptest::Taken got = DrainInStrips(chain, strip);
    ASSERT_EQ(got.events.back(), "error -4410");
    ASSERT_EQ(got.data.size(), 1u);
    const Bytes& before = got.data[0];
    EXPECT_EQ(before.size() % c.OutLineBytes(), 0u);
    ASSERT_LE(before.size(), converted.size());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), converted.begin()));
  }
}

}  // namespace
