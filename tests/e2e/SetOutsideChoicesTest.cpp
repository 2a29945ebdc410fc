// ZIZ_TAG_SET_LONG with a value the tag does not offer, as any ISIS application sends it: the
// answer and what the tag reads afterwards agree. A value outside the choices is refused with
// -4501 and nothing changes; where the driver maps a value onto a choice, the set answers 0 and
// the tag reads the choice it kept.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "driver/tags/ExtendedTagRequest.h"
#include "driver/tags/TagNumbers.h"
#include "tests/e2e/DriverSession.h"

namespace e2e {
namespace {

constexpr int16_t kTypeRational = 5;
constexpr int16_t kTypeText = 2;
constexpr int32_t kBadValue = -4501;

// Tags whose long value is the address of an application's record or function.
constexpr uint16_t kAddressTags[] = {TAG_EXTENDED_TAG, TAG_CUSTOM_DIALOG, TAG_TWAIN_BATCHSEP_DLG,
                                     ISIS_TAG_YIELD_PROC, ISIS_TAG_PREVIEW_CALLBACK};

// A value the driver maps onto a choice: the set answers 0 and the tag reads `kept`.
struct MappedC {
  uint16_t tag;
  int32_t value;
  int32_t kept;
};
constexpr MappedC kMapped[] = {
    {.tag = TAG_CROP_DETECT, .value = 1, .kept = 2},  // "on" of the older list
};

// Tags that refuse with their own code: a scan orientation other than upright is not built.
struct OwnRefusalC {
  uint16_t tag;
  int32_t code;
};
constexpr OwnRefusalC kOwnRefusal[] = {{.tag = ISIS_TAG_SCAN_ORIENTATION, .code = ERR_TAG_NOT_FOUND}};

int32_t RefusalOf(uint16_t tag) {
  for (const OwnRefusalC& own : kOwnRefusal) {
    if (own.tag == tag) return own.code;
  }
  return kBadValue;
}

// What a tag reads, as one comparable value: a long, or a rational's two parts.
struct ReadC {
  int32_t a = 0;
  int32_t b = 1;
  int32_t result = 0;
  bool operator==(const ReadC&) const = default;
};

class SetOutsideChoices : public DriverSession {
 protected:
  uint32_t Flags(uint16_t tag) {
    uint32_t flags = 0;
    EXPECT_EQ(Send(ZIZ_CHOICE_GET_FLAGS, IsisTagArgument(tag), Ptr(&flags)), 0);
    return flags;
  }
  int16_t Count(uint16_t tag) {
    int16_t count = 0;
    EXPECT_EQ(Send(ZIZ_CHOICE_GET_COUNT, IsisTagArgument(tag), Ptr(&count)), 0);
    return count;
  }
  // Choice k as a number; a rational one as its value.
  double Choice(uint16_t tag, bool rational, int32_t k) {
    if (rational) {
      IsisRational r{0, 1};
      EXPECT_EQ(Send(ZIZ_CHOICE_GET_RATIONAL, IsisTagArgument(tag, static_cast<uint16_t>(k)), Ptr(&r)), 0);
      return r.denominator != 0 ? static_cast<double>(r.numerator) / r.denominator : 0;
    }
    int32_t v = 0;
    EXPECT_EQ(Send(ZIZ_CHOICE_GET_LONG, IsisTagArgument(tag, static_cast<uint16_t>(k)), Ptr(&v)), 0);
    return v;
  }
  ReadC Read(uint16_t tag, bool rational) {
    ReadC read;
    if (rational) {
      IsisRational r{0, 1};
      read.result = Send(ZIZ_TAG_GET_RATIONAL, IsisTagArgument(tag), Ptr(&r));
      read.a = r.numerator;
      read.b = r.denominator;
    } else {
      read.result = Send(ZIZ_TAG_GET_LONG, IsisTagArgument(tag), Ptr(&read.a));
    }
    return read;
  }
  // Whole numbers the tag does not offer: just past either end of its choices, and between two
  // steps of a range whose step is over 1.
  std::vector<int32_t> Outside(uint16_t tag, bool rational, uint32_t flags) {
    std::vector<double> values;
    double step = 0;
    if (flags & ZIZ_CHOICE_RANGE) {
      values = {Choice(tag, rational, 0xFFFF), Choice(tag, rational, 0xFFFE)};
      step = Choice(tag, rational, 0xFFFD);
    } else {
      for (int16_t k = 0; k < Count(tag); ++k) values.push_back(Choice(tag, rational, k));
    }
    std::vector<int32_t> outside;
    if (values.empty()) return outside;
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    if (*high < INT32_MAX - 1) outside.push_back(static_cast<int32_t>(std::floor(*high)) + 1);
    if (*low > INT32_MIN + 1) outside.push_back(static_cast<int32_t>(std::ceil(*low)) - 1);
    if (!rational && step > 1 && *low + 1 < *high) outside.push_back(static_cast<int32_t>(*low) + 1);
    return outside;
  }
};

// Every numbered tag with listed or ranged choices, set to whole numbers outside them: refused and
// unchanged, or mapped onto the choice the tag then reads.
TEST_F(SetOutsideChoices, EveryCatalogueTagRefusesOrKeepsWhatItReads) {
  const std::vector<uint16_t> tags = NumberedTags();
  ASSERT_EQ(tags.size(), 169u);
  size_t tried = 0;
  for (uint16_t tag : tags) {
    const int16_t type = Type(tag);
    if (type == kTypeText) continue;
    if (std::find(std::begin(kAddressTags), std::end(kAddressTags), tag) != std::end(kAddressTags)) continue;
    const uint32_t flags = Flags(tag);
    if ((flags & ZIZ_CHOICE_ANY) || !(flags & (ZIZ_CHOICE_LIST | ZIZ_CHOICE_RANGE))) continue;
    const bool rational = type == kTypeRational;
    for (const int32_t value : Outside(tag, rational, flags)) {
      SCOPED_TRACE("tag " + std::to_string(tag) + " = " + std::to_string(value));
      const ReadC before = Read(tag, rational);
      ASSERT_EQ(before.result, 0);
      const int32_t answer = SetLong(tag, value);
      const ReadC after = Read(tag, rational);
      ++tried;
      EXPECT_EQ(answer, Err(RefusalOf(tag)));
      EXPECT_EQ(after, before) << "reads " << after.a << "/" << after.b << ", was " << before.a << "/" << before.b;
    }
  }
  EXPECT_GT(tried, 150u);
}

// The cases an application met, each in the state it met it.
struct CaseC {
  const char* name;
  std::vector<std::pair<uint16_t, int32_t>> before;  // set first, each taken
  uint16_t tag;
  int32_t value;
  std::optional<int32_t> kept;  // the value read after a set that is taken; none: refused
};

const CaseC kCases[] = {
    {.name = "Units 3", .before = {}, .tag = ISIS_TAG_UNITS, .value = 3, .kept = std::nullopt},
    {.name = "Units 7 while 2", .before = {{ISIS_TAG_UNITS, 2}}, .tag = ISIS_TAG_UNITS, .value = 7, .kept = std::nullopt},
    {.name = "DetectPageType 5", .before = {}, .tag = TAG_DETECT_PAGE_TYPE, .value = 5, .kept = std::nullopt},
    {.name = "TagGomiErase 5", .before = {}, .tag = TAG_GOMI_ERASE, .value = 5, .kept = std::nullopt},
    {.name = "DropOut 5", .before = {}, .tag = TAG_DROP_OUT, .value = 5, .kept = std::nullopt},
    {.name = "OxaDeskew 5", .before = {}, .tag = TAG_OXA_DESKEW, .value = 5, .kept = std::nullopt},
    {.name = "TagBlankSkip 2", .before = {}, .tag = TAG_BLANK_SKIP, .value = 2, .kept = std::nullopt},
    {.name = "DataOrientation 9", .before = {}, .tag = ISIS_TAG_DATA_ORIENTATION, .value = 9, .kept = std::nullopt},
    {.name = "automatic Brightness in gray",
     .before = {{ISIS_TAG_SAMPLES_PER_PIXEL, 1}, {ISIS_TAG_BITS_PER_SAMPLE, 8}},
     .tag = ISIS_TAG_BRIGHTNESS,
     .value = -3,
     .kept = std::nullopt},
    {.name = "a third front window", .before = {}, .tag = ISIS_TAG_WINDOW_COUNT_FRONT, .value = 3, .kept = std::nullopt},
    {.name = "two front windows", .before = {}, .tag = ISIS_TAG_WINDOW_COUNT_FRONT, .value = 2, .kept = 2},
    {.name = "page-type detection in black and white",
     .before = {},
     .tag = TAG_DETECT_PAGE_TYPE,
     .value = 1,
     .kept = std::nullopt},
    {.name = "page-type detection in colour",
     .before = {{ISIS_TAG_SAMPLES_PER_PIXEL, 3}, {ISIS_TAG_BITS_PER_SAMPLE, 8}},
     .tag = TAG_DETECT_PAGE_TYPE,
     .value = 1,
     .kept = 1},
    {.name = "Units 2", .before = {}, .tag = ISIS_TAG_UNITS, .value = 2, .kept = 2},
    {.name = "a preset Brightness in gray",
     .before = {{ISIS_TAG_SAMPLES_PER_PIXEL, 1}, {ISIS_TAG_BITS_PER_SAMPLE, 8}},
     .tag = ISIS_TAG_BRIGHTNESS,
     .value = -1,
     .kept = 128},
};

// Test names and failures name the case, not its bytes.
void PrintTo(const CaseC& c, std::ostream* out) { *out << c.name; }

class SetOutsideChoicesCase : public SetOutsideChoices, public ::testing::WithParamInterface<CaseC> {};

TEST_P(SetOutsideChoicesCase, AnswerAndReadBackAgree) {
  const CaseC& c = GetParam();
  for (const auto& [tag, value] : c.before) ASSERT_EQ(SetLong(tag, value), 0) << tag;
  const int32_t before = GetLong(c.tag);
  const int32_t answer = SetLong(c.tag, c.value);
  if (c.kept) {
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(GetLong(c.tag), *c.kept);
  } else {
    EXPECT_EQ(answer, Err(kBadValue));
    EXPECT_EQ(GetLong(c.tag), before);
  }
}

INSTANTIATE_TEST_SUITE_P(AsMet, SetOutsideChoicesCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CaseC>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p) {
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           }
                           return name;
                         });

// A value the driver maps onto a choice is taken, and the tag reads that choice.
TEST_F(SetOutsideChoices, AMappedValueReadsTheChoiceKept) {
  for (const MappedC& m : kMapped) {
    SCOPED_TRACE(m.tag);
    ASSERT_EQ(SetLong(m.tag, 0), 0);
    EXPECT_EQ(SetLong(m.tag, m.value), 0);
    EXPECT_EQ(GetLong(m.tag), m.kept);
  }
}

// The same write through an ExtendedTag request: refused in the request's result word.
TEST_F(SetOutsideChoices, AnExtendedRequestOutsideTheChoicesIsRefused) {
  // The text-enhancement contrast is offered in the enhancement modes that use it.
  ASSERT_EQ(SetLong(TAG_FILTER_TEXT_ENHANCED_EX, 1), 0);
  ASSERT_EQ(SetLong(TAG_FILTER_TEXT_ENHANCED_MODE, 3), 0);
  const int32_t before = GetLong(TAG_TEXT_ENHANCE_CONTRAST);
  ExtendedTagRequest request{.message = ZIZ_TAG_SET_LONG, .selector = 259, .data = 100000, .result = 77};
  ASSERT_EQ(Send(ZIZ_TAG_SET_LONG, IsisTagArgument(TAG_EXTENDED_TAG), Ptr(&request)), 0);
  EXPECT_EQ(request.result, static_cast<uint32_t>(Err(kBadValue)));
  EXPECT_EQ(GetLong(TAG_TEXT_ENHANCE_CONTRAST), before);
}

}  // namespace
}  // namespace e2e
