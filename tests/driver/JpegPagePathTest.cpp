// The JPEG page path: streams as the device sends them (no APP0, no end marker, bytes around the
// stream, a restart marker where EOI belongs) are repaired so that libjpeg decodes them whole with
// the page's resolution; pages that a stage must see are decoded, processed and encoded again;
// blocks without a stream and blank pages come out white; hostile streams give a code. Also the
// multi-scan list that the page's filters register with.
#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include <jpeglib.h>

#include "driver/OxaClassLib/CImageInfo.h"
#include "driver/OxaClassLib/CLargeBuffer.h"
#include "driver/OxaClassLib/Tip.h"
#include "driver/core/OxaDriverC.h"
#include "driver/filter/FilterMessages.h"
#include "driver/filter/FilterPipeline.h"
#include "driver/filter/FilterThread.h"
#include "driver/filter/MsgDataList.h"
#include "driver/filter/MultiScanList.h"
#include "driver/imagelibs/JpegHeader.h"
#include "driver/imagelibs/OxaCFilter.h"
#include "driver/pipeline/JpegMarkers.h"
#include "driver/pipeline/JpegPage.h"
#include "host/isis/runtime/Dv1.h"
#include "platform/folders/Folders.h"
#include "tests/driver/JpegTestStreams.h"
#include "tests/driver/PipelineTestSupport.h"
#include "tests/support/TestSysroot.h"
#include "tests/support/ThrownCode.h"

namespace {

using Bytes = std::vector<uint8_t>;
using m470test::ThrownCode;

using jpegtest::Encode;
using jpegtest::EncodeSpec;
using jpegtest::Level;

// What libjpeg makes of a stream, strictly: warnings (a stream cut short) count as failure.
struct Decoded {
  // samples counts the components per pixel; pixels holds the lines top first without padding,
  // width x samples bytes each.
  int32_t width = 0, height = 0, samples = 0;
  bool jfif = false;
  int32_t xDensity = 0, yDensity = 0, unit = 0;
  Bytes pixels;
};

// base must stay the first member: libjpeg hands the callbacks a pointer to it, and they cast that
// pointer back to the whole record to reach jump.
struct StrictErrors {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

// Returns nothing for a stream that libjpeg rejects. Both callbacks jump back to the setjmp below,
// which releases the decoder; otherwise the whole picture has been read up to its end marker.
std::optional<Decoded> Decode(const uint8_t* data, size_t size) {
  jpeg_decompress_struct info{};
  StrictErrors errors{};
  info.err = jpeg_std_error(&errors.base);
  // libjpeg does not expect error_exit to return, so the callback has to leave by a jump.
  errors.base.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<StrictErrors*>(c->err)->jump, 1); };
  errors.base.emit_message = [](j_common_ptr c, int level) {
    // Negative levels are warnings; levels from 0 up are trace messages and are ignored.
    if (level < 0) std::longjmp(reinterpret_cast<StrictErrors*>(c->err)->jump, 1);
  };
  Decoded d;
  // Has to run before the first libjpeg call, since a callback may jump here from any of them.
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    return std::nullopt;
  }
  jpeg_create_decompress(&info);
  // libjpeg reads straight from the caller's memory, so data must stay alive until the decoder is
  // destroyed.
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  jpeg_start_decompress(&info);
  d.width = static_cast<int32_t>(info.output_width);
  d.height = static_cast<int32_t>(info.output_height);
  d.samples = info.output_components;
  d.jfif = info.saw_JFIF_marker;
  d.xDensity = info.X_density;
  d.yDensity = info.Y_density;
  d.unit = info.density_unit;
  d.pixels.resize(static_cast<size_t>(d.width) * d.height * d.samples);
  while (info.output_scanline < info.output_height) {
    // Each line is decoded directly into its place in pixels, so no line buffer is needed.
    JSAMPROW row = d.pixels.data() + static_cast<size_t>(info.output_scanline) * d.width * d.samples;
    jpeg_read_scanlines(&info, &row, 1);
  }
  // Reads on to the end marker. When that is missing, libjpeg warns and the strict callback turns
  // the decode into a failure, which is how the repair tests notice a stream without EOI.
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return d;
}
std::optional<Decoded> Decode(const Bytes& b) { return Decode(b.data(), b.size()); }

// A plain byte search, not a walk from segment to segment, so it returns the first match wherever
// it stands. When there is none it returns the stream size, which must not be used as an index.
size_t FindMarker(const Bytes& stream, uint8_t code) {
  for (size_t i = 0; i + 1 < stream.size(); ++i) {
    if (stream[i] == 0xFF && stream[i + 1] == code) return i;
  }
  return stream.size();
}

// The stream without its APP0 segment.
Bytes WithoutApp0(Bytes stream) {
  const size_t at = FindMarker(stream, kJpegApp0);
  // The segment takes 18 bytes: 2 for the marker and 16 counted by its length field. A stream
  // without APP0 is returned as it came.
  if (at < stream.size()) stream.erase(stream.begin() + static_cast<long>(at), stream.begin() + static_cast<long>(at + 18));
  return stream;
}

// As a device that ends a page with the restart marker that would follow its last interval, and
// whatever was left in its buffer behind it.
Bytes EndedByRestart(Bytes stream, int32_t restartsInImage) {
  stream.resize(stream.size() - 2);  // EOI
  stream.push_back(0xFF);
  // Restart numbers run from 0 to 7 and start over. An image with 5 markers used RST0 to RST4, so
  // the one that would follow is RST5.
  stream.push_back(static_cast<uint8_t>(kJpegRst0 + restartsInImage % 8));
  // Filler standing for old buffer contents. None of the 40 values is 0xFF, so no further marker
  // hides in it.
  for (int i = 0; i < 40; ++i) stream.push_back(static_cast<uint8_t>(i * 37));
  return stream;
}

// Repairs a copy with the room the page path keeps; the code thrown, or the repaired bytes.
struct Repaired {
  // 0 means that nothing was thrown; after a throw the stream stays empty.
  int32_t code = 0;
  Bytes stream;
};
Repaired Repair(Bytes stream, int32_t dpi = 300, int32_t pageWidth = 0, int32_t pageLength = 0) {
  // Taken before the vector grows, because the repair is told both how many bytes are in use and
  // how many there is room for.
  const uint32_t size = static_cast<uint32_t>(stream.size());
  // The repair works in place, so the bytes it inserts, such as an 18-byte APP0, need this room
  // behind the stream.
  stream.resize(stream.size() + kJpegPagePadding);
  Repaired r;
  r.code = ThrownCode([&] {
    const uint32_t n = RepairJpegStream(stream.data(), size, size + kJpegPagePadding, dpi, dpi, pageWidth, pageLength);
    // The returned length replaces the enlarged one, cutting off the unused room and whatever was
    // dropped from the end.
    stream.resize(n);
    r.stream = stream;
  });
  return r;
}

// ---- Marker records ----

TEST(JpegMarkerRecords, LayOutTheBytesOfTheirSegments) {
  CJpegAPP0 app0;
  // Segment fields are stored high byte first, so 300 becomes 0x01 0x2C and 200 becomes 0x00 0xC8.
  app0.Set(CJpegAPP0::XDensity, 300);
  app0.Set(CJpegAPP0::YDensity, 200);
  EXPECT_EQ(Bytes(app0.GetBytes().begin(), app0.GetBytes().end()),
            (Bytes{0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00,  // marker, length 16, identifier
                   0x01, 0x01, 0x01,                                  // version 1.01, dots per inch
                   0x01, 0x2C, 0x00, 0xC8,                            // 300 x 200
                   0x00, 0x00}));                                     // no thumbnail
  CJpegDRI dri;
  dri.Set(CJpegDRI::RestartInterval, 0x0102);
  EXPECT_EQ(Bytes(dri.GetBytes().begin(), dri.GetBytes().end()), (Bytes{0xFF, 0xDD, 0x00, 0x04, 0x01, 0x02}));
  CJpegSOF0 sof;
  sof.Set(CJpegSOF0::Height, 0x0203);
  sof.Set(CJpegSOF0::Width, 0x0405);
  sof.Set(CJpegSOF0::SamplingFactorVertical, 1);
  sof.Set(CJpegSOF0::SamplingFactorHorizontal, 2);
  // Marker 2, length 2, precision 1, height 2, width 2, component count 1 and one component of 3
  // bytes make 13.
  EXPECT_EQ(CJpegSOF0::kLength, 13u);
  EXPECT_EQ(sof.GetBuffer()[5], 0x02);
  // The width takes bytes 7 and 8, so the low byte of 0x0405 comes second.
  EXPECT_EQ(sof.GetBuffer()[8], 0x05);
  // One byte holds both factors, the horizontal one in the upper half: 2 and 1 give 0x21.
  EXPECT_EQ(sof.GetBuffer()[11], 0x21);
}

TEST(JpegMarkerRecords, TheBuiltInHeaderIsAWholeBaselineHeaderOfOneEightBitComponent) {
  Bytes header(kBuiltInJpegHeader.begin(), kBuiltInJpegHeader.end());
  ASSERT_EQ(header.size(), 285u);
  CJpegMarkerScan scan(header.data(), static_cast<uint32_t>(header.size()));
  EXPECT_EQ(scan.FindMarker(kJpegSoi), header.data());
  EXPECT_EQ(scan.FindMarker(kJpegApp0), header.data() + 2);
  ASSERT_TRUE(scan.Validate());
  // Past the marker and the length, 4 bytes in all, comes the precision; height and width take the
  // next four, which puts the component count at 9.
  EXPECT_EQ(header[FindMarker(header, kJpegSof0) + 4], 8);  // precision
  EXPECT_EQ(header[FindMarker(header, kJpegSof0) + 9], 1);  // components
  // The scan header is the last segment.
  EXPECT_EQ(scan.FindMarkerEnd(kJpegSos), header.data() + header.size());
}

// ---- Repair ----

TEST(JpegStreamRepair, DeviceStreamsDecodeWholeWithThePagesResolution) {
  // Each damaged stream is made from a known specification, so after the repair it can be compared
  // with a decode of the undamaged encoding of the same picture.
  const EncodeSpec plain{.width = 40, .height = 24, .samples = 1};
  // 45 x 21 colour, 4:2:0: MCUs of 16 x 16, 3 x 2 of them; one interval per MCU gives 5 markers.
  const EncodeSpec restart{.width = 45, .height = 21, .samples = 3, .restart = 1};
  // 40 x 24 gray: 5 x 3 blocks; intervals of 4 leave a short last one (3 markers).
  const EncodeSpec shortLast{.width = 40, .height = 24, .samples = 1, .restart = 4};
  const EncodeSpec everyBlock{.width = 40, .height = 24, .samples = 1, .restart = 1};
  struct Case {
    const char* what;
    EncodeSpec spec;
    Bytes stream;
    // 72 is expected where the encoder's own APP0 survives, 300 where the repair has to add one
    // with the resolution that Repair passes by default.
    int32_t density;  // the APP0 density expected after repair
  };
  // The ten bytes in front are not 0xFF, so the repair has to look further for SOI and move the
  // stream to the start.
  const Bytes leading = [] {
    Bytes b(10, 0x11);
    const Bytes s = Encode({.width = 40, .height = 24, .jfif = false});
    b.insert(b.end(), s.begin(), s.end());
    return b;
  }();
  Bytes noEoi = Encode(plain);
  noEoi.resize(noEoi.size() - 2);
  Bytes trailing = Encode(plain);
  // The tail contains FF D8, which must not be taken for the beginning of another stream.
  trailing.insert(trailing.end(), {0x00, 0xFF, 0xD8, 0x12});
  const Case cases[] = {
      {"no APP0", plain, Encode({.width = 40, .height = 24, .jfif = false}), 300},
      {"its own APP0 kept", plain, Encode(plain), 72},
      {"no end marker", plain, noEoi, 72},
      {"bytes after the end marker", plain, trailing, 72},
      {"bytes before SOI", plain, leading, 300},
      {"a restart marker in place of EOI", restart, EndedByRestart(Encode(restart), 5), 72},
      {"a short last interval ended by its restart marker", shortLast, EndedByRestart(Encode(shortLast), 3), 72},
      {"restart markers, ended well", restart, Encode(restart), 72},
      // 15 blocks, 14 markers: RST0..RST7, RST0..RST5. The number of the one that would follow the
      // last interval (RST6) also stands earlier in the scan, where the stream must not end.
      {"a marker every block, ended well", everyBlock, Encode(everyBlock), 72},
      {"restart markers, no APP0 and no end", restart,
       [&] {
         // Loses its first segment and its end marker, so one repair has to mend both ends while
         // the restart markers in between stay.
         Bytes b = WithoutApp0(Encode(restart));
         b.resize(b.size() - 2);
         return b;
       }(),
       300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Decoded from the clean encoding, not from the damaged one, since the strict decoder may
    // refuse the latter.
    const std::optional<Decoded> reference = Decode(Encode(c.spec));
    ASSERT_TRUE(reference);
    const Repaired r = Repair(c.stream);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.stream[0], 0xFF);
    EXPECT_EQ(r.stream[1], kJpegSoi);
    EXPECT_EQ(r.stream[r.stream.size() - 2], 0xFF);
    EXPECT_EQ(r.stream.back(), kJpegEoi);
    const std::optional<Decoded> d = Decode(r.stream);
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->jfif);
    EXPECT_EQ(d->unit, 1);
    EXPECT_EQ(d->xDensity, c.density);
    EXPECT_EQ(d->yDensity, c.density);
    // Exact equality is possible because the repair leaves the compressed data alone and nothing
    // is encoded a second time.
    EXPECT_EQ(d->pixels, reference->pixels);
  }
}

TEST(JpegStreamRepair, AnApp0GoesRightAfterSoiAndAFrameSizeOf0IsTakenFromThePage) {
  Bytes stream = Encode({.width = 40, .height = 24, .jfif = false});
  const size_t sof = FindMarker(stream, kJpegSof0);
  // Offsets 5 and 6 of the frame segment hold its height; the width behind them stays 40.
  stream[sof + 5] = stream[sof + 6] = 0;  // the device did not know the length when it began
  const Repaired r = Repair(stream, 200, 40, 24);
  ASSERT_EQ(r.code, 0);
  // Only the APP0 adds to the length. The missing height is filled in where it stands.
  EXPECT_EQ(r.stream.size(), stream.size() + 18);
  EXPECT_EQ(Bytes(r.stream.begin() + 2, r.stream.begin() + 6), (Bytes{0xFF, 0xE0, 0x00, 0x10}));
  const std::optional<Decoded> d = Decode(r.stream);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->height, 24);
  EXPECT_EQ(d->xDensity, 200);
}

TEST(JpegStreamRepair, StreamsWithoutSoiOrFrameAreRefusedAndNoBytesEverCrashIt) {
  const Bytes good = Encode({.width = 40, .height = 24});
  Bytes noSof = good;
  // The segment stays well formed and only its marker code changes, so the refusal depends on the
  // kind of frame.
  noSof[FindMarker(noSof, kJpegSof0) + 1] = 0xC2;  // progressive: not a frame this path takes
  struct Case {
    const char* what;
    Bytes stream;
    int32_t code;
  };
  const Case cases[] = {
      {"no SOI", Bytes(good.begin() + 2, good.end()), -4433},
      {"garbage", Bytes(500, 0x5A), -4433},
      {"no SOF0", noSof, -4433},
      {"cut inside the header", Bytes(good.begin(), good.begin() + 60), -4433},
      {"SOI alone", Bytes{0xFF, 0xD8}, -4433},
      {"a segment length past the end", Bytes{0xFF, 0xD8, 0xFF, 0xC0, 0xFF, 0xFF, 0x08}, -4433},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Repair(c.stream).code, c.code);
  }
  // Every cut and every single flipped byte of a small stream: a code or a stream, never a crash.
  for (size_t n = 0; n <= good.size(); n += 7) (void)Repair(Bytes(good.begin(), good.begin() + static_cast<long>(n)));
  // XOR with 0xFF inverts all eight bits, so each byte really changes; the 0xFF of a marker, for
  // instance, becomes 0x00. The result is ignored, because a flipped pixel byte may still give a
  // usable stream while a flipped header byte may not.
  for (size_t i = 0; i < good.size(); ++i) {
    Bytes flipped = good;
    flipped[i] = static_cast<uint8_t>(flipped[i] ^ 0xFF);
    (void)Repair(flipped);
  }
}

// ---- The page path through the driver ----

class JpegPagePathTest : public ::testing::Test, public pipelinetest::PipelineFixture {
 protected:
  // Describes a gray JPEG page of 40 x 24 at 300 dpi for which no stage has to run. Tests then
  // change just the fields they are about, such as CropDetect to force a decode.
  JpegPagePathTest() {
    // Reset here and again in the destructor, so state left by an earlier test does not reach this
    // one and nothing is handed on to the next.
    Dv1HostReset();
    tip.Compression = 6;
    tip.ImageWidth = 40;
    tip.ImageLength = 24;
    tip.BitsPerSample = 8;
    tip.SamplesPerPixel = 1;
    tip.TrueSamplesPerPixel = 1;
    tip.PlanarConfiguration = 1;
    // Resolutions are fractions, here 300 over 1.
    tip.XResolution = tip.YResolution = {300, 1};
  }
  ~JpegPagePathTest() override { Dv1HostReset(); }

  static std::unique_ptr<SDKMsgDataBaseC> Message(const Bytes& bytes) {
    std::unique_ptr<SDKMsgDataVarC> m = SDKMsgDataVarC::Create(static_cast<uint32_t>(bytes.size()));
    std::memcpy(m->GetData(), bytes.data(), bytes.size());
    // Create is given the room and SetSize the number of bytes in use; here the two are equal.
    m->SetSize(static_cast<uint32_t>(bytes.size()));
    return m;
  }
  static Bytes BytesOf(const SDKMsgDataBaseC& m) { return Bytes(m.GetData(), m.GetData() + m.GetSize()); }

  // The page's bytes in messages of `chunk` bytes through JpegPageProcess.
  Bytes PageProcess(const Bytes& stream, size_t chunk, CMultiScanList* list = nullptr) {
    SDKMsgDataListC data;
    // Cuts the stream without regard to segments, so a marker or a header may be split between two
    // messages. The last message takes what is left.
    for (size_t at = 0; at < stream.size(); at += chunk) {
      data.PutBufferData(Message(Bytes(stream.begin() + static_cast<long>(at),
                                       stream.begin() + static_cast<long>(std::min(stream.size(), at + chunk)))));
    }
    std::unique_ptr<SDKMsgDataBaseC> out = driver.JpegPageProcess(&data, &tip, nullptr, list);
    // The page path has to take every message, even though it returns a single one.
    EXPECT_TRUE(data.IsEmpty());
    // A null result becomes an empty vector, which Decode refuses, so a missing page fails in the
    // caller.
    return out ? BytesOf(*out) : Bytes{};
  }
};

TEST_F(JpegPagePathTest, APageNoStageNeedsLeavesRepairedOnly) {
  const Bytes stream = Encode({.width = 40, .height = 24, .jfif = false});
  const Bytes out = PageProcess(stream, 100);
  EXPECT_EQ(out.size(), stream.size() + 18);
  // The new APP0 ends at byte 2 + 18 = 20. From there on the page must equal the original behind
  // its SOI, which shows that it was not encoded again.
  EXPECT_EQ(Bytes(out.begin() + 20, out.end()), Bytes(stream.begin() + 2, stream.end()));
  const std::optional<Decoded> d = Decode(out);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->xDensity, 300);
}

TEST_F(JpegPagePathTest, APageAStageMustSeeIsDecodedProcessedAndEncodedAgain) {
  // Colour from the device, gray for the application, the page to be cropped: the colour-to-gray
  // stage runs on the decoded page and the gray page is what is encoded.
  tip.CropDetect = 1;
  // SamplesPerPixel describes what the device sends, while TrueSamplesPerPixel stays at the
  // fixture's 1, so three samples come in and one has to go out.
  tip.SamplesPerPixel = 3;
  const Bytes stream = WithoutApp0(Encode({.width = 40, .height = 24, .samples = 3}));
  const Bytes out = PageProcess(stream, 333);
  const std::optional<Decoded> d = Decode(out);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->width, 40);
  EXPECT_EQ(d->height, 24);
  EXPECT_EQ(d->samples, 1);
  EXPECT_TRUE(d->jfif);
  EXPECT_EQ(d->xDensity, 300);
  EXPECT_EQ(d->yDensity, 300);
}

TEST_F(JpegPagePathTest, TheStreamsInAndOutAreDumpedWhileTheirCountersAreSet) {
  // Each value is both a switch and the number of the next dump: 4 makes the next input dump
  // JpegInDebug004.jpg.
  Set("JpegInDebug", 4);
  Set("JpegOutDebug", 1);
  Set("AddonDebugJpeg", 1);
  // The bitmap dump checked below is of a decoded page, so a stage must need the page.
  tip.CropDetect = 1;
  const Bytes stream = Encode({.width = 40, .height = 24, .jfif = false});
  const std::filesystem::path temp = platform::folders::TempDir();
  auto read = [&](const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  };
  // A link planted under the next dump's name is not followed.
  const std::filesystem::path victim = m_Root.Root() / "victim";
  std::ofstream(victim) << "keep";
  std::filesystem::create_symlink(victim, temp / "JpegInDebug004.jpg");
  const Bytes out = PageProcess(stream, 1000);
  EXPECT_EQ(read(victim), (Bytes{'k', 'e', 'e', 'p'}));
  // Moves on to an unused number instead of relying on what the blocked dump did to the counter.
  Set("JpegInDebug", 7);
  PageProcess(stream, 1000);
  EXPECT_EQ(read(temp / "JpegInDebug007.jpg"), stream);
  // Compared with the first page's output, since the counter stood at 1 then; the second page went
  // to number 2.
  EXPECT_EQ(read(temp / "JpegOutDebug001.jpg"), out);
  EXPECT_TRUE(std::filesystem::exists(temp / "AddonDebugJpeg001.bmp"));
  // One dump was written from number 7, which leaves 8.
  EXPECT_EQ(Key().ReadDwordDefault("JpegInDebug", 0), 8u);
  // Two pages were dumped starting at 1, which leaves 3.
  EXPECT_EQ(Key().ReadDwordDefault("JpegOutDebug", 0), 3u);
}

TEST_F(JpegPagePathTest, BlocksFromTheDeviceComeOutAsTheirPageOrAsAWhitePageOfThePagesSize) {
  const Bytes stream = Encode({.width = 40, .height = 24});
  auto block = [&](bool withStream) {
    // A block begins with two 0xFF bytes and two 4-byte offsets, the start and the end of its
    // stream, followed by a record of 52 bytes. The stream therefore starts at 10 + 52 = 62, and
    // equal offsets mean that there is none.
    Bytes b(10 + 52, 0);
    b[0] = b[1] = 0xFF;
    const uint32_t start = 62, end = withStream ? 62 + static_cast<uint32_t>(stream.size()) : 62;
    // Copied with memcpy because the offsets lie at 2 and 6, where a 4-byte value is not aligned.
    std::memcpy(&b[2], &start, 4);
    std::memcpy(&b[6], &end, 4);
    b[10] = 3;  // DESKEW_INFO record type
    if (withStream) b.insert(b.end(), stream.begin(), stream.end());
    return b;
  };
  std::unique_ptr<SDKMsgDataBaseC> out = driver.RunRotaryJpeg(Message(block(true)), &tip, nullptr, nullptr);
  std::optional<Decoded> d = Decode(BytesOf(*out));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->width, 40);
  EXPECT_EQ(d->height, 24);
  const std::optional<Decoded> reference = Decode(stream);
  int32_t worst = 0;
  for (size_t i = 0; i < d->pixels.size(); ++i) worst = std::max(worst, std::abs(d->pixels[i] - reference->pixels[i]));
  // A tolerance of 8 levels instead of equality leaves room for the loss of a second encoding.
  EXPECT_LE(worst, 8);

  out = driver.RunRotaryJpeg(Message(block(false)), &tip, nullptr, nullptr);
  d = Decode(BytesOf(*out));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->width, 40);
  EXPECT_EQ(d->height, 24);
  // One byte per pixel for 40 x 24, with 0xFF as white.
  EXPECT_EQ(d->pixels, Bytes(40 * 24, 0xFF));
}

TEST_F(JpegPagePathTest, HostileStreamsGiveACodeThroughThePagePath) {
  const Bytes good = Encode({.width = 40, .height = 24});
  Bytes noSof = good;
  noSof[FindMarker(noSof, kJpegSof0) + 1] = 0xC2;
  Bytes badBlock(62, 0);
  badBlock[0] = badBlock[1] = 0xFF;
  // The offsets say 200 to 250, but the block is only 62 bytes long.
  badBlock[2] = 200;
  badBlock[6] = 250;
  struct Case {
    const char* what;
    Bytes stream;
    bool decode;  // a stage must see the page
    int32_t code;
  };
  const Case cases[] = {
      {"no SOI", Bytes(good.begin() + 2, good.end()), false, -4433},
      {"no SOF0", noSof, false, -4433},
      {"cut in the header", Bytes(good.begin(), good.begin() + 60), true, -4433},
      {"a block pointing outside itself", badBlock, false, -4433},
      {"a frame of 0 x 0 and no page size", [&] {
         Bytes b = good;
         const size_t sof = FindMarker(b, kJpegSof0);
         // Clears bytes 5 to 8 of the frame segment, which are its height and its width.
         std::fill(b.begin() + static_cast<long>(sof) + 5, b.begin() + static_cast<long>(sof) + 9, 0);
         return b;
       }(), true, -4433},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tip.CropDetect = c.decode ? 1 : 0;
    const int32_t width = tip.ImageWidth;
    // The case is recognised by its text, so rewording that text would leave the page size set and
    // change what is tested.
    if (std::string(c.what).find("no page size") != std::string::npos) tip.ImageWidth = tip.ImageLength = 0;
    // With 50 bytes to a message the header is spread over several, and the refusal must be the
    // same as for a stream in one piece.
    EXPECT_EQ(ThrownCode([&] { PageProcess(c.stream, 50); }), c.code);
    // The cases share one tip, so the size is put back for the next round.
    tip.ImageWidth = width;
    tip.ImageLength = 24;
  }
}

TEST_F(JpegPagePathTest, TheBlankPageDecodesWhiteAtTheAskedSize) {
  struct Case {
    int32_t width, length, samples;
  };
  // 33 x 17 is no multiple of 8 or 16 in either direction, so the last column and the last row of
  // blocks are only partly inside the page.
  for (const Case c : {Case{40, 24, 1}, Case{1700, 2200, 1}, Case{33, 17, 3}}) {
    SCOPED_TRACE(c.width);
    std::unique_ptr<SDKMsgDataBaseC> blank = CreateBlankJpegMsgData(c.width, c.length, 8, c.samples);
    ASSERT_NE(blank, nullptr);
    const std::optional<Decoded> d = Decode(BytesOf(*blank));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->width, c.width);
    EXPECT_EQ(d->height, c.length);
    EXPECT_EQ(d->samples, c.samples);
    EXPECT_EQ(d->pixels, Bytes(d->pixels.size(), 0xFF));
  }
  EXPECT_NE(ThrownCode([] { CreateBlankJpegMsgData(0, 10, 8, 1); }), 0);
  // 60000 x 60000 x 3 is 10,800,000,000 bytes, more than 32 bits can count, so the request has to
  // be refused.
  EXPECT_NE(ThrownCode([] { CreateBlankJpegMsgData(60000, 60000, 8, 3); }), 0);
}

// ---- The filter thread hands JPEG pages to the page path ----

TEST_F(JpegPagePathTest, AJpegPageThroughTheFilterThreadReachesTheApplicationAsOneRepairedStream) {
  // The whole scan is queued before the filter runs, and the output is read only after it has
  // finished. Without a limit neither queue can fill up in between.
  SDKMaxByteQueueC input;
  input.SetLimit(SDKMaxByteQueueC::kNoLimit);
  driver.ExtraQueue().SetLimit(SDKMaxByteQueueC::kNoLimit);
  const Bytes stream = Encode({.width = 40, .height = 24, .jfif = false});
  input.Put(std::make_unique<SDKMsgWindowStartC>(1));
  input.Put(std::make_unique<SDKMsgTagLongC>(INTERNAL_TAG_PROCESS_THIS_PAGE, 1));
  // These are TIFF tag numbers: 256 width, 257 length, 258 bits per sample, 277 samples per pixel,
  // 262 photometric, 284 planar configuration and 259 compression, where 6 is JPEG.
  const std::pair<int32_t, int32_t> tags[] = {{256, 40}, {257, 24}, {258, 8}, {277, 1}, {262, 1}, {284, 1}, {259, 6}};
  for (const auto& [tag, value] : tags) input.Put(std::make_unique<SDKMsgTagLongC>(tag, value));
  input.Put(std::make_unique<SDKMsgTagRatC>(282, 200, 1));
  input.Put(std::make_unique<SDKMsgTagRatC>(283, 200, 1));
  for (size_t at = 0; at < stream.size(); at += 128) {
    input.Put(Message(Bytes(stream.begin() + static_cast<long>(at),
                            stream.begin() + static_cast<long>(std::min(stream.size(), at + 128)))));
  }
  // The closing messages keep the order of a real scan: the window ends, then the page, then the
  // scan.
  input.Put(std::make_unique<SDKMsgWindowDoneC>());
  input.Put(std::make_unique<SDKMsgNextPageC>());
  input.Put(std::make_unique<SDKMsgScanDoneC>());
  DriverFilterPipelineC pipeline(driver);
  FilterThreadC thread(driver, input, driver.ExtraQueue(), pipeline);
  // Called directly, so it runs on the test's own thread and has finished by the next line.
  thread.Run();

  std::vector<Bytes> data;
  bool error = false;
  while (!driver.ExtraQueue().IsEmpty()) {
    std::unique_ptr<SDKMsgC> item = driver.ExtraQueue().Get(1, {}, 0);
    if (const SDKMsgDataBaseC* d = SDKMsgAsData(item.get())) data.push_back(BytesOf(*d));
    if (SDKMsgAsError(item.get())) error = true;
  }
  EXPECT_FALSE(error);
  // The stream went in as pieces of at most 128 bytes and has to come out as one message.
  ASSERT_EQ(data.size(), 1u);
  const std::optional<Decoded> d = Decode(data[0]);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->width, 40);
  EXPECT_EQ(d->height, 24);
  // 200 comes from the resolution tags queued above; the fixture's tip says 300 and must not be
  // used here.
  EXPECT_EQ(d->xDensity, 200);
  EXPECT_EQ(d->yDensity, 200);
}

// ---- Multi-scan list ----

class Request final : public MultiScanRequest {
 public:
  Request(int32_t tag, int32_t dpi, bool needed = true) : m_Tag(tag), m_Dpi(dpi), m_Needed(needed) {}
  bool IsMultiScanNeeded() override { return m_Needed; }
  MultiScanParam GetMultiScanParam() override { return MakeMultiScanRequest(m_Dpi); }
  int32_t GetRequestTag() override { return m_Tag; }

 private:
  int32_t m_Tag, m_Dpi;
  bool m_Needed;
};

TEST(MultiScanList, FiltersOfTheSameConditionsShareAnEntryThatGoesWithTheirLastTag) {
  CMultiScanList list;
  // Held by pointer so that the test can choose when each filter goes away; its destruction takes
  // its tag out of the list.
  auto holes = std::make_unique<Request>(1891, 100);
  auto size = std::make_unique<Request>(1403, 100);
  Request direction(1840, 150);
  Request none(5440, 100, false);
  list.Register(*holes);
  list.Register(*size);
  list.Register(direction);
  list.Register(none);
  // The two requests at 100 dpi share entry 0, the one at 150 dpi gets entry 1, and the one that
  // needs no scan gets none.
  ASSERT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.GetRequestCount(0), 2);
  EXPECT_TRUE(list.IsRequestedBy(0, 1891));
  EXPECT_TRUE(list.IsRequestedBy(0, 1403));
  EXPECT_FALSE(list.HasRequest(5440));
  EXPECT_EQ(list.GetParam(1)->Words[MultiScanParam::kXResolution], 150);
  // An index past the last entry gives null.
  EXPECT_EQ(list.GetParam(2), nullptr);

  list.SetImages(0, std::make_unique<CImageInfo>(8, 4, 8, 1, 0), std::make_unique<CImageInfo>(8, 4, 8, 1, 0));
  EXPECT_TRUE(list.HasImage(0));
  holes.reset();  // its tag leaves; the entry stays for the other
  EXPECT_EQ(list.GetCount(), 2);
  EXPECT_FALSE(list.HasRequest(1891));
  EXPECT_NE(list.GetImage(1403, 0), nullptr);
  size.reset();  // the last tag: the entry goes with its images
  EXPECT_EQ(list.GetCount(), 1);
  // With the first entry gone, the 150 dpi one moves from index 1 to index 0, so an index is not a
  // lasting handle.
  EXPECT_TRUE(list.IsRequestedBy(0, 1840));
  EXPECT_EQ(list.GetImage(1403, 1), nullptr);
}

TEST(MultiScanList, ImagesAreKeptPerSideAndAListGoneFirstLeavesItsFiltersSafe) {
  // Declared outside the block below so that it outlives its list.
  auto request = std::make_unique<Request>(1891, 100);
  {
    CMultiScanList list;
    // A request without parameters and one with a tag of 0 are both ignored, as the count of 0
    // shows.
    list.AddRequest(nullptr, 1891);
    list.AddRequest(GetDefaultMultiScanParam(), 0);
    EXPECT_EQ(list.GetCount(), 0);
    list.Register(*request);
    list.SetImagesByTag(1891, std::make_unique<CImageInfo>(8, 4, 8, 1, 0), nullptr);
    CImageInfo* front = list.GetImage(1891, 0);
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(list.GetImage(1891, 1), nullptr);
    list.SetImages(0, nullptr, std::make_unique<CImageInfo>(8, 4, 8, 1, 0));
    EXPECT_EQ(list.GetImageAt(0, 0), front);  // a null image leaves its side as it was
    EXPECT_NE(list.GetImageAt(0, 1), nullptr);
    // The two flags choose the sides to clear, here the front only.
    list.ClearImages(0, true, false);
    EXPECT_FALSE(list.HasImage(0));
    EXPECT_NE(list.GetImageAt(0, 1), nullptr);
    // Images for what is not in the list are not kept.
    list.SetImagesByTag(9999, std::make_unique<CImageInfo>(8, 4, 8, 1, 0), nullptr);
    // Removing an unknown tag changes nothing.
    list.RemoveRequest(9999);
    EXPECT_EQ(list.GetCount(), 1);
  }
  request.reset();  // after its list: nothing to remove from, nothing touched
}

}  // namespace

namespace {

TEST(JpegBlankBlock, ABlockWithoutAStreamDecodesToAWhitePageOfThePagesSize) {
  m470test::TestSysroot root;
  root.InstallStage();
  OxaDriverC driver;
  Bytes block(10 + 52, 0);
  block[0] = block[1] = 0xFF;
  // The offsets are 4 bytes each, low byte first, so one byte is enough to hold 62, which is the
  // 10-byte head plus the 52-byte record.
  block[2] = block[6] = 62;  // stream offset = end offset: no stream of its own
  CLargeBuffer buffer;
  ASSERT_TRUE(buffer.Write(block.data(), static_cast<uint32_t>(block.size())));
  TIP tip{};
  tip.Compression = 6;
  tip.ImageWidth = 50;
  tip.ImageLength = 30;
  tip.BitsPerSample = 8;
  tip.SamplesPerPixel = 1;
  tip.PlanarConfiguration = 1;
  tip.XResolution = tip.YResolution = {200, 1};
  // With no stream in the block, the size can come only from the tip.
  std::unique_ptr<CImageInfo> image = driver.CreateImageInfoFromBuffer(buffer, &tip);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->Width(), 50);
  EXPECT_EQ(image->Height(), 30);
  for (int32_t y = 0; y < 30; ++y) {
    const uint8_t* line = image->GetPtr() + static_cast<size_t>(y) * image->LinePitch();
    // Lines start LinePitch apart, which may be more than 50, so only the 50 bytes that hold
    // pixels are compared.
    EXPECT_EQ(Bytes(line, line + 50), Bytes(50, 0xFF)) << y;
  }
}

}  // namespace
