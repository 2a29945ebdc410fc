/*
 * Holds a page in memory and drives the library's correctors over it, so that a test gets a
 * finished page from one call. Image pairs pixels with the descriptor the library reads and
 * writes; Correctors looks the exports up before each test. The run helpers cut the page with
 * ForPieces, give each call a destination large enough for the lines it may return, trim it to the
 * Height the call reports and append it to the output. One record lives through a whole run,
 * because it carries the handle and held-line counts from call to call.
 */
#pragma once
// The image library's correcting and output functions as the virtual scanner reaches them, and
// the ways its callers feed them a page: whole, or in pieces with the held lines coming back at the
// last call (as the wrappers do, sizes of the destinations included).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/makerlibs/RorUzFixture.h"

namespace roruztest {

// An image in memory with its descriptor.
struct Image {
  // info.Image points into bytes, so whatever changes or moves bytes must end with Refresh.
  RorUzImageInfo info{};
  std::vector<uint8_t> bytes;

  Image() { info.StructSize = sizeof info; }
  Image(uint32_t width, uint32_t height, uint32_t bps, uint32_t spp, uint32_t res = 300) {
    info.StructSize = sizeof info;
    info.Width = width;
    info.Height = height;
    info.Bps = bps;
    info.Spp = spp;
    // Bytes in a line, rounded up: 10 pixels of 1 bit give (10 + 7) / 8 = 2. The product is taken
    // in 64 bits so that wide lines do not overflow before the division.
    info.Sync = static_cast<uint32_t>((uint64_t{width} * bps * spp + 7) / 8);
    info.XRes = info.YRes = res;
    bytes.assign(uint64_t{info.Sync} * height, 0);
    Refresh();
  }
  // A default copy would leave the new descriptor pointing at the other image's pixels; the copies
  // and moves here all point it back at their own.
  Image(const Image& other) : info(other.info), bytes(other.bytes) { Refresh(); }
  Image(Image&& other) noexcept : info(other.info), bytes(std::move(other.bytes)) { Refresh(); }
  Image& operator=(const Image& other) {
    info = other.info;
    bytes = other.bytes;
    Refresh();
    return *this;
  }
  Image& operator=(Image&& other) noexcept {
    info = other.info;
    bytes = std::move(other.bytes);
    Refresh();
    return *this;
  }

  // An image without lines gets a null address and size 0.
  void Refresh() {
    info.Image = bytes.empty() ? nullptr : bytes.data();
    info.Size = static_cast<uint32_t>(bytes.size());
  }
  uint8_t* Row(uint32_t y) { return bytes.data() + uint64_t{info.Sync} * y; }
  const uint8_t* Row(uint32_t y) const { return bytes.data() + uint64_t{info.Sync} * y; }
  // Keeps the first n lines (the Height a call returned).
  void Cut(uint32_t n) {
    // Calls write the returned line count into info.Height but cannot shorten the vector; cutting
    // to that count brings the two back into step.
    info.Height = n;
    bytes.resize(uint64_t{info.Sync} * n);
    Refresh();
  }
  // Lines [first, first + count).
  Image Lines(uint32_t first, uint32_t count) const {
    Image piece;  // not a copy of the page: pieces of one line would copy it line by line
    // This brings the page's own address along; Refresh below replaces it. The range must lie
    // inside the page, as it is not checked.
    piece.info = info;
    piece.info.Height = count;
    piece.bytes.assign(bytes.begin() + uint64_t{info.Sync} * first,
                       bytes.begin() + uint64_t{info.Sync} * (first + count));
    piece.Refresh();
    return piece;
  }
  void Append(const Image& more) {
    if (more.info.Height == 0) return;
    // An empty image has no format yet, so it takes over the first piece whole. Later pieces must
    // have the same line size, since their bytes are simply joined on.
    if (info.Height == 0) {
      *this = more;
      return;
    }
    bytes.insert(bytes.end(), more.bytes.begin(), more.bytes.end());
    info.Height += more.info.Height;
    Refresh();
  }
};

// A generated page as one image.
inline Image Render(const PageGenerator& page) {
  std::vector<uint8_t> bytes = page.RenderPage();
  Image image;
  image.info = Describe(page, bytes, 0, page.Length());
  image.bytes = std::move(bytes);
  // Describe saw the local vector; the descriptor must refer to the one the image now owns.
  image.Refresh();
  return image;
}

class Correctors : public RorUzLibrary {
 public:
  void SetUp() override {
    RorUzLibrary::SetUp();
    const auto bind = [&](auto& slot, const char* name) {
      // The member's declared type, stripped of reference and pointer, is the signature asked for,
      // so the compiler cannot notice a name paired with the wrong member.
      slot = m_Library.Resolve<std::remove_pointer_t<std::remove_reference_t<decltype(slot)>>>(name);
      // This leaves only the lambda, so the remaining names are still looked up; gtest then skips
      // the test body because of the fatal failure.
      ASSERT_NE(slot, nullptr) << name;
    };
    bind(colorGapCorrect, "ColorGapCorrect");
    bind(releaseColorGap, "ReleaseColorGapHandle");
    bind(reduceMoire, "ReduceMoire");
    bind(maskFilterH, "MaskFilterH");
    bind(maskFilterV, "MaskFilterV");
    bind(resolutionConvertH, "ResolutionConvertH");
    bind(resolutionConvertV, "ResolutionConvertV");
    bind(eraseBackPage, "EraseBackPage");
    bind(createColorDrop, "CreateFullColorDropHandle");
    bind(setColorDrop, "SetFullColorDropInfo");
    bind(colorDrop, "FullColorDropFilterImage");
    bind(releaseColorDrop, "ReleaseFullColorDropHandle");
    bind(getGammaData, "GetGammaData");
    bind(gammaFuncEx, "GammaFuncEx");
    bind(createEdge, "CreateEdgeFuncHandle");
    bind(edgeStart, "EdgeFuncStartEx");
    bind(edgeCont, "EdgeFuncContEx");
    bind(edgeFinish, "EdgeFuncFinishEx");
    bind(edgeWhole, "EdgeFuncEx");
    bind(releaseEdge, "ReleaseEdgeFuncHandle");
    bind(binalize, "BinalizeRectEx");
    bind(createBinalize, "CreateBinalizeHandle");
    bind(releaseBinalize, "ReleaseBinalizeHandle");
  }

  // ---- the callers' ways, one function each ----

  // A colour-gap run over the pieces (whole page: one call with the last-call flag).
  Image ColorGap(const Image& page, uint32_t pieceLines, bool emptyLast = false) {
    RorUzColorGapRecord r{};
    r.Size = sizeof r;
    Image out;
    ForPieces(page, pieceLines, emptyLast, [&](Image piece, bool last) {
      r.LastCall = last ? 1 : 0;
      Image dst = piece;
      // The last call also returns the lines held back earlier: a piece of 5 lines with 1 held
      // needs room for 6. Earlier calls fit in a copy of the piece.
      if (last) dst = Image(page.info.Width, piece.info.Height + r.HeldLines, 8, 3);
      const int32_t code = colorGapCorrect(&dst.info, &piece.info, &r);
      EXPECT_EQ(code, kRorUzOk);
      dst.Cut(dst.info.Height);
      out.Append(dst);
    });
    EXPECT_EQ(r.Handle, 0u) << "the last call closes the run";
    return out;
  }

  // An edge run: start, continue, finish (whole page: EdgeFuncEx).
  Image Edge(const Image& page, uint32_t pieceLines, uint32_t intensity, bool emptyLast = false) {
    RorUzEdgeRecord r{};
    r.Size = sizeof r;
    const bool colour = page.info.Spp == 3;
    r.Intensity = intensity + (colour ? kEdgeColorBias : 0);
    r.Mode = colour ? kEdgeColorMode : 0;
    // Only colour runs create their handle beforehand; a gray run starts with handle 0.
    if (colour) {
      EXPECT_EQ(createEdge(&r), kRorUzOk);
    }
    Image out;
    uint64_t held = 0;
    bool first = true;
    // An empty last piece needs a separate finish call, so it rules out the one-call form even
    // when the page fits one piece.
    const bool whole = pieceLines >= page.info.Height && !emptyLast;
    ForPieces(page, pieceLines, emptyLast, [&](Image piece, bool last) {
      Image dst = piece;
      if (last && !whole) dst = Image(page.info.Width, static_cast<uint32_t>(piece.info.Height + held), 8, page.info.Spp);
      RorUzEdgeFn* call = whole ? edgeWhole : last ? edgeFinish : first ? edgeStart : edgeCont;
      EXPECT_EQ(call(&dst.info, &piece.info, &r), kRorUzOk);
      // Lines fed less lines returned are what the library still holds, and the finish needs room
      // for them on top of its piece. Adding before subtracting keeps the unsigned count from
      // passing below zero when the finish returns more than it was fed.
      held += piece.info.Height;
      held -= dst.info.Height;
      dst.Cut(dst.info.Height);
      out.Append(dst);
      first = false;
    });
    EXPECT_EQ(r.Handle, 0u);
    return out;
  }

  // Moire reduction from the page's resolution to dstRes, pieces as the wrapper sends them.
  Image Moire(const Image& page, uint32_t dstRes, uint32_t pieceLines, bool emptyLast = false) {
    RorUzMoireRecord r = MoireRecord(page, dstRes);
    // MoireRecord sets the start phase, and this call without images opens the run before any
    // piece is sent.
    EXPECT_EQ(reduceMoire(nullptr, nullptr, &r), kRorUzOk);
    Image out;
    bool first = true;
    const bool whole = pieceLines >= page.info.Height && !emptyLast;
    ForPieces(page, pieceLines, emptyLast, [&](Image piece, bool last) {
      r.Phase = whole ? kMoireWholePage : last ? kMoireLast : first ? kMoireFirst : kMoireMiddle;
      first = false;
      if (r.Phase == kMoireLast && r.SavedLine2 != 0) {
        // The last source must be longer by SavedLine2 lines: the piece goes on top and the added
        // lines stay zero.
        Image padded(page.info.Width, piece.info.Height + r.SavedLine2, 8, page.info.Spp, page.info.XRes);
        if (piece.info.Height != 0) std::memcpy(padded.bytes.data(), piece.bytes.data(), piece.bytes.size());
        piece = padded;
      }
      // With no lines and nothing saved there is nothing to send; the release below still ends the
      // run.
      if (piece.info.Height == 0) return;
      // The piece's share of the output, rounded down, plus 5 spare lines: with 600 lines going to
      // 400, a piece of 41 gives 27 + 5 = 32.
      const uint32_t rows = r.DstLength * piece.info.Height / r.SrcLength + 5;
      Image dst(r.DstWidth, rows, 8, page.info.Spp, dstRes);
      EXPECT_EQ(reduceMoire(&dst.info, &piece.info, &r), kRorUzOk);
      dst.Cut(dst.info.Height);
      out.Append(dst);
    });
    r.Phase = kMoireRelease;
    EXPECT_EQ(reduceMoire(nullptr, nullptr, &r), kRorUzOk);
    EXPECT_EQ(r.Handle, 0u);
    return out;
  }

  // Sizes scale by the ratio of resolutions and round down: 2480 pixels from 300 to 200 dpi become
  // 1653. The page's resolutions must not be zero.
  RorUzMoireRecord MoireRecord(const Image& page, uint32_t dstRes) {
    RorUzMoireRecord r{};
    r.Size = sizeof r;
    r.Phase = kMoireStart;
    r.SrcXRes = page.info.XRes;
    r.SrcYRes = page.info.YRes;
    r.SrcWidth = page.info.Width;
    r.SrcLength = page.info.Height;
    r.DstXRes = r.DstYRes = dstRes;
    r.DstWidth = static_cast<uint32_t>(uint64_t{page.info.Width} * dstRes / page.info.XRes);
    r.DstLength = static_cast<uint32_t>(uint64_t{page.info.Height} * dstRes / page.info.YRes);
    return r;
  }

  // Bi-level pieces of a page; the run's handle released at the end.
  Image Binalize(const Image& page, uint32_t pieceLines, bool halftone, uint32_t slice) {
    RorUzBinalizeRecord r{};
    r.Size = sizeof r;
    r.Halftone = halftone ? 1 : 0;
    r.Slice1 = r.Slice2 = slice;
    Image out;
    // No lines are held here, so each piece gives as many lines as it has and the last-piece flag
    // is ignored.
    ForPieces(page, pieceLines, false, [&](Image piece, bool) {
      Image dst(page.info.Width, piece.info.Height, 1, 1, page.info.XRes);
      EXPECT_EQ(binalize(&dst.info, &piece.info, &r), kRorUzOk);
      out.Append(dst);
    });
    // No call closes this run by itself, unlike the colour-gap and edge runs, so the handle is
    // released explicitly.
    EXPECT_EQ(releaseBinalize(&r), kRorUzOk);
    EXPECT_EQ(r.Handle, 0u);
    return out;
  }

  // Calls step(piece, last) for pieces of pieceLines lines; with emptyLast the last call gets an
  // empty piece after all the lines.
  template <class Step>
  static void ForPieces(const Image& page, uint32_t pieceLines, bool emptyLast, Step&& step) {
    const uint32_t h = page.info.Height;
    // 100 lines in pieces of 41 go out as 41, 41 and 18. pieceLines must be at least 1 or the loop
    // would not advance.
    for (uint32_t y = 0; y < h; y += pieceLines) {
      const uint32_t n = std::min(pieceLines, h - y);
      step(page.Lines(y, n), !emptyLast && y + n == h);
    }
    if (emptyLast) {
      // It has no lines but keeps the page's width and format, so the call can still match it to
      // the run.
      Image none = page.Lines(0, 0);
      none.info.Image = nullptr;
      step(none, true);
    }
  }

  RorUzColorGapCorrectFn* colorGapCorrect = nullptr;
  RorUzReleaseColorGapHandleFn* releaseColorGap = nullptr;
  RorUzMoireFn* reduceMoire = nullptr;
  RorUzMoireFn* maskFilterH = nullptr;
  RorUzMoireFn* maskFilterV = nullptr;
  RorUzMoireFn* resolutionConvertH = nullptr;
  RorUzMoireFn* resolutionConvertV = nullptr;
  RorUzEraseBackPageFn* eraseBackPage = nullptr;
  RorUzCreateFullColorDropHandleFn* createColorDrop = nullptr;
  RorUzSetFullColorDropInfoFn* setColorDrop = nullptr;
  RorUzFullColorDropFilterImageFn* colorDrop = nullptr;
  RorUzReleaseFullColorDropHandleFn* releaseColorDrop = nullptr;
  RorUzGetGammaDataFn* getGammaData = nullptr;
  RorUzGammaFuncExFn* gammaFuncEx = nullptr;
  RorUzEdgeHandleFn* createEdge = nullptr;
  RorUzEdgeFn* edgeStart = nullptr;
  RorUzEdgeFn* edgeCont = nullptr;
  RorUzEdgeFn* edgeFinish = nullptr;
  RorUzEdgeFn* edgeWhole = nullptr;
  RorUzEdgeHandleFn* releaseEdge = nullptr;
  RorUzBinalizeRectExFn* binalize = nullptr;
  RorUzBinalizeHandleFn* createBinalize = nullptr;
  RorUzBinalizeHandleFn* releaseBinalize = nullptr;
};

}  // namespace roruztest
