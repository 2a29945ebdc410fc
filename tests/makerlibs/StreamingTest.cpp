// Every streaming function of the library, fed a page in pieces of 1, 7 and 64 lines and with an
// empty last piece, gives the page it gives when fed whole, byte for byte; the last call hands back
// the held lines.

#include <functional>
#include <string>

#include "tests/makerlibs/CorrectorFixture.h"

namespace {

using namespace roruztest;
using m470sim::pages::DocumentKind;

// Renders one page per table row, runs a corrector over it in a single piece, and takes that
// result as the reference for runs of the same page in smaller pieces. A row joins the page's
// description to a lambda that calls one method of the fixture, so the test body knows nothing of
// the corrector's other arguments. The rendered page is passed as const to each run, which returns
// its own image to compare.
struct StreamCase {
  const char* name;
  DocumentKind document;
  PixelFormat format;
  uint32_t res;
  std::function<Image(Correctors&, const Image&, uint32_t pieceLines, bool emptyLast)> run;
};

// The test object is itself a Correctors, which is why the body can hand *this to a row's run.
class Streaming : public Correctors, public ::testing::WithParamInterface<StreamCase> {};

Image Page(const StreamCase& c) {
  PageSpec spec;
  spec.document.kind = c.document;
  spec.format = c.format;
  spec.xres = spec.yres = c.res;
  spec.paperWidthMm = 60;
  spec.paperLengthMm = 50;
  spec.imageWidth = static_cast<uint32_t>(70 * c.res / 25.4);
  spec.channelShiftLines = {0.0, 1.0 / 3, 2.0 / 3};
  return Render(PageGenerator(spec));
}

TEST_P(Streaming, PiecesGiveTheWholePage) {
  const StreamCase& c = GetParam();
  const Image page = Page(c);
  const Image whole = c.run(*this, page, page.info.Height, false);
  // Two empty results would compare equal, so without this a corrector that returns nothing would
  // pass.
  ASSERT_GT(whole.info.Height, 0u);
  for (const uint32_t lines : {1u, 7u, 64u}) {
    for (const bool emptyLast : {false, true}) {
      SCOPED_TRACE(testing::Message() << lines << "-line pieces" << (emptyLast ? ", empty last piece" : ""));
      const Image pieces = c.run(*this, page, lines, emptyLast);
      ASSERT_EQ(pieces.info.Height, whole.info.Height) << "held lines come back at the last call";
      EXPECT_TRUE(pieces.bytes == whole.bytes);
    }
  }
  // For rows that pass the flag on, the call carrying the whole page is no longer the last one.
  EXPECT_EQ(c.run(*this, page, page.info.Height, true).bytes, whole.bytes);
}

// Pieces of 1 line make the library hold lines across many calls.
const StreamCase kCases[] = {
    {.name = "ColorGap", .document = DocumentKind::Text, .format = PixelFormat::Rgb8, .res = 150,
     .run = [](Correctors& f, const Image& p, uint32_t n, bool e) { return f.ColorGap(p, n, e); }},
    {.name = "EdgeGray", .document = DocumentKind::Text, .format = PixelFormat::Gray8, .res = 150,
     .run = [](Correctors& f, const Image& p, uint32_t n, bool e) { return f.Edge(p, n, 90, e); }},
    {.name = "EdgeColour", .document = DocumentKind::ColorPatches, .format = PixelFormat::Rgb8, .res = 150,
     .run = [](Correctors& f, const Image& p, uint32_t n, bool e) { return f.Edge(p, n, 90, e); }},
    {.name = "Moire300To200", .document = DocumentKind::Halftone, .format = PixelFormat::Gray8, .res = 300,
     .run = [](Correctors& f, const Image& p, uint32_t n, bool e) { return f.Moire(p, 200, n, e); }},
    {.name = "Moire600To150Colour", .document = DocumentKind::ColorPatches, .format = PixelFormat::Rgb8, .res = 600,
     .run = [](Correctors& f, const Image& p, uint32_t n, bool e) { return f.Moire(p, 150, n, e); }},
    {.name = "Moire300To600", .document = DocumentKind::Text, .format = PixelFormat::Gray8, .res = 300,
     .run = [](Correctors& f, const Image& p, uint32_t n, bool e) { return f.Moire(p, 600, n, e); }},
    {.name = "BinalizeHalftone", .document = DocumentKind::Halftone, .format = PixelFormat::Gray8, .res = 150,
     .run = [](Correctors& f, const Image& p, uint32_t n, bool) { return f.Binalize(p, n, true, 132); }},
};

// The row's name ends the test's name, so names must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Library, Streaming, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
