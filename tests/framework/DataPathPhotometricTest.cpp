// Photometric stage: white is zero for gray and bilevel, RGB for colour.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "framework/datapath/DataPathKernels.h"
#include "framework/datapath/SDKDataPathTags.h"
#include "tests/framework/DataPathTestSupport.h"

namespace {

using dptest::Bytes;
using dptest::Chain;
using dptest::Drain;
using dptest::Script;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Works on its own copy, so the caller's page stays as it was put into the chain. The complement
// is computed as an int and cut back to one byte: 0x0F becomes 0xF0.
Bytes Inverted(Bytes b) {
  for (auto& v : b) v = static_cast<uint8_t>(~v);
  return b;
}

// One row per format: the first four numbers go out as tags 277, 258, 259 and 262 of every window,
// and the last two fields say what must come back.
struct PhotometricCase {
  const char* name;
  intptr_t samplesPerPixel, bitsPerSample, compression, photometric;
  bool inverted;
  const char* insertedTag;  // null: none
};

class DataPathPhotometric : public ::testing::TestWithParam<PhotometricCase> {};

// Puts the same page through two windows, cut differently, and expects the same events and bytes
// from both. A result that depended on the size or alignment of the pieces would make the two
// differ.
TEST_P(DataPathPhotometric, ConvertsTheWindowAndAnnouncesIt) {
  const PhotometricCase& c = GetParam();
  // 291 bytes are one line of 97 RGB pixels or three gray lines at 8 bits.
  const Bytes page = dptest::RandomBytes(3 * 97, 11);
  Chain chain;
  // Every window brings its own tags, as the scan engine sends them.
  auto window = [&](Script& s) -> Script& {
    return s.WindowStart()
        .Tag(277, c.samplesPerPixel)
        .Tag(258, c.bitsPerSample)
        .Tag(259, c.compression)
        .Tag(262, c.photometric)
        .Tag(256, 97);
  };
  Script script;
  // Word-sized and odd pieces, then pieces of one shared buffer.
  window(script).Pieces(page, {1, 8, 41, 200}).WindowDone();
  // The whole script is in the chain before the first item is taken, so no second thread is
  // needed.
  window(script).SharedPieces(page, 37, 5).WindowDone().ScanDone().PutInto(chain);
  const dptest::Taken taken = Drain(chain);

  std::vector<std::string> expected;
  for (int i = 0; i < 2; ++i) {
    for (std::string e : {"window start", "tag 277=", "tag 258=", "tag 259=", "tag 262=", "tag 256=97"}) {
      expected.push_back(e);
    }
    // Right after the six pushes the last entry is "tag 256=97", so size() - 5 is "tag 277=" and
    // size() - 2 is "tag 262=". These offsets hold only until the inserted tag is pushed, so the
    // values must be filled in first.
    expected[expected.size() - 5] += std::to_string(c.samplesPerPixel);
    expected[expected.size() - 4] += std::to_string(c.bitsPerSample);
    expected[expected.size() - 3] += std::to_string(c.compression);
    expected[expected.size() - 2] += std::to_string(c.photometric);
    // The tag the stage adds comes behind all tags of the window and just ahead of its data.
    if (c.insertedTag) expected.push_back(c.insertedTag);
    // One entry is enough however many pieces went in, because the drain joins neighbouring data
    // items into one run.
    expected.push_back("data");
    expected.push_back("window done");
  }
  expected.push_back("scan done");
  EXPECT_THAT(taken.events, ElementsAreArray(expected));
  const Bytes want = c.inverted ? Inverted(page) : page;
  EXPECT_THAT(taken.data, ElementsAre(want, want));
}

// Uncompressed gray and bilevel are inverted only when 262 is 1, uncompressed colour only when it
// is 0. With compression 6 the bytes stay as they are in both cases; for colour, tag 262=0 is
// still expected a second time, behind the one the window sent.
INSTANTIATE_TEST_SUITE_P(
    Cases, DataPathPhotometric,
    ::testing::Values(PhotometricCase{"GrayBlackIsZero", 1, 8, 1, 1, true, "tag 262=0"},
                      PhotometricCase{"GrayWhiteIsZero", 1, 8, 1, 0, false, nullptr},
                      PhotometricCase{"BilevelBlackIsZero", 1, 1, 1, 1, true, "tag 262=0"},
                      PhotometricCase{"ColourRGB", 3, 8, 1, 2, false, "tag 262=2"},
                      PhotometricCase{"ColourWhiteIsZero", 3, 8, 1, 0, true, "tag 262=2"},
                      PhotometricCase{"GrayJPEG", 1, 8, 6, 1, false, nullptr},
                      PhotometricCase{"ColourJPEG", 3, 8, 6, 0, false, "tag 262=0"}),
    [](const auto& info) { return std::string(info.param.name); });

// The second window sends nothing but its photometric value, so the format of the first still
// applies while the decision to invert must be made afresh.
TEST(DataPathPhotometricWindows, EachWindowDecidesAgain) {
  Chain chain;
  Script()
      .WindowStart()
      .Format(4, 8, 1)
      .Tag(262, 1)
      .Data({0x00, 0x0F, 0xF0, 0xFF})
      .WindowDone()
      .WindowStart()
      .Tag(262, 0)
      .Data({0x00, 0x0F})
      .WindowDone()
      .ScanDone()
      .PutInto(chain);
  const dptest::Taken taken = Drain(chain);
  // Must stop the test here, as the next lines index both runs.
  ASSERT_EQ(taken.data.size(), 2u);
  EXPECT_THAT(taken.data[0], ElementsAre(0xFF, 0xF0, 0x0F, 0x00));
  // Had the first window's inversion carried over, these bytes would come out as 0xFF, 0xF0.
  EXPECT_THAT(taken.data[1], ElementsAre(0x00, 0x0F));
}

// A taker that inverts gray itself on its way out gets it as the device sent it, told so ahead of
// the data; what it cannot take (bilevel, colour) is converted as before, and so is every window
// after the taker gives the work back.
struct LeftCase {
  const char* name;
  // The value of tag 30789, put ahead of the window start: 1 leaves the inverting to the taker, 0
  // does not.
  intptr_t leave, samplesPerPixel, bitsPerSample, photometric;
  bool inverted;
  std::vector<std::string> tags;  // what the stage puts ahead of the data
};

// GoogleTest finds this by argument lookup and prints the case's name in its messages instead of
// the raw bytes of the struct.
void PrintTo(const LeftCase& c, std::ostream* out) { *out << c.name; }

class DataPathPhotometricLeft : public ::testing::TestWithParam<LeftCase> {};

TEST_P(DataPathPhotometricLeft, GrayForATakerThatInvertsPassesAsSent) {
  const LeftCase& c = GetParam();
  const Bytes page = dptest::RandomBytes(3 * 64, 5);
  Chain chain;
  Script()
      .Tag(30789, c.leave)
      .WindowStart()
      .Format(64, c.bitsPerSample, c.samplesPerPixel)
      .Tag(262, c.photometric)
      .Pieces(page, {7, 100})
      .WindowDone()
      .ScanDone()
      .PutInto(chain);
  const dptest::Taken taken = Drain(chain);
  // The list begins at the window start although tag 30789 went in before it: the chain must keep
  // that tag to itself. Tag 262 stands behind 256 here because Format sends the width last.
  std::vector<std::string> expected = {"window start",
                                       "tag 277=" + std::to_string(c.samplesPerPixel),
                                       "tag 258=" + std::to_string(c.bitsPerSample),
                                       "tag 259=1",
                                       "tag 256=64",
                                       "tag 262=" + std::to_string(c.photometric)};
  expected.insert(expected.end(), c.tags.begin(), c.tags.end());
  for (std::string e : {"data", "window done", "scan done"}) expected.push_back(e);
  EXPECT_THAT(taken.events, ElementsAreArray(expected));
  EXPECT_THAT(taken.data, ElementsAre(c.inverted ? Inverted(page) : page));
}

// Only the first row combines 8-bit gray, 262 at 1 and a taker that inverts, so only there is
// 30790=1 expected. The new 262=0 is announced with it, though the bytes pass unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, DataPathPhotometricLeft,
    ::testing::Values(LeftCase{"GrayLeft", 1, 1, 8, 1, false, {"tag 262=0", "tag 30790=1"}},
                      LeftCase{"GrayNotLeft", 0, 1, 8, 1, true, {"tag 262=0"}},
                      LeftCase{"GrayWhiteIsZeroLeft", 1, 1, 8, 0, false, {}},
                      LeftCase{"BilevelStillInverted", 1, 1, 1, 1, true, {"tag 262=0"}},
                      LeftCase{"ColourStillConverted", 1, 3, 8, 0, true, {"tag 262=2"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The taker's word is for the window it goes ahead of: a window without it, or with a 0, is
// converted here.
TEST(DataPathPhotometricLeftWindows, TheTakersWordHoldsForTheNextWindowOnly) {
  Chain chain;
  Script()
      .Tag(30789, 1)
      .WindowStart()
      .Format(4, 8, 1)
      .Tag(262, 1)
      .Data({0x00, 0x0F, 0xF0, 0xFF})
      .WindowDone()
      .WindowStart()
      .Tag(262, 1)
      .Data({0x01})
      .WindowDone()
      .Tag(30789, 1)
      .WindowStart()
      .Tag(262, 1)
      .Data({0x02})
      .WindowDone()
      .Tag(30789, 0)
      .WindowStart()
      .Tag(262, 1)
      .Data({0x03})
      .WindowDone()
      .ScanDone()
      .PutInto(chain);
  const dptest::Taken taken = Drain(chain);
  // The second window has no 30789 ahead of it, so 0x01 becomes 0xFE; the third has a 1 and keeps
  // 0x02; the fourth has a 0, so 0x03 becomes 0xFC.
  EXPECT_THAT(taken.data, ElementsAre(Bytes{0x00, 0x0F, 0xF0, 0xFF}, Bytes{0xFE}, Bytes{0x02}, Bytes{0xFC}));
}

TEST(DataPathPhotometricKernel, InvertsEveryByteOfAnyLength) {
  dptest::ForEachKernelLevel([&] {
    // The lengths lie on and around 8 and 32, so that whole blocks, leftovers and the empty range
    // are each tried.
    for (size_t n : {0, 1, 7, 8, 9, 31, 32, 33, 100}) {
      // One extra byte on each side shows whether the kernel writes outside its range. Starting at
      // data() + 1 also keeps the range off the vector's own alignment.
      Bytes bytes = dptest::RandomBytes(n + 2, static_cast<uint32_t>(n));
      const Bytes before = bytes;
      datapath::InvertBytes(bytes.data() + 1, n);
      for (size_t i = 0; i < bytes.size(); ++i) {
        const bool inside = i >= 1 && i <= n;
        EXPECT_EQ(bytes[i], inside ? static_cast<uint8_t>(~before[i]) : before[i]) << "length " << n << " byte " << i;
      }
    }
  });
}

}  // namespace
