// What an application sees the M-470 offer, choice list by choice list, through DivOrod: the
// modes (samples and bits per pixel), compression, photometric and planar configuration of each,
// scan types and the Feeder value, resolutions, page sizes, brightness and contrast.
#include <string>
#include <vector>

#include "tests/e2e/DriverSession.h"

namespace e2e {
namespace {

// Turns the choices a tag offers into one line of text and compares it with a table, so a changed
// offer shows as a readable difference. For each row the tags go back to their defaults, the row's
// settings are made, and Describe asks for type, flags and count before it builds the text from
// Value and Default. A second test follows resolution, page size and offset into the area in
// pixels, and brightness presets into their levels.
constexpr uint16_t kFeeder = 1283, kMaxPages = 1284;

struct Set {
  uint16_t tag;
  int32_t value;
};

// A choice set as text: "list 1, 3 (default 1)" or "range -3 .. 255 step 1 (default -3)".
struct Offer {
  const char* what;
  // Applied in the order given, since one setting can narrow the choices of the next.
  std::vector<Set> first;  // set before the choices are read
  uint16_t tag;
  const char* expected;
};

class Offers : public DriverSession {
 protected:
  // Here k is either a position in a list or, for a range, one of the special indexes Describe
  // passes. A failed read gives "?", which then stands out in the compared text.
  std::string Value(uint16_t tag, uint16_t k, bool rational) {
    if (rational) {
      IsisRational r{0, 0};
      if (Send(ZIZ_CHOICE_GET_RATIONAL, IsisTagArgument(tag, k), Ptr(&r)) < 0) return "?";
      // A whole number loses its denominator, so 200/1 reads "200", while 3/2 stays "3/2".
      return r.denominator == 1 ? std::to_string(r.numerator) : std::to_string(r.numerator) + "/" + std::to_string(r.denominator);
    }
    int32_t v = 0;
    if (Send(ZIZ_CHOICE_GET_LONG, IsisTagArgument(tag, k), Ptr(&v)) < 0) return "?";
    return std::to_string(v);
  }
  // The type decides which message reads the default: 2 goes through the text message, 5 through
  // the rational one, and anything else is read as a long.
  std::string Default(uint16_t tag, int16_t type) {
    if (type == 2) {
      char text[128] = "";
      Send(ZIZ_TAG_GET_ASCII_DEF, IsisTagArgument(tag, sizeof text), Ptr(text));
      return std::string("\"") + text + "\"";
    }
    if (type == 5) {
      IsisRational r{0, 0};
      Send(ZIZ_TAG_GET_RATIONAL_DEF, IsisTagArgument(tag), Ptr(&r));
      // Whole division, so a default of 401/2 would read "200"; Value would show the fraction. A
      // denominator of 0 is replaced by 1 to keep the division defined.
      return std::to_string(r.numerator / (r.denominator ? r.denominator : 1));
    }
    int32_t v = 0;
    Send(ZIZ_TAG_GET_LONG_DEF, IsisTagArgument(tag), Ptr(&v));
    return std::to_string(v);
  }
  std::string Describe(uint16_t tag) {
    int16_t type = 0, count = 0;
    uint32_t flags = 0;
    // The three requests run in this order and stop at the first failure, so a tag that lacks any
    // of the answers is described as "no choices".
    if (Send(ZIZ_TAG_GET_TYPE, IsisTagArgument(tag), Ptr(&type)) < 0 || Send(ZIZ_CHOICE_GET_FLAGS, IsisTagArgument(tag), Ptr(&flags)) < 0 ||
        Send(ZIZ_CHOICE_GET_COUNT, IsisTagArgument(tag), Ptr(&count)) < 0) {
      return "no choices";
    }
    const bool rational = type == 5;
    // A range has no entries to walk through: index 0xFFFF gives its lower end, 0xFFFE its upper
    // end and 0xFFFD its step. Contrast, for example, becomes "range 1 .. 7 step 1 (default 4)",
    // and the count is not used.
    if (flags & ZIZ_CHOICE_RANGE) {
      return "range " + Value(tag, 0xFFFF, rational) + " .. " + Value(tag, 0xFFFE, rational) + " step " +
             Value(tag, 0xFFFD, rational) + " (default " + Default(tag, type) + ")";
    }
    std::string text = "list ";
    for (int16_t k = 0; k < count; ++k) {
      if (k) text += ", ";
      if (type == 2) {
        char entry[128] = "";
        Send(ZIZ_CHOICE_GET_ASCII, IsisTagArgument(tag, static_cast<uint16_t>(k)), Ptr(entry));
        text += std::string("\"") + entry + "\"";
      } else {
        text += Value(tag, static_cast<uint16_t>(k), rational);
      }
    }
    return text + " (default " + Default(tag, type) + ")";
  }
};

// Samples come before bits in these sets because the bits on offer depend on them: one sample
// offers 1 and 8, three samples offer only 8.
const std::vector<Set> kBinary{{ISIS_TAG_SAMPLES_PER_PIXEL, 1}, {ISIS_TAG_BITS_PER_SAMPLE, 1}};
const std::vector<Set> kGray{{ISIS_TAG_SAMPLES_PER_PIXEL, 1}, {ISIS_TAG_BITS_PER_SAMPLE, 8}};
const std::vector<Set> kColor{{ISIS_TAG_SAMPLES_PER_PIXEL, 3}, {ISIS_TAG_BITS_PER_SAMPLE, 8}};
constexpr const char* kResolutions = "list 150, 200, 300, 400, 600 (default 200)";

// The text is compared as a whole, so the order of the entries and the default count as well.
// Brightness starts at -3 by default but at -2 for gray.
const Offer kOffers[] = {
    {"samples per pixel", {}, ISIS_TAG_SAMPLES_PER_PIXEL, "list 1, 3 (default 1)"},
    {"bits of one sample", kBinary, ISIS_TAG_BITS_PER_SAMPLE, "list 1, 8 (default 1)"},
    {"bits of three samples", kColor, ISIS_TAG_BITS_PER_SAMPLE, "list 8 (default 8)"},
    {"black and white: compression", kBinary, ISIS_TAG_COMPRESSION, "list 1 (default 1)"},
    {"gray: compression", kGray, ISIS_TAG_COMPRESSION, "list 1 (default 1)"},
    {"colour: compression", kColor, ISIS_TAG_COMPRESSION, "list 1 (default 1)"},
    {"black and white: photometric", kBinary, ISIS_TAG_PHOTOMETRIC, "list 0 (default 0)"},
    {"gray: photometric", kGray, ISIS_TAG_PHOTOMETRIC, "list 0 (default 0)"},
    {"colour: photometric", kColor, ISIS_TAG_PHOTOMETRIC, "list 2 (default 2)"},
    {"colour: planar configuration", kColor, kPlanarConfiguration, "list 1 (default 1)"},
    {"scan types", {}, ISIS_TAG_SCAN_TYPE, "list 0, 3, 4 (default 0)"},
    {"the Feeder value", {}, kFeeder, "list 136904709 (default 136904709)"},
    {"most pages", {}, kMaxPages, "list 50 (default 50)"},
    {"black and white: X resolution", kBinary, ISIS_TAG_XRESOLUTION, kResolutions},
    {"gray: X resolution", kGray, ISIS_TAG_XRESOLUTION, kResolutions},
    {"colour: X resolution", kColor, ISIS_TAG_XRESOLUTION, kResolutions},
    {"black and white: Y resolution", kBinary, ISIS_TAG_YRESOLUTION, kResolutions},
    {"colour: Y resolution", kColor, ISIS_TAG_YRESOLUTION, kResolutions},
    {"page sizes", {}, kPageSize,
     "list \"Legal - 8.5 x 14 in\", \"Letter - 8.5 x 11 in\", \"A4 - 210 x 297 mm\", \"A5 - 148 x 210 mm\", "
     "\"A5 (Rotated) - 210 x 148 mm\", \"A6 - 105 x 148 mm\", \"A6 (Rotated) - 148 x 105 mm\", "
     "\"B5 (JIS) - 182 x 257 mm\", \"B6 (JIS) - 128 x 182 mm\", \"B6 (JIS) (Rotated) - 182 x 128 mm\", "
     "\"Scanner's Maximum\" (default \"Letter - 8.5 x 11 in\")"},
    {"brightness", {}, ISIS_TAG_BRIGHTNESS, "range -3 .. 255 step 1 (default 128)"},
    {"gray: brightness", kGray, ISIS_TAG_BRIGHTNESS, "range -2 .. 255 step 1 (default 128)"},
    {"contrast", {}, ISIS_TAG_CONTRAST, "range 1 .. 7 step 1 (default 4)"},
    {"colour: contrast", kColor, ISIS_TAG_CONTRAST, "range 1 .. 7 step 1 (default 4)"},
};

TEST_F(Offers, EveryChoiceListIsTheModels) {
  for (const Offer& offer : kOffers) {
    SCOPED_TRACE(offer.what);
    // Without this reset, a row with no settings of its own would be read in the mode the row
    // before it left behind, such as three samples after a colour row.
    ASSERT_EQ(Send(ZIZ_TAG_SET_DEFAULT, IsisTagArgument(0)), 0);
    for (const Set& set : offer.first) ASSERT_EQ(SetLong(set.tag, set.value), 0);
    EXPECT_EQ(Describe(offer.tag), offer.expected);
  }
}

TEST_F(Offers, TheAreaInPixelsAndTheLevelsThroughMessages) {
  IsisRational r{300, 1};
  ASSERT_EQ(Send(ZIZ_TAG_SET_RATIONAL, IsisTagArgument(ISIS_TAG_XRESOLUTION), Ptr(&r)), 0);
  r = {0, 0};
  // Only the X resolution was set; Y must have followed it to 300.
  ASSERT_EQ(Send(ZIZ_TAG_GET_RATIONAL, IsisTagArgument(ISIS_TAG_YRESOLUTION), Ptr(&r)), 0);
  EXPECT_EQ(r.numerator, 300);
  // The default page is Letter: 8.5 in x 300 = 2550 and 11 in x 300 = 3300.
  EXPECT_EQ(GetLong(ISIS_TAG_IMAGE_WIDTH), 2550);
  EXPECT_EQ(GetLong(ISIS_TAG_IMAGE_LENGTH), 3300);
  ASSERT_EQ(Send(ZIZ_TAG_SET_ASCII, IsisTagArgument(kPageSize), Ptr("A4 - 210 x 297 mm")), 0);
  // 210 mm / 25.4 x 300 is 2480.3 and 297 mm / 25.4 x 300 is 3507.9, so the expected 3507 shows
  // that the fraction is dropped, not rounded.
  EXPECT_EQ(GetLong(ISIS_TAG_IMAGE_WIDTH), 2480);
  EXPECT_EQ(GetLong(ISIS_TAG_IMAGE_LENGTH), 3507);
  // At 300 dpi an offset of 300 pixels takes as much off the width: 2480 - 300 = 2180.
  ASSERT_EQ(SetLong(286, 300), 0);  // XPosition: one inch in
  EXPECT_EQ(GetLong(ISIS_TAG_IMAGE_WIDTH), 2180);
  // The presets of the model.
  for (const auto& [preset, level] : {std::pair{-2, 160}, std::pair{-1, 128}, std::pair{0, 96}}) {
    // A preset is written but its level is read back: -2 becomes 160, for instance.
    ASSERT_EQ(SetLong(ISIS_TAG_BRIGHTNESS, preset), 0);
    EXPECT_EQ(GetLong(ISIS_TAG_BRIGHTNESS), level) << preset;
  }
  // Unlike the presets above, -3 is checked through its text.
  ASSERT_EQ(SetLong(ISIS_TAG_BRIGHTNESS, -3), 0);
  EXPECT_EQ(GetText(ISIS_TAG_BRIGHTNESS), "Auto");
}

}  // namespace
}  // namespace e2e
