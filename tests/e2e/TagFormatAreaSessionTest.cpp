// The image-format, scan-area and resolution tags through DivOrod, as an ISIS application reaches
// them on the M-470 (feeder only, no flatbed): each tag's value, default, choices and choice texts
// after the start and again after SET_DEFAULT; the bridge's named JPEG qualities; the area's 16-bit
// rationals; the resolution's texts.
#include <string>
#include <vector>

#include "driver/tags/TagNumbers.h"
#include "tests/e2e/DriverSession.h"

namespace e2e {
namespace {

constexpr uint16_t kModeLimit = ISIS_TAG_MODE_LIMIT;
constexpr uint16_t kJpegCompressionFactor = TAG_JPEG_COMPRESSION_FACTOR;
constexpr uint16_t kTwainJpegQuality = TAG_TWAIN_JPEG_QUALITY;
constexpr uint16_t kTransferHighJpegQuality = TAG_TRANSFER_HIGH_JPEG_QUALITY;
constexpr uint16_t kTransferMode = TAG_TRANSFER_MODE;
constexpr uint16_t kMargin = TAG_MARGIN;
constexpr uint16_t kMarginmm = TAG_MARGIN_MM;
constexpr uint16_t kOptionUnit = TAG_OPTION_UNIT;
constexpr uint16_t kFeederMaxWidth = TAG_FEEDER_MAX_WIDTH;
constexpr uint16_t kFeederMaxLength = TAG_FEEDER_MAX_LENGTH;
constexpr uint16_t kTagSpreadSize = TAG_SPREAD_SIZE;

// A long tag as the application sees it: the value, the default, the choice set ("L:a,b/def",
// "G:first..last/step/def", "Y" for any) and the text of each listed choice ("" where the tag
// shows plain numbers).
struct LongExpectation {
  uint16_t number;
  const char* name;
  int32_t value;
  int32_t def;
  const char* choices;
  std::vector<std::string> texts = {};
};

class TagFormatAreaSession : public DriverSession {
 protected:
  uint32_t Flags(uint16_t tag) {
    uint32_t flags = 0;
    EXPECT_EQ(Send(ZIZ_CHOICE_GET_FLAGS, IsisTagArgument(tag), Ptr(&flags)), 0);
    return flags;
  }
  int32_t ChoiceLong(uint16_t tag, uint16_t k) {
    int32_t value = -12345;
    EXPECT_EQ(Send(ZIZ_CHOICE_GET_LONG, IsisTagArgument(tag, k), Ptr(&value)), 0);
    return value;
  }
  IsisRational ChoiceRat(uint16_t tag, uint16_t k) {
    IsisRational r{};
    EXPECT_EQ(Send(ZIZ_CHOICE_GET_RATIONAL, IsisTagArgument(tag, k), Ptr(&r)), 0);
    return r;
  }
  std::string ChoiceText(uint16_t tag, uint16_t k) {
    int16_t length = 0;
    EXPECT_EQ(Send(ZIZ_CHOICE_GET_ASCII_LEN, IsisTagArgument(tag, k), Ptr(&length)), 0);
    std::vector<char> text(static_cast<size_t>(length > 0 ? length : 0) + 2, '\0');
    EXPECT_EQ(Send(ZIZ_CHOICE_GET_ASCII, IsisTagArgument(tag, k), Ptr(text.data())), 0);
    return text.data();
  }
  int16_t Count(uint16_t tag) {
    int16_t count = 0;
    EXPECT_EQ(Send(ZIZ_CHOICE_GET_COUNT, IsisTagArgument(tag), Ptr(&count)), 0);
    return count;
  }
  int32_t Default(uint16_t tag) {
    int32_t def = -12345;
    EXPECT_EQ(Send(ZIZ_TAG_GET_LONG_DEF, IsisTagArgument(tag), Ptr(&def)), 0);
    return def;
  }
  static std::string Text(const IsisRational& r) {
    return r.denominator == 1 ? std::to_string(r.numerator)
                              : std::to_string(r.numerator) + "/" + std::to_string(r.denominator);
  }
  IsisRational GetRat(uint16_t tag) {
    IsisRational r{};
    EXPECT_EQ(Send(ZIZ_TAG_GET_RATIONAL, IsisTagArgument(tag), Ptr(&r)), 0);
    return r;
  }
  int32_t SetRat(uint16_t tag, int32_t numerator, int32_t denominator) {
    IsisRational r{numerator, denominator};
    return Send(ZIZ_TAG_SET_RATIONAL, IsisTagArgument(tag), Ptr(&r));
  }
  // The choice set in the notation of the expectations.
  std::string Choices(uint16_t tag, bool rational = false) {
    const uint32_t flags = Flags(tag);
    const auto item = [&](uint16_t k) {
      return rational ? Text(ChoiceRat(tag, k)) : std::to_string(ChoiceLong(tag, k));
    };
    if (flags & ZIZ_CHOICE_RANGE) {
      return "G:" + item(0xFFFF) + ".." + item(0xFFFE) + "/" + item(0xFFFD) + "/" +
             (rational ? std::string("-") : std::to_string(Default(tag)));
    }
    if (!(flags & ZIZ_CHOICE_LIST)) return "Y";
    std::string text = "L:";
    for (int16_t k = 0; k < Count(tag); ++k) text += (k ? "," : "") + item(static_cast<uint16_t>(k));
    return text + "/" + (rational ? std::string("-") : std::to_string(Default(tag)));
  }

  void ExpectLongs(const std::vector<LongExpectation>& table) {
    for (const LongExpectation& e : table) {
      SCOPED_TRACE(e.name);
      EXPECT_EQ(GetLong(e.number), e.value);
      EXPECT_EQ(Default(e.number), e.def);
      EXPECT_EQ(Choices(e.number), e.choices);
      for (size_t k = 0; k < e.texts.size(); ++k) {
        EXPECT_EQ(ChoiceText(e.number, static_cast<uint16_t>(k)), e.texts[k]) << "choice " << k;
      }
    }
  }
};

// The M-470 in its state after the start: black and white at 200 dpi, the JPEG quality from
// "JPEG_CompressionArgument" (75 when unset), the margin off, no transfer-mode feature, the
// feeder's largest document 21.61 cm by 35.56 cm.
const std::vector<LongExpectation> kStarted = {
    {.number = ISIS_TAG_SAMPLES_PER_PIXEL, .name = "SamplesPerPixel", .value = 1, .def = 1, .choices = "L:1,3/1"},
    {.number = ISIS_TAG_BITS_PER_SAMPLE, .name = "BitsPerSample", .value = 1, .def = 1, .choices = "L:1,8/1"},
    {.number = ISIS_TAG_COMPRESSION, .name = "Compression", .value = 1, .def = 1, .choices = "L:1/1"},
    {.number = kModeLimit, .name = "ModeLimit", .value = 0, .def = 0, .choices = "Y"},
    {.number = kJpegCompressionFactor, .name = "JpegCompressionFactor", .value = 75, .def = 75,
     .choices = "G:0..100/1/75"},
    {.number = kTwainJpegQuality, .name = "TwainJpegQuality", .value = 75, .def = 75, .choices = "G:-3..100/1/75"},
    {.number = kTransferHighJpegQuality, .name = "TransferHighJpegQuality", .value = 75, .def = 75,
     .choices = "G:0..100/1/75"},
    // Without the feature: the disabled value alone.
    {.number = kTransferMode, .name = "TransferMode", .value = 0, .def = 0, .choices = "L:0/0"},
    // The M-470 offers no margin: its disabled value alone.
    {.number = kMargin, .name = "Margin", .value = 0, .def = 0, .choices = "L:0/0"},
    // Only while Margin is on.
    {.number = kMarginmm, .name = "Marginmm", .value = 0, .def = 0, .choices = "L:0/0", .texts = {"0.00\""}},
    {.number = kOptionUnit, .name = "OptionUnit", .value = 0, .def = 0, .choices = "Y"},
    {.number = kFeederMaxWidth, .name = "FeederMaxWidth", .value = 217, .def = 217, .choices = "L:217/217"},
    {.number = kFeederMaxLength, .name = "FeederMaxLength", .value = 356, .def = 356, .choices = "L:356/356"},
    // The standard pixels while the area may be set: up to the device's width less its smallest
    // window, at 200 dpi.
    {.number = ISIS_TAG_XPOSITION, .name = "XPosition", .value = 0, .def = 0, .choices = "G:0..1636/1/0"},
    {.number = ISIS_TAG_YPOSITION, .name = "YPosition", .value = 0, .def = 0, .choices = "G:0..2136/1/0"},
    // Letter at 200 dpi; the smallest window is 64 pixels.
    {.number = ISIS_TAG_IMAGE_WIDTH, .name = "ImageWidth", .value = 1700, .def = 1700, .choices = "G:64..1700/1/1700"},
    {.number = ISIS_TAG_IMAGE_LENGTH, .name = "ImageLength", .value = 2200, .def = 2200,
     .choices = "G:64..2200/1/2200"},
};

TEST_F(TagFormatAreaSession, EachTagAnswersAfterTheStartAndAfterSetDefault) {
  ExpectLongs(kStarted);
  ASSERT_EQ(SetLong(kJpegCompressionFactor, 40), 0);
  ASSERT_EQ(SetLong(kTransferHighJpegQuality, 30), 0);
  ASSERT_EQ(Send(ZIZ_TAG_SET_DEFAULT, IsisTagArgument(0)), 0);
  ExpectLongs(kStarted);
}

TEST_F(TagFormatAreaSession, TheTextTagsReadTheDevicesPatternsAndTheScanner) {
  for (bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "after SET_DEFAULT" : "after the start");
    if (reset) {
      ASSERT_EQ(Send(ZIZ_TAG_SET_DEFAULT, IsisTagArgument(0)), 0);
    }
    EXPECT_EQ(GetText(ISIS_TAG_DITHER), "None");
    // The device's second pattern, "Error Diffusion", has no stage that renders it.
    ASSERT_EQ(Count(ISIS_TAG_DITHER), 1);
    EXPECT_EQ(ChoiceText(ISIS_TAG_DITHER, 0), "None");
    EXPECT_EQ(GetText(ISIS_TAG_CONFIG_1), "Tarvo M-470 on STI - 0000");
  }
}

TEST_F(TagFormatAreaSession, TheResolutionsOfferTheDevicesListShownInDpi) {
  for (uint16_t tag : {ISIS_TAG_XRESOLUTION, ISIS_TAG_YRESOLUTION}) {
    SCOPED_TRACE(tag);
    EXPECT_EQ(Text(GetRat(tag)), "200");
    EXPECT_EQ(Choices(tag, true), "L:150,200,300,400,600/-");
  }
  const std::vector<std::string> dpi = {"150 dpi", "200 dpi", "300 dpi", "400 dpi", "600 dpi"};
  for (size_t k = 0; k < dpi.size(); ++k) EXPECT_EQ(ChoiceText(ISIS_TAG_XRESOLUTION, static_cast<uint16_t>(k)), dpi[k]);

  ASSERT_EQ(SetRat(ISIS_TAG_XRESOLUTION, 300, 1), 0);
  EXPECT_EQ(Text(GetRat(ISIS_TAG_YRESOLUTION)), "300") << "Y follows X on this model";
  ASSERT_EQ(Send(ZIZ_TAG_SET_DEFAULT, IsisTagArgument(0)), 0);
  EXPECT_EQ(Text(GetRat(ISIS_TAG_XRESOLUTION)), "200");
}

TEST_F(TagFormatAreaSession, TheBridgesNamedQualitiesBecomeTheJpegFactor) {
  struct Case {
    int32_t set;
    int32_t factor;
  };
  for (const Case& c : {Case{-3, 10}, Case{-2, 75}, Case{-1, 90}, Case{42, 42}, Case{-3, 10}}) {
    SCOPED_TRACE(c.set);
    ASSERT_EQ(SetLong(kTwainJpegQuality, c.set), 0);
    EXPECT_EQ(GetLong(kJpegCompressionFactor), c.factor);
    EXPECT_EQ(GetLong(kTwainJpegQuality), c.factor) << "it reads the factor";
  }
}

TEST_F(TagFormatAreaSession, CompressionStaysUncompressedWhateverTheModeOrSpreadSize) {
  for (int32_t spread : {0, 1}) {
    // This model offers no spread size: asked for, it is refused and stays off.
    ASSERT_EQ(SetLong(kTagSpreadSize, spread), spread == 0 ? 0 : Err(ERR_BAD_ARGUMENT));
    for (int32_t samples : {1, 3}) {
      SCOPED_TRACE(std::to_string(spread) + " " + std::to_string(samples));
      ASSERT_EQ(SetLong(ISIS_TAG_SAMPLES_PER_PIXEL, samples), 0);
      EXPECT_EQ(Choices(ISIS_TAG_COMPRESSION), "L:1/1");
      EXPECT_EQ(GetLong(ISIS_TAG_COMPRESSION), 1);
    }
  }
  // JPEG is not among the device's compressions: an application that asks for it reads what it gets.
  SetLong(ISIS_TAG_COMPRESSION, 6);
  EXPECT_EQ(GetLong(ISIS_TAG_COMPRESSION), 1);
}

}  // namespace
}  // namespace e2e
