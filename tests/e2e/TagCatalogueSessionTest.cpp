// The tag catalogue through DivOrod, as an ISIS application reaches it: every numbered tag read,
// listed with its choices and their texts, shown as text, set to a listed value and reset to its
// default; the ExtendedTag request with a whole address; the TWAIN capability word.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "driver/tags/ExtendedTagRequest.h"
#include "tests/e2e/DriverSession.h"

namespace e2e {
namespace {

// TIFF field types of ZIZ_TAG_GET_TYPE.
constexpr int16_t kTypeLong = 4;
constexpr int16_t kTypeRational = 5;
constexpr uint16_t kExtendedTag = 1879;
constexpr uint16_t kTextEnhanceContrast = 1902;
constexpr uint16_t kTagBlankSkip = 5440;
constexpr uint16_t kNopageTimeout = 5361;
constexpr uint16_t kScannerConnected = 5928;
// Tags whose written value does not read back: TwainJpegQuality reads JpegCompressionFactor, the
// kit's ColorMap reads the palette, ExtendedTag and WindowIndexedTags keep no written value,
// ScannerConnected answers whether the device is there.
constexpr uint16_t kNoReadBack[] = {2172, 320, kExtendedTag, 1889, kScannerConnected};

class TagCatalogueSession : public DriverSession {
 protected:
  std::vector<uint16_t> NumberedTags() {
    std::vector<uint16_t> numbers;
    int32_t count = 0;
    EXPECT_EQ(Send(ZIZ_TAG_GET_LENGTH, IsisTagArgument(0), Ptr(&count)), 0);
    for (int32_t i = 0; i < count; ++i) {
      int32_t number = 0;
      EXPECT_EQ(Send(ZIZ_TAG_GET_LONG, IsisTagArgument(0, static_cast<uint16_t>(i)), Ptr(&number)), 0);
      numbers.push_back(static_cast<uint16_t>(number));
    }
    return numbers;
  }
  int16_t Type(uint16_t tag) {
    int16_t type = 0;
    EXPECT_EQ(Send(ZIZ_TAG_GET_TYPE, IsisTagArgument(tag), Ptr(&type)), 0);
    return type;
  }
  int32_t SetLongPointer(ExtendedTagRequest* request) {
    return Send(ZIZ_TAG_SET_LONG, IsisTagArgument(kExtendedTag), Ptr(request));
  }
  uint32_t Flags(uint16_t tag) {
    uint32_t flags = 0;
    EXPECT_EQ(Send(ZIZ_CHOICE_GET_FLAGS, IsisTagArgument(tag), Ptr(&flags)), 0);
    return flags;
  }
};

TEST_F(TagCatalogueSession, EveryNumberedTagReadsListsShowsSetsAndResets) {
  const std::vector<uint16_t> tags = NumberedTags();
  ASSERT_EQ(tags.size(), 169u);
  std::vector<std::pair<uint16_t, int32_t>> set;
  for (uint16_t tag : tags) {
    SCOPED_TRACE(tag);
    const int16_t type = Type(tag);
    if (type == kTypeRational) {
      IsisRational r{};
      EXPECT_EQ(Send(ZIZ_TAG_GET_RATIONAL, IsisTagArgument(tag), Ptr(&r)), 0);
    } else if (type == kTypeLong) {
      EXPECT_NE(GetLong(tag), -12345);
    }
    EXPECT_EQ(GetText(tag).rfind("error", 0), std::string::npos);
    int16_t count = 0;
    ASSERT_EQ(Send(ZIZ_CHOICE_GET_COUNT, IsisTagArgument(tag), Ptr(&count)), 0);
    for (int16_t k = 0; k < std::min<int16_t>(count, 8); ++k) {
      int16_t length = 0;
      ASSERT_EQ(Send(ZIZ_CHOICE_GET_ASCII_LEN, IsisTagArgument(tag, k), Ptr(&length)), 0);
      std::vector<char> text(static_cast<size_t>(std::max<int16_t>(length, 1)) + 1, '\0');
      EXPECT_EQ(Send(ZIZ_CHOICE_GET_ASCII, IsisTagArgument(tag, k), Ptr(text.data())), 0);
    }
    if (type != kTypeLong || !(Flags(tag) & (ZIZ_CHOICE_LIST | ZIZ_CHOICE_RANGE)) || count < 2) continue;
    if (std::find(std::begin(kNoReadBack), std::end(kNoReadBack), tag) != std::end(kNoReadBack)) continue;
    int32_t last = 0;
    ASSERT_EQ(Send(ZIZ_CHOICE_GET_LONG, IsisTagArgument(tag, static_cast<uint16_t>(count - 1)), Ptr(&last)), 0);
    ASSERT_EQ(SetLong(tag, last), 0);
    EXPECT_EQ(GetLong(tag), last);
    set.emplace_back(tag, last);
    ASSERT_EQ(SetLong(ISIS_TAG_WINDOW, 0), 0);
  }
  EXPECT_GT(set.size(), 40u);

  ASSERT_EQ(Send(ZIZ_TAG_SET_DEFAULT, IsisTagArgument(0)), 0);
  for (const auto& [tag, value] : set) {
    SCOPED_TRACE(tag);
    int32_t def = 0;
    ASSERT_EQ(Send(ZIZ_TAG_GET_LONG_DEF, IsisTagArgument(tag), Ptr(&def)), 0);
    EXPECT_EQ(GetLong(tag), def);
  }
}

TEST_F(TagCatalogueSession, TheExtendedTagRequestTravelsWithItsWholeAddress) {
  ExtendedTagRequest request{.message = ZIZ_TAG_SET_LONG, .selector = 259, .result = 77, .data = 90};
  ASSERT_EQ(SetLongPointer(&request), 0);
  EXPECT_EQ(request.result, 0u);
  EXPECT_EQ(GetLong(kTextEnhanceContrast), 90);
  EXPECT_EQ(GetLong(kExtendedTag), 0);

  int32_t out = -1;
  ExtendedTagRequest missing{.message = ZIZ_TAG_GET_LONG, .selector = 7, .data = reinterpret_cast<uintptr_t>(&out)};
  ASSERT_EQ(SetLongPointer(&missing), 0);
  EXPECT_EQ(missing.result, static_cast<uint32_t>(Err(ERR_TAG_NOT_FOUND)));
  EXPECT_EQ(out, -1);

  // A null request is refused.
  EXPECT_EQ(SetLong(kExtendedTag, 0), Err(ERR_BAD_ARGUMENT));
}

TEST_F(TagCatalogueSession, TwainCapabilityWords) {
  const auto cap = [this](uint16_t tag) {
    int32_t word = -1;
    EXPECT_EQ(Send(ZIZ_TAG_GET_TWAIN_CAP, IsisTagArgument(tag), Ptr(&word)), 0);
    return word;
  };
  EXPECT_EQ(cap(kTagBlankSkip), 0x8001);
  EXPECT_EQ(cap(kNopageTimeout), 0x18019);
  EXPECT_EQ(cap(ISIS_TAG_PAGE_SIZE), 0);
}

}  // namespace
}  // namespace e2e
