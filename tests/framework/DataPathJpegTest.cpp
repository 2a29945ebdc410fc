// JPEG stage: header repair of the device's JPEG stream.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <jpeglib.h>

#include "framework/datapath/SDKDataPathTags.h"
#include "tests/framework/DataPathTestSupport.h"

namespace {

using dptest::Bytes;
using dptest::Chain;
using dptest::Drain;
using dptest::Script;
using ::testing::ElementsAre;

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

Bytes Jfif(uint16_t dpi) {
  return {0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 1, 2, 1,
          static_cast<uint8_t>(dpi >> 8), static_cast<uint8_t>(dpi), static_cast<uint8_t>(dpi >> 8), static_cast<uint8_t>(dpi), 0, 0};
}

// A frame header of 100 x lines, three components.
Bytes Sof0(uint16_t lines, uint16_t samples = 100) {
  return {0xFF, 0xC0, 0x00, 0x11, 0x08, static_cast<uint8_t>(lines >> 8), static_cast<uint8_t>(lines),
          static_cast<uint8_t>(samples >> 8), static_cast<uint8_t>(samples), 0x03, 0x01, 0x11, 0x00, 0x02, 0x11,
          0x01, 0x03, 0x11, 0x01};
}

const Bytes kSoi = {0xFF, 0xD8};
const Bytes kDqt = {0xFF, 0xDB, 0x00, 0x06, 0x00, 0x01, 0x02, 0x03};
const Bytes kDht = {0xFF, 0xC4, 0x00, 0x05, 0x00, 0x01, 0x02};
const Bytes kSos = {0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3F, 0x00};
// Entropy-coded data with a stuffed 0xFF and a restart marker, then the end of the image.
const Bytes kScan = {0xFF, 0x00, 0x12, 0x34, 0xFF, 0xD0, 0x56, 0xFF, 0xD9};

struct JpegPage {
  intptr_t width = 0, length = 3300;
  int32_t resolution = 300, denominator = 1;
  intptr_t repair = 1, compression = 6;
};

Script& Page(Script& s, const JpegPage& p) {
  s.WindowStart().Format(p.width, 8, 3, p.compression).Tag(262, 2).Tag(257, p.length);
  return s.Rat(282, p.resolution, p.denominator).Tag(sdktag::kFixJPEG, p.repair);
}

dptest::Taken Repair(const Bytes& stream, const JpegPage& page = {}, size_t piece = 65536) {
  Chain chain;
  Script s;
  Page(s, page).Chunks(stream, piece).WindowDone().ScanDone();
  s.PutInto(chain);
  return Drain(chain);
}

TEST(DataPathJpeg, TheHeaderGetsTheLengthAndAJfifSegment) {
  const Bytes stream = Cat({kSoi, kDqt, Sof0(0), kDht, kSos, kScan});
  const dptest::Taken taken = Repair(stream);
  EXPECT_THAT(taken.data, ElementsAre(Cat({kSoi, Jfif(300), kDqt, Sof0(3300), kDht, kSos, kScan})));
  // Each segment in an item of its own, then the rest.
  EXPECT_THAT(taken.itemSizes, ElementsAre(2, 18, kDqt.size(), 19, kDht.size(), kSos.size(), kScan.size()));
  // The items the window held besides its data follow the data.
  const std::vector<std::string> tail(taken.events.end() - 3, taken.events.end());
  EXPECT_THAT(tail, ElementsAre("data", "window done", "scan done"));
}

TEST(DataPathJpeg, ThePiecesTheStreamCameInDoNotMatter) {
  const Bytes stream = Cat({kSoi, kDqt, Sof0(0), kDht, kSos, kScan, dptest::RandomBytes(70000, 1)});
  const Bytes want = Cat({kSoi, Jfif(300), kDqt, Sof0(3300), kDht, kSos, kScan, dptest::RandomBytes(70000, 1)});
  for (size_t piece : {1, 2, 3, 17, 4096, 65536}) {
    EXPECT_THAT(Repair(stream, {}, piece).data, ElementsAre(want)) << "pieces of " << piece;
  }
}

struct RepairCase {
  const char* name;
  Bytes in;
  JpegPage page;
  Bytes out;
};

class DataPathJpegRepair : public ::testing::TestWithParam<RepairCase> {};

TEST_P(DataPathJpegRepair, GivesTheExpectedStream) {
  const RepairCase& c = GetParam();
  for (size_t piece : {1, 5, 65536}) {
    const dptest::Taken taken = Repair(c.in, c.page, piece);
    if (c.out.empty()) {
      EXPECT_TRUE(taken.data.empty());
    } else {
      EXPECT_THAT(taken.data, ElementsAre(c.out)) << "pieces of " << piece;
    }
    EXPECT_EQ(taken.events.back(), "scan done");
  }
}

const Bytes kApp0Jfif = {0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
// A JFIF APP0 with a 1 x 1 thumbnail.
const Bytes kApp0Thumb = {0xFF, 0xE0, 0x00, 0x13, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 1, 1, 9, 9, 9};
const Bytes kApp0Short = {0xFF, 0xE0, 0x00, 0x04, 0xAB, 0xCD};

INSTANTIATE_TEST_SUITE_P(
    Cases, DataPathJpegRepair,
    ::testing::Values(
        RepairCase{"ExistingJfifIsRewritten", Cat({kSoi, kApp0Jfif, Sof0(0), kSos, kScan}), {},
                   Cat({kSoi, Jfif(300), Sof0(3300), kSos, kScan})},
        RepairCase{"ALongerApp0IsReplacedWhole", Cat({kSoi, kApp0Thumb, kDqt, kSos}), {},
                   Cat({kSoi, Jfif(300), kDqt, kSos})},
        RepairCase{"AShortApp0StaysAndCounts", Cat({kSoi, kApp0Short, kDqt, kSos}), {}, Cat({kSoi, kApp0Short, kDqt, kSos})},
        RepairCase{"WidthAndLengthWhereSet", Cat({kSoi, Sof0(7, 8), kSos}), {.width = 640, .length = 0},
                   Cat({kSoi, Jfif(300), Sof0(7, 640), kSos})},
        RepairCase{"ALengthTheFieldCannotHoldIsNotWritten", Cat({kSoi, Sof0(7), kSos}), {.length = 70000},
                   Cat({kSoi, Jfif(300), Sof0(7), kSos})},
        RepairCase{"AShortFrameHeaderIsLeftAlone", Cat({kSoi, {0xFF, 0xC0, 0x00, 0x07, 8, 0, 0, 0, 9}, kSos}), {},
                   Cat({kSoi, Jfif(300), {0xFF, 0xC0, 0x00, 0x07, 8, 0, 0, 0, 9}, kSos})},
        RepairCase{"FillBytesStayWithTheirSegment", Cat({kSoi, {0xFF, 0xFF}, kDqt, {0xFF}, Sof0(0), kSos}), {},
                   Cat({kSoi, Jfif(300), {0xFF, 0xFF}, kDqt, {0xFF}, Sof0(3300), kSos})},
        RepairCase{"DensityFromAFraction", Cat({kSoi, kDqt}), {.resolution = 1200, .denominator = 7},
                   Cat({kSoi, Jfif(171), kDqt})},
        RepairCase{"DensityWithoutDenominator", Cat({kSoi, kDqt}), {.resolution = 200, .denominator = 0},
                   Cat({kSoi, Jfif(200), kDqt})},
        RepairCase{"DensityTooLarge", Cat({kSoi, kDqt}), {.resolution = 100000}, Cat({kSoi, Jfif(65535), kDqt})},
        RepairCase{"NegativeDensity", Cat({kSoi, kDqt}), {.resolution = -300}, Cat({kSoi, Jfif(0), kDqt})},
        // Malformed streams pass with what could be repaired.
        RepairCase{"NotJpeg", {0x00, 0x01, 0x02, 0xFF}, {}, {0x00, 0x01, 0x02, 0xFF}},
        RepairCase{"OnlyAMarkerStart", {0xFF}, {}, {0xFF}},
        RepairCase{"FillBytesToTheEnd", {0xFF, 0xD8, 0xFF, 0xFF, 0xFF}, {}, {0xFF, 0xD8, 0xFF, 0xFF, 0xFF}},
        RepairCase{"LengthBelowTwo", Cat({kSoi, {0xFF, 0xDB, 0x00, 0x01, 0x55}, kSos}), {},
                   Cat({kSoi, {0xFF, 0xDB, 0x00, 0x01, 0x55}, kSos})},
        RepairCase{"LengthPastTheEnd", Cat({kSoi, {0xFF, 0xC0, 0xFF, 0xF0, 8, 0, 0, 0, 100}}), {},
                   Cat({kSoi, {0xFF, 0xC0, 0xFF, 0xF0, 8, 0, 0, 0, 100}})},
        RepairCase{"LengthCutOff", Cat({kSoi, {0xFF, 0xC0, 0x00}}), {}, Cat({kSoi, {0xFF, 0xC0, 0x00}})},
        RepairCase{"AStuffedByteWhereAMarkerIsDue", Cat({kSoi, {0xFF, 0x00, 0x01}}), {}, Cat({kSoi, {0xFF, 0x00, 0x01}})},
        RepairCase{"GarbageAfterASegment", Cat({kSoi, kDqt, {0x12, 0xFF, 0xC0}}), {}, Cat({kSoi, Jfif(300), kDqt, {0x12, 0xFF, 0xC0}})},
        RepairCase{"Empty", {}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DataPathJpeg, OnlyCompressedPagesWithTheRepairTagAreTouched) {
  const Bytes stream = Cat({kSoi, Sof0(0), kSos, kScan});
  EXPECT_THAT(Repair(stream, {.repair = 0}).data, ElementsAre(stream));
  EXPECT_THAT(Repair(stream, {.compression = 1}).data, ElementsAre(stream));
}

TEST(DataPathJpeg, EachWindowStartsAfresh) {
  Chain chain;
  Script s;
  Page(s, {.length = 10}).Data(Cat({kSoi, Sof0(0), kSos})).WindowDone().NextPage();
  // No repair tag on the second page: its stream passes as it is.
  s.WindowStart().Format(0, 8, 3, 6).Tag(262, 2).Data(Cat({kSoi, Sof0(0), kSos})).WindowDone().ScanDone();
  s.PutInto(chain);
  const dptest::Taken taken = Drain(chain);
  EXPECT_THAT(taken.data, ElementsAre(Cat({kSoi, Jfif(300), Sof0(10), kSos}), Cat({kSoi, Sof0(0), kSos})));
}

// A window ended by an error or a separator is repaired and delivered ahead of it.
TEST(DataPathJpeg, ErrorsAndSeparatorsEndTheWindow) {
  for (int32_t code : {int32_t{ZIZ_ERR_BATCHSEP}, int32_t{-4410}}) {
    Chain chain;
    Script s;
    Page(s, {}).Data(Cat({kSoi, Sof0(0)})).Tag(1000, 1).Error(code);
    if (code == ZIZ_ERR_BATCHSEP) s.ScanDone();
    s.PutInto(chain);
    const dptest::Taken taken = Drain(chain);
    EXPECT_THAT(taken.data, ElementsAre(Cat({kSoi, Jfif(300), Sof0(3300)}))) << code;
    const std::vector<std::string> tail(taken.events.end() - (code == ZIZ_ERR_BATCHSEP ? 4 : 3), taken.events.end());
    if (code == ZIZ_ERR_BATCHSEP) {
      EXPECT_THAT(tail, ElementsAre("data", "tag 1000=1", "error -4464", "scan done"));
    } else {
      EXPECT_THAT(tail, ElementsAre("data", "tag 1000=1", "error -4410"));
    }
  }
}

// ---- Real streams, made and read back by libjpeg-turbo.

struct JpegErrorManager {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void OnJpegError(j_common_ptr info) {
  auto* error = reinterpret_cast<JpegErrorManager*>(info->err);
  info->err->format_message(info, error->message);
  std::longjmp(error->jump, 1);
}

struct Image {
  int width = 0, height = 0, components = 0;
  Bytes pixels;
};

Image Synthetic(int width, int height, int components) {
  Image image{width, height, components, Bytes(static_cast<size_t>(width * height * components))};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < components; ++c) {
        image.pixels[static_cast<size_t>((y * width + x) * components + c)] =
            static_cast<uint8_t>((x * 255 / width) ^ (c * 85) ^ ((y / 8) % 2 ? 0x40 : 0));
      }
    }
  }
  return image;
}

struct EncodeOptions {
  bool jfif = true;
  bool progressive = false;
  unsigned restartInterval = 0;
};

Bytes Encode(const Image& image, EncodeOptions options) {
  struct State {
    jpeg_compress_struct info;
    JpegErrorManager error;
    unsigned char* out = nullptr;
    unsigned long size = 0;
  };
  auto state = std::make_unique<State>();
  state->info.err = jpeg_std_error(&state->error.manager);
  state->error.manager.error_exit = OnJpegError;
  if (setjmp(state->error.jump)) {
    ADD_FAILURE() << "encoding: " << state->error.message;
    jpeg_destroy_compress(&state->info);
    std::free(state->out);
    return {};
  }
  jpeg_create_compress(&state->info);
  jpeg_mem_dest(&state->info, &state->out, &state->size);
  state->info.image_width = static_cast<JDIMENSION>(image.width);
  state->info.image_height = static_cast<JDIMENSION>(image.height);
  state->info.input_components = image.components;
  state->info.in_color_space = image.components == 3 ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_set_defaults(&state->info);
  jpeg_set_quality(&state->info, 90, TRUE);
  state->info.write_JFIF_header = options.jfif;
  state->info.restart_interval = options.restartInterval;
  if (options.progressive) jpeg_simple_progression(&state->info);
  jpeg_start_compress(&state->info, TRUE);
  while (state->info.next_scanline < state->info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(image.pixels.data() + state->info.next_scanline * image.width * image.components);
    jpeg_write_scanlines(&state->info, &row, 1);
  }
  jpeg_finish_compress(&state->info);
  jpeg_destroy_compress(&state->info);
  Bytes stream(state->out, state->out + state->size);
  std::free(state->out);
  return stream;
}

struct Decoded {
  bool ok = false;
  std::string error;
  Image image;
  bool jfif = false;
  int units = -1, xDensity = -1, yDensity = -1;
};

Decoded Decode(const Bytes& stream) {
  struct State {
    jpeg_decompress_struct info;
    JpegErrorManager error;
    Decoded result;
  };
  auto state = std::make_unique<State>();
  state->info.err = jpeg_std_error(&state->error.manager);
  state->error.manager.error_exit = OnJpegError;
  if (setjmp(state->error.jump)) {
    state->result.error = state->error.message;
    jpeg_destroy_decompress(&state->info);
    return state->result;
  }
  jpeg_create_decompress(&state->info);
  jpeg_mem_src(&state->info, stream.data(), static_cast<unsigned long>(stream.size()));
  jpeg_read_header(&state->info, TRUE);
  jpeg_start_decompress(&state->info);
  Image& image = state->result.image;
  image.width = static_cast<int>(state->info.output_width);
  image.height = static_cast<int>(state->info.output_height);
  image.components = state->info.output_components;
  image.pixels.resize(static_cast<size_t>(image.width * image.height * image.components));
  while (state->info.output_scanline < state->info.output_height) {
    JSAMPROW row = image.pixels.data() + state->info.output_scanline * image.width * image.components;
    jpeg_read_scanlines(&state->info, &row, 1);
  }
  state->result.jfif = state->info.saw_JFIF_marker;
  state->result.units = state->info.density_unit;
  state->result.xDensity = state->info.X_density;
  state->result.yDensity = state->info.Y_density;
  jpeg_finish_decompress(&state->info);
  jpeg_destroy_decompress(&state->info);
  state->result.ok = true;
  return state->result;
}

// Where the frame header's line count lies in a stream.
size_t FrameLinesOffset(const Bytes& stream) {
  for (size_t i = 0; i + 1 < stream.size(); ++i) {
    if (stream[i] == 0xFF && (stream[i + 1] == 0xC0 || stream[i + 1] == 0xC2)) return i + 5;
  }
  return 0;
}

struct RoundTripCase {
  const char* name;
  int width, height, components;
  EncodeOptions options;
  bool zeroLines;  // the device did not know the length when it wrote the frame header
};

class DataPathJpegLibjpeg : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(DataPathJpegLibjpeg, TheRepairedStreamDecodesToTheSamePixels) {
  const RoundTripCase& c = GetParam();
  const Image image = Synthetic(c.width, c.height, c.components);
  const Bytes original = Encode(image, c.options);
  ASSERT_FALSE(original.empty());
  const Decoded reference = Decode(original);
  ASSERT_TRUE(reference.ok) << reference.error;

  Bytes sent = original;
  if (c.zeroLines) {
    const size_t at = FrameLinesOffset(sent);
    ASSERT_NE(at, 0u);
    sent[at] = sent[at + 1] = 0;
    EXPECT_FALSE(Decode(sent).ok);
  }

  Chain chain;
  Script()
      .WindowStart()
      .Format(c.width, 8, c.components, 6)
      .Tag(262, c.components == 3 ? 2 : 1)
      .Tag(257, c.height)
      .Rat(282, 200, 1)
      .Tag(sdktag::kFixJPEG, 1)
      .SharedPieces(sent, 997, 7)
      .WindowDone()
      .ScanDone()
      .PutInto(chain);
  const dptest::Taken taken = Drain(chain);
  ASSERT_EQ(taken.data.size(), 1u);
  const Decoded repaired = Decode(taken.data[0]);
  ASSERT_TRUE(repaired.ok) << repaired.error;
  EXPECT_EQ(repaired.image.width, c.width);
  EXPECT_EQ(repaired.image.height, c.height);
  EXPECT_EQ(repaired.image.components, c.components);
  EXPECT_TRUE(repaired.image.pixels == reference.image.pixels);
  EXPECT_TRUE(repaired.jfif);
  EXPECT_EQ(repaired.units, 1);
  EXPECT_EQ(repaired.xDensity, 200);
  EXPECT_EQ(repaired.yDensity, 200);
}

INSTANTIATE_TEST_SUITE_P(Cases, DataPathJpegLibjpeg,
                         ::testing::Values(RoundTripCase{"ColourWithoutJfif", 64, 40, 3, {.jfif = false}, false},
                                           RoundTripCase{"ColourWithJfif", 64, 40, 3, {}, false},
                                           RoundTripCase{"GrayLinesUnknown", 50, 30, 1, {}, true},
                                           RoundTripCase{"ColourLinesUnknownRestarts", 120, 33, 3,
                                                         {.jfif = false, .restartInterval = 3}, true},
                                           RoundTripCase{"Progressive", 80, 24, 3, {.progressive = true}, false},
                                           RoundTripCase{"A4At50Dpi", 413, 585, 3, {}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
