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
constexpr uint16_t kFilterTextEnhancedEx = 4880;
constexpr uint16_t kFilterTextEnhancedMode = 1848;
constexpr uint16_t kTagBlankSkip = 5440;
constexpr uint16_t kNopageTimeout = 5361;
constexpr uint16_t kScannerConnected = 5928;
// Tags whose written value does not read back: TwainJpegQuality reads JpegCompressionFactor, the
// kit's ColorMap reads the palette, ExtendedTag and WindowIndexedTags keep no written value,
// ScannerConnected answers whether the device is there; ScannerButton, DocumentDetected,
// StartButtonColor and ScannerTotalCounter read the device, which a reset does not change.
constexpr uint16_t kNoReadBack[] = {2172, 320, kExtendedTag, 1889, kScannerConnected, 1818, 1837, 2152, 1847};

class TagCatalogueSession : public DriverSession {
 protected:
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
  // The text-enhancement contrast is offered in the enhancement modes that use it.
  ASSERT_EQ(SetLong(kFilterTextEnhancedEx, 1), 0);
  ASSERT_EQ(SetLong(kFilterTextEnhancedMode, 3), 0);
  ExtendedTagRequest request{.message = ZIZ_TAG_SET_LONG, .selector = 259, .data = 90, .result = 77};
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

// The request as an application lays it out: message, selector, data, result, with the data word
// pointer-wide, so that result follows it at offset 16.
struct RequestBytes {
  alignas(8) unsigned char bytes[24];
  RequestBytes(uint32_t message, uint32_t selector, uintptr_t data) {
    std::memset(bytes, 0xA5, sizeof bytes);
    std::memcpy(bytes + 0, &message, 4);
    std::memcpy(bytes + 4, &selector, 4);
    std::memcpy(bytes + 8, &data, 8);
  }
  uintptr_t Data() const {
    uintptr_t data = 0;
    std::memcpy(&data, bytes + 8, 8);
    return data;
  }
  uint32_t Result() const {
    uint32_t result = 0;
    std::memcpy(&result, bytes + 16, 4);
    return result;
  }
};

TEST_F(TagCatalogueSession, ExtendedRequestsAreServedInTheApplicationsLayout) {
  constexpr int32_t kUntouched = -12345;
  struct Case {
    const char* what;
    uint16_t message;
    uint32_t selector;
    int32_t value;
    int32_t result;
  };
  const Case cases[] = {
      {"the table's length", ZIZ_TAG_GET_LENGTH, 0, 1, 0},
      {"the table's first id", ZIZ_TAG_GET_LONG, 0, 259, 0},
      {"past the table", ZIZ_TAG_GET_LONG, 0x10000, kUntouched, Err(ERR_BAD_ARGUMENT)},
      {"the registered tag", ZIZ_TAG_GET_LONG, 259, 128, 0},
      {"an unknown id", ZIZ_TAG_GET_LONG, 7, kUntouched, Err(ERR_TAG_NOT_FOUND)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t out = kUntouched;
    RequestBytes request(c.message, c.selector, reinterpret_cast<uintptr_t>(&out));
    ASSERT_EQ(Send(ZIZ_TAG_SET_LONG, IsisTagArgument(kExtendedTag), Ptr(request.bytes)), 0);
    EXPECT_EQ(out, c.value);
    EXPECT_EQ(request.Result(), static_cast<uint32_t>(c.result));
    EXPECT_EQ(request.Data(), reinterpret_cast<uintptr_t>(&out));
  }

  ASSERT_EQ(SetLong(kFilterTextEnhancedEx, 1), 0);
  ASSERT_EQ(SetLong(kFilterTextEnhancedMode, 3), 0);
  RequestBytes set(ZIZ_TAG_SET_LONG, 259, 40);
  ASSERT_EQ(Send(ZIZ_TAG_SET_LONG, IsisTagArgument(kExtendedTag), Ptr(set.bytes)), 0);
  EXPECT_EQ(set.Result(), 0u);
  EXPECT_EQ(GetLong(kTextEnhanceContrast), 40);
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
