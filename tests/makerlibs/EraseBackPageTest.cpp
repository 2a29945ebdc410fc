// Show-through removal: faint mirrored text of the back page goes to white; the text of the page
// itself and coloured areas stay as they were.

#include <algorithm>

#include "tests/makerlibs/CorrectorFixture.h"

namespace {

using namespace roruztest;
using m470sim::pages::DocumentKind;

// The page's own text printed over the show-through of its back.
Image TextOverShowThrough() {
  PageSpec spec;
  spec.format = PixelFormat::Rgb8;
  spec.xres = spec.yres = 150;
  spec.paperWidthMm = 80;
  spec.paperLengthMm = 80;
  spec.imageWidth = 520;
  // Two renders of one spec, differing only in kind and seed, keep the same format and size, so
  // their bytes line up for the merge below.
  spec.document.kind = DocumentKind::ShowThrough;
  Image page = Render(PageGenerator(spec));
  spec.document.kind = DocumentKind::Text;
  spec.seed = 7;
  const Image text = Render(PageGenerator(spec));
  // The darker sample wins, as ink does on paper: text at 30 over show-through at 210 gives 30,
  // while blank paper at 250 leaves the 210.
  for (size_t i = 0; i < page.bytes.size(); ++i) page.bytes[i] = std::min(page.bytes[i], text.bytes[i]);
  return page;
}

// Level is the same for every test; only the setting varies.
RorUzEraseBackPageRecord EraseRecord(uint32_t setting) {
  return RorUzEraseBackPageRecord{.Size = sizeof(RorUzEraseBackPageRecord), .Setting = setting, .Level = 30};
}

TEST_F(Correctors, ShowThroughGoesTextStays) {
  const Image page = TextOverShowThrough();
  // The call works in place on this copy, so page keeps the values from before for the comparison.
  Image out = page;
  RorUzEraseBackPageRecord r = EraseRecord(4);
  ASSERT_EQ(eraseBackPage(&out.info, &out.info, &r), 1);
  // The limits expected at setting 4: samples from 200 up turn white, those up to 184 stay. Values
  // between, such as 190, are held to neither check.
  constexpr uint8_t kWhitePoint = 200, kRampStart = 184;
  size_t showThrough = 0, text = 0;
  // Steps by pixel and looks at the first of its three samples only.
  for (size_t i = 0; i < page.bytes.size(); i += 3) {
    const uint8_t before = page.bytes[i], after = out.bytes[i];
    if (before >= kWhitePoint && before < 240) ++showThrough;
    if (before < 128) ++text;
    if (before >= kWhitePoint) {
      ASSERT_EQ(after, 255) << "pixel " << i / 3 << " was " << int{before};
    }
    if (before <= kRampStart) {
      ASSERT_EQ(after, before) << "pixel " << i / 3;
    }
  }
  // Without enough pixels of both kinds the checks in the loop could pass on a page that never put
  // them to work.
  EXPECT_GT(showThrough, 1000u) << "the page shows its back";
  EXPECT_GT(text, 1000u) << "and has text of its own";
}

struct PixelCase {
  const char* name;
  uint8_t r, g, b;
  uint32_t setting;
  bool erased;
};

// Level 30 bounds the spread of a pixel's samples: 235 - 205 = 30 is still erased, 240 - 200 = 40
// is kept. The setting moves the brightness limit: 160 goes white at 8, though 4 keeps everything
// up to 184.
const PixelCase kPixels[] = {
    {.name = "FaintGray", .r = 215, .g = 213, .b = 214, .setting = 4, .erased = true},
    {.name = "PaleButColoured", .r = 240, .g = 200, .b = 200, .setting = 4, .erased = false},
    {.name = "ChromaAtTheLevel", .r = 235, .g = 205, .b = 205, .setting = 4, .erased = true},
    {.name = "DarkGray", .r = 120, .g = 120, .b = 120, .setting = 9, .erased = false},
    {.name = "StrongSettingReachesLower", .r = 160, .g = 160, .b = 160, .setting = 8, .erased = true},
    {.name = "SettingZeroErasesNothing", .r = 250, .g = 250, .b = 250, .setting = 0, .erased = false},
};

TEST_F(Correctors, ShowThroughRuleByPixel) {
  for (const PixelCase& c : kPixels) {
    SCOPED_TRACE(c.name);
    Image one(1, 1, 8, 3);
    one.bytes = {c.r, c.g, c.b};
    one.Refresh();
    RorUzEraseBackPageRecord r = EraseRecord(c.setting);
    ASSERT_EQ(eraseBackPage(&one.info, &one.info, &r), 1);
    if (c.erased) {
      EXPECT_EQ(one.bytes, (std::vector<uint8_t>{255, 255, 255}));
    } else {
      EXPECT_EQ(one.bytes, (std::vector<uint8_t>{c.r, c.g, c.b}));
    }
  }
}

// Failure is 0 here, as the caller expects of this function, with the reason in the last error.
TEST_F(Correctors, ShowThroughReportsFailureAsZero) {
  Image gray(8, 2, 8, 1);
  RorUzEraseBackPageRecord r = EraseRecord(4);
  EXPECT_EQ(eraseBackPage(&gray.info, &gray.info, &r), 0);
  EXPECT_EQ(lastError(), kRorUzBadImage);
  Image colour(8, 2, 8, 3);
  // The image is a valid colour one now, so the wrong record size alone must cause the failure.
  r.Size = 16;
  EXPECT_EQ(eraseBackPage(&colour.info, &colour.info, &r), 0);
  EXPECT_EQ(lastError(), kRorUzBadRecord);
}

}  // namespace
