// The geometry step of the page pass with the real rotation, slant, free-rotation and direction
// libraries: generated sheets on the dark backing come out upright and of their size, and the
// step's failure rules hold.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "driver/filter/MultiScanList.h"
#include "driver/pipeline/PipelineStages.h"
#include "driver/pipeline/RotateImage.h"
#include "framework/queue/SDKMsgC.h"
#include "platform/folders/Folders.h"
#include "simulator/pages/PageGenerator.h"
#include "tests/driver/PipelineTestSupport.h"

namespace {

using m470sim::pages::DocumentKind;
using m470sim::pages::PageGenerator;
using m470sim::pages::PageSpec;
using m470sim::pages::PageTruth;
using m470sim::pages::PixelFormat;
using pipelinetest::PipelineFixture;

// ---- RotateImage against a plain reference ----

bool GetBit(const CImageInfo& image, int32_t x, int32_t y) {
  // The first pixel is the highest bit of a byte: x = 10 lies in byte 1 and is shifted down by 7 -
  // 2 = 5. The line offset is computed in 64 bits so that a large image cannot overflow it.
  return (image.GetPtr()[int64_t{y} * image.LinePitch() + x / 8] >> (7 - x % 8)) & 1;
}

// Order 1 stores each line as separate runs of red, green and blue that start Sync() bytes apart;
// otherwise the samples of a pixel lie side by side. The callers can thus compare images of
// different orders sample by sample.
uint8_t Sample(const CImageInfo& image, int32_t x, int32_t y, int32_t c) {
  const uint8_t* line = image.GetPtr() + int64_t{y} * image.LinePitch();
  if (image.Spp() == 3 && image.Order() == 1) return line[c * image.Sync() + x];
  return line[x * image.Spp() + c];
}

// The generator's sequence is fixed by its seed, so a failing case can be repeated, and two calls
// with equal arguments give equal images. The fill runs over GetSize() bytes of the buffer, not
// pixel by pixel.
std::unique_ptr<CImageInfo> Noise(int32_t w, int32_t h, int32_t bps, int32_t spp, int32_t order, uint32_t seed) {
  auto image = std::make_unique<CImageInfo>(w, h, bps, spp, order);
  std::mt19937 random(seed);
  for (uint32_t i = 0; i < image->GetSize(); ++i) image->GetPtr()[i] = static_cast<uint8_t>(random());
  return image;
}

TEST(RotateImage, TurnsEveryDepthExactlyByQuarterTurns) {
  struct Case {
    int32_t bps, spp, order, outOrder;
  };
  struct Size {
    int32_t w, h;
  };
  // The last two rows change the sample order while turning, from pixel order to line order and
  // back.
  const Case cases[] = {{1, 1, 0, 0}, {8, 1, 0, 0}, {8, 3, 0, 0}, {8, 3, 1, 1}, {8, 3, 0, 1}, {8, 3, 1, 0}};
  // Smaller than a tile, and several tiles with part tiles at the ends.
  for (const Size size : {Size{13, 7}, Size{150, 131}}) {
    for (const Case c : cases) {
      for (int32_t angle : {90, 180, 270, -90, 450}) {
        SCOPED_TRACE(std::to_string(size.w) + " x " + std::to_string(size.h) + ", " + std::to_string(c.bps * c.spp) +
                     " bits, order " + std::to_string(c.order) + " to " + std::to_string(c.outOrder) + ", " +
                     std::to_string(angle));
        const int32_t w = size.w, h = size.h;
        auto source = Noise(w, h, c.bps, c.spp, c.order, 5);
        // The remainder of a negative number is negative in C++, so 360 is added before the second
        // remainder: -90 becomes 270, and 450 becomes 90.
        const int32_t turn = ((angle % 360) + 360) % 360;
        const bool quarter = turn != 180;
        CImageInfo out(quarter ? h : w, quarter ? w : h, c.bps, c.spp, c.outOrder);
        ASSERT_EQ(RotateImage(out, *source, angle), 0);
        for (int32_t j = 0; j < out.Height(); ++j) {
          for (int32_t i = 0; i < out.Width(); ++i) {
            // 90: line j is column j read from the bottom up; 270: column w-1-j from the top down.
            const int32_t x = turn == 90 ? j : turn == 270 ? w - 1 - j : w - 1 - i;
            // Traced for 90 degrees, output pixel (0, 0) comes from source (0, h - 1): the bottom
            // left corner moves to the top left, which is a clockwise turn.
            const int32_t y = turn == 90 ? h - 1 - i : turn == 270 ? i : h - 1 - j;
            if (c.bps == 1) {
              ASSERT_EQ(GetBit(out, i, j), GetBit(*source, x, y)) << i << "," << j;
            } else {
              for (int32_t s = 0; s < c.spp; ++s) ASSERT_EQ(Sample(out, i, j, s), Sample(*source, x, y, s)) << i << "," << j;
            }
          }
        }
      }
    }
  }
}

// Widths around the kernels' steps (32 gray and 16 colour pixels, 8 x 8 and 16 x 16 blocks, bands of
// 256 columns) and heights around the blocks, into destinations of the same noise (the bits behind
// a 1-bit line's last pixel are kept): each form the processor has writes the plain form's bytes (a
// form it lacks gives way to the next narrower one).
TEST(RotateImage, EveryFormEqualsThePlainForm) {
  struct Case {
    int32_t bps, spp, order, outOrder;
  };
  const Case cases[] = {{1, 1, 0, 0}, {8, 1, 0, 0}, {8, 3, 0, 0}, {8, 3, 1, 1}, {8, 3, 0, 1}, {8, 3, 1, 0}};
  const int32_t widths[] = {1, 2, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 48, 49, 65, 130, 290};
  // The chosen form is a setting that outlives the call. A failed ASSERT leaves the test at once,
  // and this destructor still gives the following tests the widest form back.
  struct Restore {
    ~Restore() { LimitTurnForms(TurnForms::Avx2); }
  } restore;
  uint32_t seed = 1;
  for (const Case c : cases) {
    for (const int32_t w : widths) {
      for (const int32_t h : {1, 7, 9, 16, 17, 33}) {
        auto source = Noise(w, h, c.bps, c.spp, c.order, ++seed);
        for (const int32_t angle : {90, 180, 270}) {
          const bool quarter = angle != 180;
          const int32_t ow = quarter ? h : w, oh = quarter ? w : h;
          auto plain = Noise(ow, oh, c.bps, c.spp, c.outOrder, seed + 7);
          // The copy is taken before the plain turn overwrites the destination, so each faster
          // form can start from exactly the same bytes.
          const std::vector<uint8_t> before(plain->GetPtr(), plain->GetPtr() + plain->GetSize());
          LimitTurnForms(TurnForms::Plain);
          ASSERT_EQ(RotateImage(*plain, *source, angle), 0);
          for (const TurnForms form : {TurnForms::Words, TurnForms::Avx2}) {
            CImageInfo fast(ow, oh, c.bps, c.spp, c.outOrder);
            std::memcpy(fast.GetPtr(), before.data(), before.size());
            LimitTurnForms(form);
            ASSERT_EQ(RotateImage(fast, *source, angle), 0);
            // The comparison covers the whole buffer and not just the pixels, so a form that
            // writes behind the last pixel of a line fails even if the picture is right.
            ASSERT_EQ(std::memcmp(fast.GetPtr(), plain->GetPtr(), plain->GetSize()), 0)
                << "form " << static_cast<int>(form) << ", " << w << " x " << h << ", " << c.bps * c.spp
                << " bits, order " << c.order << " to " << c.outOrder << ", " << angle;
          }
        }
      }
    }
  }
}

TEST(RotateImage, RefusesOtherAnglesDepthsAndShapes) {
  auto gray = Noise(6, 4, 8, 1, 0, 1);
  // One destination has the source's shape and the other has its sides exchanged, so each refusal
  // below can be tied to the angle or to the shape.
  CImageInfo same(6, 4, 8, 1, 0), turned(4, 6, 8, 1, 0);
  // A turn by 0 or 360 degrees is refused as well; a caller that wants no turn has to copy the
  // page itself.
  for (int32_t angle : {0, 360, 45, -45, 1}) EXPECT_EQ(RotateImage(same, *gray, angle), -4433) << angle;
  EXPECT_EQ(RotateImage(same, *gray, 90), -4433);  // not turned
  EXPECT_EQ(RotateImage(turned, *gray, 180), -4433);
  auto deep = Noise(6, 4, 16, 1, 0, 1);
  // The destination has the right shape for a quarter turn, which leaves the 16-bit depth as the
  // reason for the refusal.
  CImageInfo deepOut(4, 6, 16, 1, 0);
  EXPECT_EQ(RotateImage(deepOut, *deep, 90), -4433);
}

// ---- The geometry step on generated sheets ----

constexpr uint32_t kDpi = 150;

// A 150 x 200 mm sheet on the backing, 25 mm in, in the given format (1-bit: a set bit is black).
struct Sheet {
  std::unique_ptr<CImageInfo> image;
  PageTruth truth;
};

// The bits argument is 1, 8 or 24, or 124 for 24-bit colour in line order. The truth returned with
// the image describes where the sheet really lies, and the tests measure the straightened page
// against it.
Sheet MakeSheet(double degrees, int32_t bits, DocumentKind kind = DocumentKind::Blank) {
  PageSpec spec;
  spec.xres = spec.yres = kDpi;
  spec.paperWidthMm = 150;
  spec.paperLengthMm = 200;
  spec.angleDegrees = degrees;
  spec.offsetXmm = 25;
  spec.offsetYmm = 25;
  // 260 mm at 150 dpi are 1535 lines. An upright sheet ends at 25 + 200 = 225 mm, so 35 mm of
  // backing remain below it and leave room for the corners of a turned one.
  spec.imageLength = static_cast<uint32_t>(260 * kDpi / 25.4);
  spec.format = bits == 24 ? PixelFormat::Rgb8 : bits == 124 ? PixelFormat::Rgb8LineOrder : PixelFormat::Gray8;
  spec.document.kind = kind;
  const PageGenerator page(spec);
  const std::vector<uint8_t> bytes = page.RenderPage();
  const int32_t w = static_cast<int32_t>(page.Width()), h = static_cast<int32_t>(page.Length());
  Sheet sheet;
  sheet.truth = page.Truth();
  // The generator is asked for gray in this case, and the 1-bit page is made here: levels below
  // 128 set their bit, so the dark backing becomes set bits and the paper clear ones.
  if (bits == 1) {
    sheet.image = std::make_unique<CImageInfo>(w, h, 1, 1, 0);
    std::memset(sheet.image->GetPtr(), 0, sheet.image->GetSize());
    sheet.image->SetWhiteIsZero(true);
    std::memset(sheet.image->GetPtr(), 0, sheet.image->GetSize());
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        if (bytes[size_t(y) * page.LineBytes() + x] < 128) {
          sheet.image->GetPtr()[int64_t{y} * sheet.image->LinePitch() + x / 8] |= uint8_t(0x80 >> (x % 8));
        }
      }
    }
  } else {
    const int32_t spp = bits == 8 ? 1 : 3, order = bits == 124 ? 1 : 0;
    // The second argument is the spacing the generator uses, a third of its line for line order
    // and the whole line otherwise. This keeps the two layouts alike, which the single copy of all
    // lines below depends on.
    sheet.image = std::make_unique<CImageInfo>(w, static_cast<int32_t>(bits == 124 ? page.LineBytes() / 3 : page.LineBytes()),
                                               h, 8, spp, order);
    std::memcpy(sheet.image->GetPtr(), bytes.data(), bytes.size());
  }
  sheet.image->SetResolution(kDpi, kDpi);
  return sheet;
}

// The level of a pixel, 255 white.
int32_t Level(const CImageInfo& image, int32_t x, int32_t y) {
  // A set bit is black when white is zero, and a clear bit is black when it is not, so the two
  // flags being equal means black in both conventions.
  if (image.Bps() == 1) return GetBit(image, x, y) == image.IsWhiteIsZero() ? 0 : 255;
  int32_t level = 0;
  // The brightest sample counts, so a colour pixel is called dark by the tests only when all three
  // samples are below 128.
  for (int32_t c = 0; c < image.Spp(); ++c) level = std::max<int32_t>(level, Sample(image, x, y, c));
  return level;
}

// Dark pixels along the outline of the w x h area at the origin, `inset` pixels in: an upright
// sheet at the origin has none; one turned by 0.1 degrees more than a few.
int32_t DarkOnOutline(const CImageInfo& image, int32_t w, int32_t h, int32_t inset) {
  int32_t dark = 0;
  // This loop takes the top and bottom edges and the next one the left and right. A dark corner
  // pixel is counted twice, which does not matter to callers that expect zero.
  for (int32_t x = inset; x < w - inset; ++x) dark += (Level(image, x, inset) < 128) + (Level(image, x, h - 1 - inset) < 128);
  for (int32_t y = inset; y < h - inset; ++y) dark += (Level(image, inset, y) < 128) + (Level(image, w - 1 - inset, y) < 128);
  return dark;
}

class SkewStages : public ::testing::Test, public PipelineFixture {
 protected:
  // Corners are given in the record's own resolution and not in page pixels: at 1200 against a
  // page of 150 dpi each pixel is 8 units, so a corner at pixel 100 is stored as 800.
  DESKEW_INFO Record(const PageTruth& t, int32_t resolution = 1200) {
    const auto at = [&](const m470sim::pages::PointF& p) {
      return DeskewPoint{static_cast<int32_t>(std::lround(p.x * resolution / kDpi)),
                         static_cast<int32_t>(std::lround(p.y * resolution / kDpi))};
    };
    DESKEW_INFO info;
    info.leftTop = at(t.leftTop), info.rightTop = at(t.rightTop);
    info.leftBottom = at(t.leftBottom), info.rightBottom = at(t.rightBottom);
    info.slantVector = {t.slantX, t.slantY};
    info.isPrecise = 1;
    info.resolution = resolution;
    return info;
  }
  // Describes the image to the step through tip. The state words are assigned and not merged, so
  // what an earlier case cleared or set there is gone; fields not named here, such as
  // AddScaleWidth, RotationAngle and lpDeskewInfo, keep their values.
  void Page(const CImageInfo& image, uint32_t state, uint32_t state2) {
    tip.ScannerState = state | SS_FRONT_SIDE | SS_GAMMA_ONLY | SS_EDGE_OFF;
    tip.ScannerState2 = state2;
    tip.XResolution = tip.YResolution = {int32_t(kDpi), 1};
    tip.ImageWidth = tip.TrueImageWidth = image.Width();
    tip.ImageLength = tip.TrueImageLength = image.Height();
    // Photometric 0 for 1-bit pages agrees with MakeSheet, where a set bit is black.
    tip.PhotometricInterpretation = image.Bps() == 1 ? 0 : 1;
  }
  // The tag values the step sent to the application.
  std::vector<int32_t> SentAngles() {
    std::vector<int32_t> values;
    // The queue is emptied completely, other messages included, so the next case of a loop does
    // not see the angles of this one.
    while (!driver.ExtInfoQueue().IsEmpty()) {
      std::unique_ptr<SDKMsgC> item = driver.ExtInfoQueue().Get(1000, {}, 0);
      if (const SDKMsgTagLongC* tag = SDKMsgAsTagLong(item.get()); tag && tag->GetTag() == 1841) {
        values.push_back(static_cast<int32_t>(tag->GetValue()));
      }
    }
    return values;
  }
  // The sheet's side turned upright by its corner record with automatic size, as the page flow runs it.
  OxaDriverC::ImagePtr CornerRecordSide(Sheet& sheet) {
    Page(*sheet.image, SS_SKEW_CORRECT | SS_AUTO_SIZE, SS2_IMAGE_ROT);
    // The record is a member because tip keeps just a pointer to it, which has to stay valid
    // during the call. The pointer is cleared afterwards so that a later page is not turned by
    // this sheet's corners.
    m_Record = Record(sheet.truth);
    tip.lpDeskewInfo = &m_Record;
    // The image is moved into the step, so sheet.image is empty from here on; the callers go on
    // using sheet.truth alone.
    OxaDriverC::ImagePtr out = driver.FLTSkewCorrection(std::move(sheet.image), &tip, kPageFlags, nullptr);
    tip.lpDeskewInfo = nullptr;
    return out;
  }
  DESKEW_INFO m_Record;
};

struct AngleCase {
  double degrees;
  int32_t bits;
};
// Each angle is paired with one format and not run with all of them, which keeps the list short
// while both directions, no turn at all and the four formats still occur.
const AngleCase kAngles[] = {{-10, 8}, {-3, 24}, {-0.3, 124}, {0, 8}, {0.3, 1}, {3, 8}, {10, 24}, {7, 1}};

TEST_F(SkewStages, TheCornerRecordGivesThePaperUprightAtItsSize) {
  for (const AngleCase& c : kAngles) {
    SCOPED_TRACE(std::to_string(c.degrees) + " degrees, " + std::to_string(c.bits) + " bits");
    Sheet sheet = MakeSheet(c.degrees, c.bits);
    auto out = CornerRecordSide(sheet);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(tip.IsSkewCorrect());
    // Three pixels at 150 dpi are about half a millimetre on a paper of roughly 886 x 1181 pixels.
    EXPECT_NEAR(out->Width(), sheet.truth.paperWidth, 3);
    EXPECT_NEAR(out->Height(), sheet.truth.paperLength, 3);
    // The page description has to follow the new image, since the turned page no longer has the
    // size that Page() entered.
    EXPECT_EQ(tip.ImageWidth, out->Width());
    EXPECT_EQ(tip.ImageLength, out->Height());
    EXPECT_EQ(DarkOnOutline(*out, out->Width(), out->Height(), 3), 0);
  }
}

// Loading the library again for every side costs the loader's mapping and relocations each time.
TEST_F(SkewStages, TheRotationLibraryStaysLoadedFromOneSideToTheNext) {
  Sheet sheet = MakeSheet(3, 8);
  auto out = CornerRecordSide(sheet);
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(tip.IsSkewCorrect());
  const std::string library = (platform::folders::SharedFiles() / "libTorvix.so").string();
  // RTLD_NOLOAD loads nothing and returns a handle only if the library is already in the process.
  // A handle returned this way counts as a reference, which is why it is closed again below.
  void* held = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(held, nullptr) << library << " was unloaded after the side";
  if (held) dlclose(held);
}

TEST_F(SkewStages, TheCornerRecordWithoutAutomaticSizeKeepsTheWindowWithTheSheetAtItsOrigin) {
  Sheet sheet = MakeSheet(-4, 8);
  // The window's size is noted before the call, because the image is moved away by it.
  const int32_t w = sheet.image->Width(), h = sheet.image->Height();
  Page(*sheet.image, SS_SKEW_CORRECT, SS2_IMAGE_ROT);
  m_Record = Record(sheet.truth);
  tip.lpDeskewInfo = &m_Record;
  auto out = driver.FLTSkewCorrection(std::move(sheet.image), &tip, kPageFlags, nullptr);
  tip.lpDeskewInfo = nullptr;
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->Width(), w);
  EXPECT_EQ(out->Height(), h);
  // The output is as large as the window, so the outline has to be checked at the paper's own
  // size; the origin is where the step is expected to put the sheet.
  const int32_t pw = static_cast<int32_t>(sheet.truth.paperWidth), pl = static_cast<int32_t>(sheet.truth.paperLength);
  EXPECT_EQ(DarkOnOutline(*out, pw, pl, 3), 0);
  EXPECT_GT(Level(*out, pw + 3, pl / 2), 128) << "white beyond the sheet where the source had none";
}

TEST_F(SkewStages, TheMeasuredSlantGivesThePaperUprightAtItsSize) {
  for (const AngleCase& c : kAngles) {
    SCOPED_TRACE(std::to_string(c.degrees) + " degrees, " + std::to_string(c.bits) + " bits");
    Sheet sheet = MakeSheet(c.degrees, c.bits, DocumentKind::Text);
    // Neither SS2_IMAGE_ROT nor a corner record is given, so the angle has to be found in the
    // picture itself. The truth is used just to judge the result.
    Page(*sheet.image, SS_SKEW_CORRECT | SS_AUTO_SIZE, 0);
    auto out = driver.FLTSkewCorrection(std::move(sheet.image), &tip, kPageFlags, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(tip.IsSkewCorrect());
    // The true size reported in tip is checked apart from the image's own size below, since the
    // two are separate results of the step.
    EXPECT_NEAR(tip.TrueImageWidth, sheet.truth.paperWidth, 3);
    EXPECT_NEAR(tip.TrueImageLength, sheet.truth.paperLength, 3);
    // The size is then settled on the straightened page.
    EXPECT_NEAR(out->Width(), sheet.truth.paperWidth, 3);
    EXPECT_NEAR(out->Height(), sheet.truth.paperLength, 3);
    // The new image must keep the meaning of its bits: a lost flag would turn black and white
    // around for whatever reads the page next.
    EXPECT_EQ(out->IsWhiteIsZero(), c.bits == 1);
    EXPECT_EQ(DarkOnOutline(*out, out->Width(), out->Height(), 3), 0);
  }
}

TEST_F(SkewStages, AnImpreciseRecordLeavesThePageAsScanned) {
  Sheet sheet = MakeSheet(5, 8);
  Page(*sheet.image, SS_SKEW_CORRECT, SS2_IMAGE_ROT);
  m_Record = Record(sheet.truth);
  // The corners stay correct and just the precision mark is taken away, so that mark alone must
  // keep the page from being turned.
  m_Record.isPrecise = 0;
  tip.lpDeskewInfo = &m_Record;
  const std::vector<uint8_t> before(sheet.image->GetPtr(), sheet.image->GetPtr() + sheet.image->GetSize());
  // The address is kept to show that the very same image comes back and not an equal copy. The
  // pointer owns nothing; it is compared after the image has moved into out.
  const CImageInfo* page = sheet.image.get();
  auto out = driver.FltDeskew(std::move(sheet.image), &tip, kPageFlags, nullptr);
  tip.lpDeskewInfo = nullptr;
  ASSERT_EQ(out.get(), page);
  // The flag stays set although nothing was turned: an imprecise record is not treated as a failed
  // deskew, unlike the cases of the next test.
  EXPECT_TRUE(tip.IsSkewCorrect());
  EXPECT_EQ(std::vector<uint8_t>(out->GetPtr(), out->GetPtr() + out->GetSize()), before);
}

// A failed deskew clips the page as if deskew had not been asked, and clears bit 0.
TEST_F(SkewStages, AFailedDeskewTakesTheClip) {
  struct Case {
    const char* what;
    uint32_t state2;
    // Each case spoils a good record in its own way; the two debug cases leave it alone and fail
    // through the tag.
    std::function<void(DESKEW_INFO&)> record;
    bool debugError;
  };
  const Case cases[] = {
      {"DebugDeskewError by the record", SS2_IMAGE_ROT, [](DESKEW_INFO&) {}, true},
      {"DebugDeskewError by the slant", 0, [](DESKEW_INFO&) {}, true},
      {"a paper of 63 pixels", SS2_IMAGE_ROT,
       [](DESKEW_INFO& r) {
         // Both right corners are placed 63 x 8 = 504 units from the left ones, and with 8 units
         // to a page pixel that is a paper 63 pixels wide.
         r.rightTop = {r.leftTop.x + 63 * 8, r.leftTop.y};
         r.rightBottom = {r.leftBottom.x + 63 * 8, r.leftBottom.y};
       },
       false},
      {"corners outside the image", SS2_IMAGE_ROT, [](DESKEW_INFO& r) { r.rightTop.x += 100000; }, false},
      {"corners crossed", SS2_IMAGE_ROT, [](DESKEW_INFO& r) { std::swap(r.leftBottom, r.rightBottom); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The tag is written for each case, so the error forced in the first two does not reach the
    // cases about the corners.
    Set("DebugDeskewError", c.debugError ? 1 : 0);
    Sheet sheet = MakeSheet(5, 8, DocumentKind::Text);
    Page(*sheet.image, SS_SKEW_CORRECT, c.state2);
    m_Record = Record(sheet.truth);
    m_Record.leftBottom = {m_Record.leftTop.x, m_Record.leftBottom.y};  // a rectangle for the paper case
    // The corners are squared before the case's own change. The paper case measures from the left
    // corners, so the other order would move them after they had been used.
    m_Record.rightBottom = {m_Record.rightTop.x, m_Record.rightBottom.y};
    c.record(m_Record);
    tip.lpDeskewInfo = &m_Record;
    // The width of 500 pixels is narrower than the scanned page, so the width checked below can
    // tell the clip from a page returned unchanged.
    tip.AddScaleWidth = 500;  // the clip keeps the window's width
    auto out = driver.FltDeskew(std::move(sheet.image), &tip, kPageFlags, nullptr);
    tip.lpDeskewInfo = nullptr;
    ASSERT_NE(out, nullptr);
    EXPECT_FALSE(tip.IsSkewCorrect());
    // The clip is the fallback: a page still comes back, cut to the width asked for, and the
    // cleared skew flag tells later steps that it was not straightened.
    EXPECT_EQ(out->Width(), 500);
  }
  Set("DebugDeskewError", 0);
}

TEST_F(SkewStages, WithoutDeskewOrSizeThePageTakesTheLengthTheApplicationWasTold) {
  for (int32_t bits : {1, 8}) {
    SCOPED_TRACE(bits);
    auto page = std::make_unique<CImageInfo>(40, 10, bits, 1, 0);
    std::memset(page->GetPtr(), bits == 1 ? 0x00 : 0xC8, page->GetSize());
    Page(*page, 0, 0);
    // The page has 10 lines and the application was told 11, so one line has to be added at the
    // end. Later the length is set to 7, and the same page must lose lines instead.
    tip.ImageLength = 11;
    auto out = driver.FLTSkewCorrection(std::move(page), &tip, kPageFlags, nullptr);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->Height(), 11);
    // This is the eleventh line, index 10, the one that the step had to add.
    const uint8_t* last = out->GetPtr() + 10 * int64_t{out->LinePitch()};
    // Black: 1-bit pages of photometric 0 set their bits, gray ones are 0 without a gamma.
    EXPECT_EQ(last[0], bits == 1 ? 0xFF : 0x00);
    EXPECT_EQ(out->GetPtr()[0], bits == 1 ? 0x00 : 0xC8);
    tip.ImageLength = 7;
    // The lengthened page is passed in again, so the cut is tested on an image the step made
    // itself.
    out = driver.FLTSkewCorrection(std::move(out), &tip, kPageFlags, nullptr);
    EXPECT_EQ(out->Height(), 7);
  }
}

TEST_F(SkewStages, AColourPageTurnedByTheFixedRotationIsUpsideDownAtItsSize) {
  auto page = Noise(30, 20, 8, 3, 0, 9);
  // The same size and seed give the same noise. The second image is needed for the comparison
  // because the first is moved into the step.
  auto copy = Noise(30, 20, 8, 3, 0, 9);
  Page(*page, 0, 0);
  tip.RotationAngle = 180;
  auto out = driver.FLTSkewCorrection(std::move(page), &tip, kPageFlags, nullptr);
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(out->Width(), 30);
  ASSERT_EQ(out->Height(), 20);
  // After a half turn the first pixel is the source's last, (29, 19). All three samples are
  // compared, so a turn that also reversed the colour order would be noticed.
  for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(Sample(*out, 0, 0, c), Sample(*copy, 29, 19, c));
  EXPECT_EQ(Sample(*out, 29, 19, 1), Sample(*copy, 0, 0, 1));
}

// A text page cut from a rendered sheet, turned clockwise by k: 1-bit (a set bit black), gray or
// colour.
std::unique_ptr<CImageInfo> TextPage(int32_t k, int32_t bits = 1) {
  // The sheet is rendered without skew, so its sides run along the lines and columns and a plain
  // rectangle can be cut out of it.
  Sheet sheet = MakeSheet(0, bits, DocumentKind::Text);
  const PageTruth& t = sheet.truth;
  // Four pixels are left off on each side, so no backing comes into the cut page and its edge is
  // paper all round.
  const int32_t inset = 4, w = t.width - 2 * inset, h = t.height - 2 * inset;
  const int32_t bps = bits == 1 ? 1 : 8, spp = bits == 24 ? 3 : 1;
  CImageInfo upright(w, h, bps, spp, 0);
  if (bits == 1) upright.SetWhiteIsZero(true);
  // The 1-bit path below only sets bits, so the page has to start as all zeros.
  std::memset(upright.GetPtr(), 0, upright.GetSize());
  const int32_t pixelBytes = bits == 1 ? 0 : spp;
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* line = upright.GetPtr() + int64_t{y} * upright.LinePitch();
    const uint8_t* from = sheet.image->GetPtr() + int64_t{t.top + inset + y} * sheet.image->LinePitch();
    if (bits != 1) {
      std::memcpy(line, from + int64_t{t.left + inset} * pixelBytes, size_t(w) * size_t(pixelBytes));
      continue;
    }
    // The cut may begin in the middle of a byte, so 1-bit lines are moved pixel by pixel, where
    // the deeper formats can copy whole lines.
    for (int32_t x = 0; x < w; ++x) {
      if (GetBit(*sheet.image, t.left + inset + x, t.top + inset + y)) line[x / 8] |= uint8_t(0x80 >> (x % 8));
    }
  }
  upright.SetResolution(kDpi, kDpi);
  const bool quarter = k % 180 == 90;
  auto out = std::make_unique<CImageInfo>(quarter ? h : w, quarter ? w : h, bps, spp, 0);
  if (bits == 1) out->SetWhiteIsZero(true);
  out->SetResolution(kDpi, kDpi);
  // RotateImage refuses an angle of 0, so an upright page is copied. Both images have the same
  // size and format, and one copy of the buffer is enough.
  if (k == 0) {
    std::memcpy(out->GetPtr(), upright.GetPtr(), upright.GetSize());
  } else {
    // An ASSERT cannot be used here because the function returns a value; a refused turn is
    // recorded as a failure and the page is still handed back.
    EXPECT_EQ(RotateImage(*out, upright, k), 0);
  }
  return out;
}

TEST_F(SkewStages, TheTextDirectionIsReportedAndTurnedBack) {
  struct Case {
    int32_t turned;   // the page as scanned, turned clockwise from upright
    bool autoSize;
    int32_t tag;      // 1 upright, 2 90, 3 180, 4 270
    bool turnedBack;
  };
  // The tag names the clockwise turn that makes the page upright again: a page turned by 270 needs
  // 90 more and reports 2. A half turn is undone without automatic size, while the quarter turns
  // are undone only in the rows that have it.
  const Case cases[] = {
      {0, false, 1, true}, {180, false, 3, true}, {270, false, 2, false}, {90, false, 4, false},
      {270, true, 2, true}, {90, true, 4, true},
  };
  for (const int32_t bits : {1, 8, 24}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(bits) + " bits, turned " + std::to_string(c.turned) +
                   (c.autoSize ? " with automatic size" : ""));
      auto page = TextPage(c.turned, bits);
      // Width and height are taken now because the page is moved into the step, and the checks
      // below compare the result with the size before it.
      const int32_t w = page->Width(), h = page->Height();
      Page(*page, SS_RECOGNIZE_DIRECTION | (c.autoSize ? uint32_t{SS_AUTO_SIZE} : 0u), 0);
      // Automatic size finds no backing around a cut page: the whole page is the sheet.
      auto out = driver.FLTSkewCorrection(std::move(page), &tip, kPageFlags, nullptr);
      ASSERT_NE(out, nullptr);
      // The list must hold exactly one value, so a direction reported twice fails as well as a
      // wrong one.
      EXPECT_EQ(SentAngles(), std::vector<int32_t>{c.tag});
      // The sides are exchanged only if a quarter turn was really undone; a page that is just
      // reported keeps its scanned height.
      const bool quarter = c.turned % 180 == 90 && c.turnedBack;
      EXPECT_EQ(out->Height(), quarter ? w : h);
      if (c.turnedBack) {
        // Upright again: equal to the page cut upright.
        auto upright = TextPage(0, bits);
        EXPECT_EQ(out->Height(), upright->Height());
        int64_t differ = 0;
        for (int32_t y = 0; y < upright->Height(); y += 3) {
          // Every third pixel of every third line is compared, about one in nine. Turns by
          // quarters move pixels without mixing them, so the result can be required to be equal
          // and not merely close.
          for (int32_t x = 0; x < upright->Width(); x += 3) differ += Level(*out, x, y) != Level(*upright, x, y);
        }
        EXPECT_EQ(differ, 0);
      }
    }
  }
}

}  // namespace
