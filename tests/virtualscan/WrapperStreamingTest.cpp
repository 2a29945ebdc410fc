// The streaming wrappers as the filter chain drives them: a page in pieces of 1, 7 and 64 lines,
// with and without an empty last piece, joins up to the page the whole-page call gives.

#include <functional>
#include <ostream>
#include <string>

#include "tests/virtualscan/CorrectorWrapperFixture.h"
#include "virtualscan/imagelib/Binalize.h"
#include "virtualscan/imagelib/ColorGapCorrect.h"
#include "virtualscan/imagelib/Edge.h"
#include "virtualscan/imagelib/ReduceMoire.h"

namespace {

using namespace imagelibtest;

// What a wrapper does with the pieces of one page, and with the page whole.
struct Driver {
  // Each call works in place: the raster goes in with source lines and is read afterwards as
  // output. The four share one wrapper object, so a Driver carries the state of the page it is
  // working on.
  std::function<bool(COxaImageRaster&)> first, middle, last, whole;
};

// `make` is a factory, not a finished Driver, so that each run over the page gets a new wrapper
// and nothing left from an earlier run can affect the result.
struct WrapperCase {
  const char* name;
  PageSpec page;
  std::function<Driver(const PageGenerator&)> make;
};
// GoogleTest finds this by argument type and prints the case's name instead of the struct's raw
// bytes.
void PrintTo(const WrapperCase& c, std::ostream* os) { *os << c.name; }

// Feeds the page from top to bottom and joins what comes back. With `emptyLast` no piece with
// lines goes to `last`; the closing call then gets a raster without any.
Lines ByPieces(const PageGenerator& page, const std::vector<uint8_t>& bytes, const Driver& d, uint32_t pieceLines,
               bool emptyLast) {
  Lines out;
  const uint32_t h = page.Length();
  for (uint32_t y = 0; y < h; y += pieceLines) {
    // The final piece may be shorter: 150 lines in pieces of 64 go as 64, 64 and 22.
    const uint32_t n = std::min(pieceLines, h - y);
    auto piece = RasterOf(PageInfo(page, n), bytes.data() + size_t{y} * page.LineBytes(), n);
    const bool last = !emptyLast && y + n == h;
    EXPECT_TRUE(y == 0 ? d.first(*piece) : last ? d.last(*piece) : d.middle(*piece)) << "line " << y;
    out.Append(*piece);
  }
  if (emptyLast) {
    COxaImageRaster none;
    // Gives the wrapper its end-of-page call; whatever it puts into the empty raster still belongs
    // to the page and is appended.
    EXPECT_TRUE(d.last(none));
    out.Append(none);
  }
  return out;
}

// Makes the reference result with a single call over the same source bytes that ByPieces cuts up.
Lines Whole(const PageGenerator& page, const std::vector<uint8_t>& bytes, const Driver& d) {
  auto image = RasterOf(PageInfo(page, page.Length()), bytes.data(), page.Length());
  EXPECT_TRUE(d.whole(*image));
  Lines out;
  out.Append(*image);
  return out;
}

class WrapperStreaming : public CorrectorWrappers, public ::testing::WithParamInterface<WrapperCase> {};

TEST_P(WrapperStreaming, PiecesJoinUpToTheWholePage) {
  const WrapperCase& c = GetParam();
  const PageGenerator page(c.page);
  const std::vector<uint8_t> bytes = page.RenderPage();
  const Lines whole = Whole(page, bytes, c.make(page));
  // Without this, two empty results would compare as equal and the test would pass on nothing.
  ASSERT_GT(whole.height, 0u);
  for (const uint32_t lines : {1u, 7u, 64u, page.Length()}) {
    for (const bool emptyLast : {false, true}) {
      if (lines == page.Length() && !emptyLast) continue;  // one piece that is also the last: the whole page
      SCOPED_TRACE(testing::Message() << lines << "-line pieces" << (emptyLast ? ", empty last piece" : ""));
      const Lines pieces = ByPieces(page, bytes, c.make(page), lines, emptyLast);
      EXPECT_EQ(pieces.height, whole.height);
      EXPECT_EQ(pieces.width, whole.width);
      // Compared as a plain truth value to keep pixel bytes out of the failure message.
      EXPECT_TRUE(pieces.bytes == whole.bytes);
    }
  }
}

// The lambdas hold the shared_ptr, which keeps the wrapper alive after this function returns.
Driver ColorGapDriver() {
  auto w = std::make_shared<COxaColorGapCorrect>();
  EXPECT_TRUE(w->Initialize());
  return {[w](COxaImageRaster& p) { return w->First(p); }, [w](COxaImageRaster& p) { return w->Mid(p); },
          [w](COxaImageRaster& p) { return w->Last(p); }, [w](COxaImageRaster& p) { return w->Whole(p); }};
}

Driver EdgeDriver() {
  auto w = std::make_shared<COxaEdge>();
  EXPECT_TRUE(w->Initialize());
  // Set once before any piece, so the pieces and the whole page are processed with the same
  // intensity.
  w->SetIntensity(120);
  return {[w](COxaImageRaster& p) { return w->Start(p); }, [w](COxaImageRaster& p) { return w->Continue(p); },
          [w](COxaImageRaster& p) { return w->Finish(p); }, [w](COxaImageRaster& p) { return w->Whole(p); }};
}

// As the normal chain: the source window is the page, the destination its size at the new resolution.
Driver MoireDriver(const PageGenerator& page, uint32_t dpi) {
  auto w = std::make_shared<COxaReduceMoire>();
  const uint32_t res = page.Spec().xres;
  // Multiplies before dividing because this is integer arithmetic: 1200 pixels from 300 to 200 dpi
  // give 1200 * 200 / 300 = 800, while 200 / 300 first would give 0.
  EXPECT_TRUE(w->Init(page.Width() * dpi / res, page.Length() * dpi / res, dpi, dpi, page.Width(), page.Length(), res,
                      res));
  return {[w](COxaImageRaster& p) { return w->First(p); },
          [w](COxaImageRaster& p) {
            // Checked before each middle piece and always ahead of Process. A page sent as one
            // piece plus an empty last one has no middle piece and never comes here.
            if (!w->InMiddle()) w->SetMiddle(p.GetImageInfo().Spp, p.GetImageInfo().Bps);
            return w->Process(p);
          },
          [w](COxaImageRaster& p) { return w->Last(p); }, [w](COxaImageRaster& p) { return w->Complete(p); }};
}

// This wrapper has one call for all pieces; what marks the end of a page is ReleaseHandle, so
// `last` and `whole` are the same function.
Driver BinalizeDriver(bool halftone) {
  auto w = std::make_shared<COxaBinalize>();
  EXPECT_TRUE(w->Initialize());
  w->Configure(halftone, 132, 132);
  const auto piece = [w](COxaImageRaster& p) { return w->Binalize(p); };
  const auto last = [w](COxaImageRaster& p) {
    // The result is kept first, so that the test sees Binalize's answer and the handle is released
    // even when it is false.
    const bool done = w->Binalize(p);
    w->ReleaseHandle();
    return done;
  };
  return {piece, piece, last, last};
}

// Every factory is given the page, though only the moire cases need its size and resolution.
const WrapperCase kWrappers[] = {
    {.name = "ColorGap", .page = SmallPage(DocumentKind::Text, PixelFormat::Rgb8, 150),
     .make = [](const PageGenerator&) { return ColorGapDriver(); }},
    {.name = "EdgeGray", .page = SmallPage(DocumentKind::Text, PixelFormat::Gray8, 150),
     .make = [](const PageGenerator&) { return EdgeDriver(); }},
    {.name = "EdgeColour", .page = SmallPage(DocumentKind::ColorPatches, PixelFormat::Rgb8, 150),
     .make = [](const PageGenerator&) { return EdgeDriver(); }},
    {.name = "Moire300To200", .page = SmallPage(DocumentKind::Halftone, PixelFormat::Gray8, 300),
     .make = [](const PageGenerator& p) { return MoireDriver(p, 200); }},
    {.name = "Moire300To600Colour", .page = SmallPage(DocumentKind::ColorPatches, PixelFormat::Rgb8, 300),
     .make = [](const PageGenerator& p) { return MoireDriver(p, 600); }},
    {.name = "BinalizeHalftone", .page = SmallPage(DocumentKind::Halftone, PixelFormat::Gray8, 150),
     .make = [](const PageGenerator&) { return BinalizeDriver(true); }},
};

// The names become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Wrappers, WrapperStreaming, ::testing::ValuesIn(kWrappers),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
