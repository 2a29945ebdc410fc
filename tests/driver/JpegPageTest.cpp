// JPEG pages: the stream helpers, and a page decoded from its buffer through the installed codec
// library, including streams no scanner should send (cut short, garbage, absurd sizes, bad blocks).
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "driver/OxaClassLib/CLargeBuffer.h"
#include "driver/OxaClassLib/Tip.h"
#include "driver/core/OxaDriverC.h"
#include "driver/imagelibs/JpegCodec.h"
#include "driver/pipeline/JpegStream.h"
#include "host/isis/runtime/Dv1.h"
#include "tests/driver/JpegTestStreams.h"
#include "tests/support/TestSysroot.h"
#include "tests/support/ThrownCode.h"

namespace {

using Bytes = std::vector<uint8_t>;
using m470test::ThrownCode;

using jpegtest::Level;

// Quality 100 keeps the decoded samples close to Level(). The default of 300 dpi differs on
// purpose from the 200 that Decode() puts in the TIP, so a test can tell which of the two
// resolutions reached the image.
Bytes Encode(int32_t width, int32_t height, int32_t samples, int32_t dpi = 300) {
  return jpegtest::Encode({.width = width, .height = height, .samples = samples, .quality = 100, .dpi = dpi});
}

// The offset of the SOF0 marker.
size_t Sof0(const Bytes& stream) {
  // This is a plain byte search, not a walk over segments. Writing the bound as i + 1 keeps an
  // empty stream from wrapping size() - 1 around.
  for (size_t i = 0; i + 1 < stream.size(); ++i) {
    if (stream[i] == 0xFF && stream[i + 1] == 0xC0) return i;
  }
  // A JPEG stream has its start marker at offset 0, so 0 can stand for "not found".
  return 0;
}

class JpegPageTest : public ::testing::Test {
 protected:
  JpegPageTest() {
    Dv1HostReset();
    m_Root.InstallStage();
  }
  ~JpegPageTest() override { Dv1HostReset(); }

  // Puts the stream into a buffer and describes the page in a TIP, as a caller of the driver
  // would. Width and length come from the arguments, not from the stream, so a test can make the
  // two disagree. Buffer and TIP are gone when the image is examined, so it must not point into
  // them.
  std::unique_ptr<CImageInfo> Decode(const Bytes& stream, int32_t width, int32_t length, int32_t samples) {
    CLargeBuffer buffer;
    EXPECT_TRUE(buffer.Write(stream.data(), static_cast<uint32_t>(stream.size())));
    TIP tip{};
    tip.Compression = 6;
    tip.ImageWidth = width;
    tip.ImageLength = length;
    tip.BitsPerSample = 8;
    tip.SamplesPerPixel = samples;
    tip.PhotometricInterpretation = samples == 3 ? 2 : 1;
    tip.PlanarConfiguration = 1;
    tip.XResolution = tip.YResolution = {200, 1};
    return m_Driver.CreateImageInfoFromBuffer(buffer, &tip);
  }

  // Declared before the driver so that it is built first and destroyed last.
  m470test::TestSysroot m_Root;
  OxaDriverC m_Driver;
};

TEST_F(JpegPageTest, GrayAndColourPagesDecodeToTheirSizeAndLevels) {
  for (const int32_t samples : {1, 3}) {
    SCOPED_TRACE(samples);
    // Neither side is a multiple of 8 (37 = 4 * 8 + 5, 21 = 2 * 8 + 5), so the partly filled
    // blocks at the right and bottom edges are covered too.
    const Bytes stream = Encode(37, 21, samples);
    std::unique_ptr<CImageInfo> image = Decode(stream, 37, 21, samples);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Width(), 37);
    EXPECT_EQ(image->Height(), 21);
    EXPECT_EQ(image->Spp(), samples);
    EXPECT_EQ(image->Bps(), 8);
    EXPECT_EQ(image->XRes(), 200);
    int32_t worst = 0;
    for (int32_t y = 0; y < 21; ++y) {
      const uint8_t* line = image->GetPtr() + static_cast<size_t>(y) * image->LinePitch();
      for (int32_t x = 0; x < 37; ++x) {
        for (int32_t s = 0; s < samples; ++s) {
          // Level() peaks at 72 + 60 + 80 = 212 on this page, so it never wraps at 256 and leaves
          // no hard edge that JPEG would blur.
          worst = std::max(worst, std::abs(int32_t{line[x * samples + s]} - Level(x, y, s)));
        }
      }
    }
    EXPECT_LE(worst, 8);
  }
}

TEST_F(JpegPageTest, TheTipsSizeReachesTheStreamBeforeItIsDecoded) {
  // A device stream that did not know its length when it began (0 in SOF0).
  Bytes stream = Encode(16, 24, 1);
  const size_t sof = Sof0(stream);
  ASSERT_GT(sof, 0u);
  // From the marker: two marker bytes, two of length, one of precision, then the height at +5 and
  // +6 and the width at +7 and +8. libjpeg refuses a height of 0, so a page comes out only if the
  // TIP's 24 is written in first.
  stream[sof + 5] = stream[sof + 6] = 0;
  std::unique_ptr<CImageInfo> image = Decode(stream, 16, 24, 1);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->Height(), 24);
}

TEST_F(JpegPageTest, HostileStreamsGiveACodeAndNeverACrash) {
  const Bytes good = Encode(64, 64, 3);
  struct Case {
    const char* what;
    Bytes stream;
    int32_t width, length;
    int32_t code;  // 0: a page comes out
  };
  Bytes hugeSof = good;
  const size_t sof = Sof0(hugeSof);
  hugeSof[sof + 5] = hugeSof[sof + 6] = hugeSof[sof + 7] = hugeSof[sof + 8] = 0xFF;
  Bytes largeSof = good;
  // 0xEA60 is 60000, below libjpeg's limit of 65500 per side, so the header itself parses. At
  // three samples the page would take 10.8 billion bytes, hence a different code from the 65535
  // case.
  largeSof[sof + 5] = 0xEA, largeSof[sof + 6] = 0x60, largeSof[sof + 7] = 0xEA, largeSof[sof + 8] = 0x60;
  Bytes block(10 + 52, 0);
  block[0] = block[1] = 0xFF;
  // Start 200 and end 250 are in order, but both lie beyond the block's 62 bytes.
  block[2] = 200;  // the stream starts past the block's end
  block[6] = 250;
  // A cut in the scan still has to give a page of full height, while a cut in the header gives a
  // code. Byte 40 falls inside the first quantization table, which follows the 20 bytes of start
  // marker and JFIF segment.
  const Case cases[] = {
      {"cut in the scan data", Bytes(good.begin(), good.begin() + static_cast<long>(good.size() / 2)), 64, 64, 0},
      {"cut in the header", Bytes(good.begin(), good.begin() + 40), 64, 64, -4433},
      {"garbage", Bytes(500, 0x5A), 64, 64, -4433},
      {"one byte", Bytes(1, 0xFF), 64, 64, -4433},
      {"65535 x 65535 in SOF0, beyond what JPEG allows", hugeSof, 0, 0, -4433},
      {"60000 x 60000 in SOF0", largeSof, 0, 0, -4546},
      {"huge size from the page's parameters", good, 60000, 60000, -4546},
      {"block offsets outside the block", block, 64, 64, -4433},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<CImageInfo> image;
    const int32_t code = ThrownCode([&] { image = Decode(c.stream, c.width, c.length, 3); });
    EXPECT_EQ(code, c.code);
    if (c.code == 0) {
      ASSERT_NE(image, nullptr);
      EXPECT_EQ(image->Height(), 64);
    }
  }
}

TEST_F(JpegPageTest, ABlockHeaderIsUnwrappedAndItsDeskewRecordKept) {
  const Bytes stream = Encode(8, 8, 1);
  Bytes block(10 + 52, 0);
  block[0] = block[1] = 0xFF;
  // Both offsets count from the block's first byte: the stream starts at 62, behind the 10-byte
  // header and the 52-byte record, and the end is an offset too, not a length.
  const auto start = static_cast<uint32_t>(block.size());
  const auto end = static_cast<uint32_t>(block.size() + stream.size());
  std::memcpy(block.data() + 2, &start, 4);
  std::memcpy(block.data() + 6, &end, 4);
  block[10] = 3;  // the record's type
  block[10 + 4] = 77;
  block.insert(block.end(), stream.begin(), stream.end());
  block.insert(block.end(), 16, 0xEE);  // bytes after the stream's end stay out
  CJpegDecomp codec;
  codec.PutData(block.data(), static_cast<uint32_t>(block.size()));
  codec.Finish();
  std::unique_ptr<CImageInfo> image = codec.TakeImage();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->Width(), 8);
  ASSERT_TRUE(codec.HasDeskewInfo());
  EXPECT_EQ(codec.Deskew().leftTop.x, 77);
}

TEST_F(JpegPageTest, AnEncodingHolderPassesThePageThroughTheCodec) {
  const Bytes stream = Encode(40, 30, 3);
  COxaJpgDC codec(oxajpgdc::kDecodeAndEncode);
  codec.PutData(stream.data(), static_cast<uint32_t>(stream.size()));
  codec.Finish();
  EXPECT_EQ(codec.PageInfo().lWidth, 40);
  EXPECT_GT(codec.BlocksDone(), 0);
  CLargeBuffer& out = codec.Output();
  const uint32_t size = out.GetSize();
  ASSERT_GT(size, 4u);
  Bytes again(size);
  // A buffer that was just written stands at its end, where a read would throw.
  out.SetPointer(0, nullptr, 0);
  out.Read(again.data(), size);
  // Equal lengths show that the output is one whole stream, with nothing before its start marker
  // or after its end marker.
  EXPECT_EQ(GetJpegStreamLength(again.data(), size), static_cast<int32_t>(size));
  std::unique_ptr<CImageInfo> image = Decode(again, 40, 30, 3);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->Height(), 30);
}

TEST(JpegStreamTest, LengthAndSizeHelpersStayInsideTheirBuffer) {
  Bytes buffer(600, 0);
  buffer[10] = 0xFF, buffer[11] = 0xD8, buffer[500] = 0xFF, buffer[501] = 0xD9;
  // Counted from the start marker through both bytes of the end marker: 502 - 10 = 492.
  EXPECT_EQ(GetJpegStreamLength(buffer.data(), 600), 492);
  EXPECT_EQ(GetJpegStreamLength(buffer.data(), 501), -1);  // EOI's second byte outside
  const uint8_t block[4] = {0xFF, 0xFF, 1, 2};
  // A buffer that begins with FF FF is taken as a block, and its whole size is the answer.
  EXPECT_EQ(GetJpegStreamLength(block, 4), 4);
  EXPECT_EQ(GetJpegStreamLength(buffer.data(), 0), -1);

  Bytes stream = Encode(16, 8, 1);
  const size_t sof = Sof0(stream);
  EXPECT_EQ(SetJpegImageSize(stream.data(), static_cast<uint32_t>(stream.size()), 0, 300), 1);
  EXPECT_EQ(stream[sof + 5] << 8 | stream[sof + 6], 300);
  EXPECT_EQ(stream[sof + 7] << 8 | stream[sof + 8], 16);  // width 0: left alone
  // The buffer ends after the height's first byte, so nothing may be written.
  EXPECT_EQ(SetJpegImageSize(stream.data(), static_cast<uint32_t>(sof + 6), 5, 5), 0);  // SOF0 cut off
  // A segment length that points past the buffer ends the walk.
  Bytes bad = {0xFF, 0xD8, 0xFF, 0xE0, 0xFF, 0xF0, 0xFF, 0xC0};
  // The length 0xFFF0 is 65520 in a buffer of 8 bytes; the FF C0 at the tail must not be taken for
  // a frame header.
  EXPECT_EQ(SetJpegImageSize(bad.data(), static_cast<uint32_t>(bad.size()), 5, 5), 0);
}

}  // namespace
