// The driver's restore callback on a started driver: the tags the restore filter keeps are never
// asked, and a key's window index selects only a window the driver has.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "driver/core/TagSaveRestore.h"
#include "framework/driver/AreaResetHold.h"
#include "framework/tags/SDKTagBaseC.h"
#include "tests/driver/PanelTestSupport.h"

namespace {

using namespace paneltest;

// Context for Answer: keys collects the asked keys in order, and value is the one reply given to
// whichever key is asked. Left empty, it answers with a zero-length string.
struct Asked {
  std::vector<std::string> keys;
  std::string value;
};

// Records the key before replying, so a test can see what was asked even if the reply is empty.
// The reply is cut to size - 1 bytes to leave room for the terminator, so size must be at least 1;
// the returned length does not count the terminator. With "99" and a 32-byte buffer it copies two
// characters and returns 2.
int32_t Answer(void* context, const char* key, const char*, char* buffer, int32_t size, intptr_t) {
  auto* const asked = static_cast<Asked*>(context);
  asked->keys.emplace_back(key);
  const int32_t n = std::min<int32_t>(static_cast<int32_t>(asked->value.size()), size - 1);
  std::memcpy(buffer, asked->value.data(), static_cast<size_t>(n));
  buffer[n] = '\0';
  return n;
}

// Answers from a table of keys; a key not in it is not in the file.
using Answers = std::map<std::string, std::string>;
// Unlike Answer, it replies per key and records nothing. A key missing from the table gives an
// empty buffer and a length of 0.
int32_t AnswerKey(void* context, const char* key, const char*, char* buffer, int32_t size, intptr_t) {
  const auto* const answers = static_cast<const Answers*>(context);
  const auto it = answers->find(key);
  const std::string value = it == answers->end() ? std::string() : it->second;
  const int32_t n = std::min<int32_t>(static_cast<int32_t>(value.size()), size - 1);
  std::memcpy(buffer, value.data(), static_cast<size_t>(n));
  buffer[n] = '\0';
  return n;
}

class TagRestoreCallback : public PanelTest {
 protected:
  void SetUp() override { Start(Driver()); }
  void TearDown() override { Driver().EndDriver(); }
  bool WasAsked(const Asked& asked, const char* key) {
    return std::find(asked.keys.begin(), asked.keys.end(), key) != asked.keys.end();
  }
  // Reads the tag once per window by moving the Window selection, so the result is ordered -2, -1,
  // 1, 2 and element 0 belongs to window -2. It leaves Window at 0 whatever was selected before,
  // so call it only where that is acceptable.
  std::vector<int32_t> ManualBrightness() {
    SDKTagBaseC* const window = Driver().FindTagByName("Window");
    SDKTagBaseC* const tag = Driver().FindTagByName("BrightnessManual");
    std::vector<int32_t> values;
    for (int32_t w : {-2, -1, 1, 2}) {
      window->SetLong(0, w);
      values.push_back(tag->GetLong(0));
    }
    window->SetLong(0, 0);
    return values;
  }
};

TEST_F(TagRestoreCallback, KeptTagsAreNeverAsked) {
  struct Case {
    uint32_t mask;
    const char* key;
    bool asked;
  };
  // The mask's bits keep different tags: 2 holds back TagBlankSkip, while 4 holds back TagPreScan
  // and still lets TagBlankSkip be asked. The row with mask 0 shows that TagBlankSkip is asked
  // when nothing is filtered, so its absence under mask 2 comes from the filter.
  const Case cases[] = {
      {.mask = 0, .key = "TagBlankSkip", .asked = true},
      {.mask = 2, .key = "TagBlankSkip", .asked = false},
      {.mask = 4, .key = "TagPreScan", .asked = false},
      {.mask = 4, .key = "TagBlankSkip", .asked = true},
      {.mask = 1, .key = "NotSeparateButton", .asked = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " mask " + std::to_string(c.mask));
    Members().m_EnhancePanel.m_RestoreFilterMask = c.mask;
    // A new record for each mask; keys left from an earlier case would make WasAsked true wrongly.
    Asked asked;
    ASSERT_EQ(Driver().TagRestoreFileEx(&Answer, &asked, 0), 0);
    EXPECT_EQ(WasAsked(asked, c.key), c.asked);
    // Without this, a restore that asked for nothing at all would pass every row that expects
    // false.
    EXPECT_FALSE(asked.keys.empty());
  }
  EXPECT_TRUE(IsKeptOnRestore(8, "feederjamless")) << "names without regard to case";
  EXPECT_TRUE(IsKeptOnRestore(1, "FeedOption"));
}

// Only 1..2 and -1..-2 are windows of the M-470; any other index is ignored.
TEST_F(TagRestoreCallback, AKeysIndexSelectsOnlyAWindowTheDriverHas) {
  const std::vector<int32_t> before = ManualBrightness();
  // Zero, the first index past each end, both limits of int32_t, and a number with a trailing
  // letter.
  for (const char* key : {"BrightnessManual(0)", "BrightnessManual(3)", "BrightnessManual(-3)",
                          "BrightnessManual(2147483647)", "BrightnessManual(-2147483648)", "BrightnessManual(1x)"}) {
    SCOPED_TRACE(key);
    Asked asked{.keys = {}, .value = "99"};
    char buffer[32];
    // The answer "99" is on offer each time, so unchanged brightness means the index was refused,
    // not that there was no value to write.
    EXPECT_EQ(RestoreTagThrough(Driver(), &Answer, &asked, key, "", buffer, sizeof buffer, 0), 2);
    EXPECT_EQ(ManualBrightness(), before);
    EXPECT_EQ(Driver().FindTagByName("Window")->GetLong(0), 0);
  }
  Asked asked{.keys = {}, .value = "99"};
  char buffer[32];
  // The counterpart in range: the same answer now has to reach window -2 and no other.
  RestoreTagThrough(Driver(), &Answer, &asked, "BrightnessManual(-2)", "", buffer, sizeof buffer, 0);
  std::vector<int32_t> expected = before;
  // Element 0 is window -2 in the order ManualBrightness reads them.
  expected[0] = 99;
  EXPECT_EQ(ManualBrightness(), expected);
}

// A restore sets both resolutions of every window again, each of which resets the area: the area
// is reset once, after them all, and holds the defaults of the restored resolutions.
TEST_F(TagRestoreCallback, ARestoreResetsTheAreaOnceAfterTheResolutions) {
  SDKTagBaseC* const window = Driver().FindTagByName("Window");
  SDKTagBaseC* const width = Driver().FindTagByName("ImageWidthInch");
  SDKTagBaseC* const x = Driver().FindTagByName("XResolution");
  window->SetLong(0, 1);
  // Gives window 1 a width of its own, so that the later comparison with the default can show that
  // the area was reset.
  width->SetRat(0, SDKRatC(4));
  window->SetLong(0, 0);
  // Windows 2 and -2 get no answer, yet their widths are checked below as well. The two
  // resolutions differ so that a mix-up between front and back would show.
  Answers answers{{"XResolution(1)", "200"}, {"XResolution(-1)", "400"}};
  // The count keeps running, and the setup above may already have raised it, so only the
  // difference across the restore is compared.
  const uint64_t before = SDKAreaResetCount();
  ASSERT_EQ(Driver().TagRestoreFileEx(&AnswerKey, &answers, 0), 0);
  EXPECT_EQ(SDKAreaResetCount() - before, 1u);
  for (int32_t w : {-2, -1, 1, 2}) {
    SCOPED_TRACE(w);
    window->SetLong(0, w);
    EXPECT_EQ(width->GetRat(0), width->GetRatDefault(0));
  }
  for (const auto& [w, dpi] : {std::pair{1, 200L}, std::pair{-1, 400L}}) {
    window->SetLong(0, w);
    EXPECT_EQ(static_cast<long>(x->GetRat(0)), dpi);
  }
  window->SetLong(0, 0);
}

// Setting XResolution sets YResolution as well; the area resets once for the two.
TEST_F(TagRestoreCallback, AResolutionSetResetsTheAreaOnce) {
  SDKTagBaseC* const window = Driver().FindTagByName("Window");
  SDKTagBaseC* const width = Driver().FindTagByName("ImageWidthInch");
  window->SetLong(0, 1);
  // Set before the count is taken, so that only the resolution change below is measured.
  width->SetRat(0, SDKRatC(4));
  const uint64_t before = SDKAreaResetCount();
  Driver().FindTagByName("XResolution")->SetRat(0, SDKRatC(300));
  EXPECT_EQ(SDKAreaResetCount() - before, 1u);
  EXPECT_EQ(width->GetRat(0), width->GetRatDefault(0));
  window->SetLong(0, 0);
}

TEST(TagKeys, KeysNameTheirTagElementAndLength) {
  struct Case {
    const char* key;
    bool valid;
    const char* name;
    int32_t count;
    int32_t first;
    bool length;
  };
  // A refused key still leaves what was parsed before the fault: "A(1)(2)(3)" keeps the name and
  // its first two indices, since two is the limit, while "A(99999999999)" does not fit an int32_t
  // and counts no index. "(1)" has no name and stops before its index.
  const Case cases[] = {
      {.key = "ScanType", .valid = true, .name = "ScanType", .count = 0, .first = 0, .length = false},
      {.key = "BrightnessManual(-1)", .valid = true, .name = "BrightnessManual", .count = 1, .first = -1, .length = false},
      {.key = "XPositionInch(0)(0)", .valid = true, .name = "XPositionInch", .count = 2, .first = 0, .length = false},
      {.key = "ScanType.Length", .valid = true, .name = "ScanType", .count = 0, .first = 0, .length = true},
      {.key = "GammaGrayFront(1).Length", .valid = true, .name = "GammaGrayFront", .count = 1, .first = 1, .length = true},
      {.key = "A(1)(2)(3)", .valid = false, .name = "A", .count = 2, .first = 1, .length = false},
      {.key = "A(", .valid = false, .name = "A", .count = 0, .first = 0, .length = false},
      {.key = "A()", .valid = false, .name = "A", .count = 0, .first = 0, .length = false},
      {.key = "A(99999999999)", .valid = false, .name = "A", .count = 0, .first = 0, .length = false},
      {.key = "A.Size", .valid = false, .name = "A", .count = 0, .first = 0, .length = false},
      {.key = "(1)", .valid = false, .name = "", .count = 0, .first = 0, .length = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // A fresh key for each row, so that nothing parsed from the previous one can satisfy the
    // checks.
    TagKeyC key;
    EXPECT_EQ(ParseTagKey(c.key, key), c.valid);
    EXPECT_EQ(key.name, c.name);
    EXPECT_EQ(key.indexCount, c.count);
    EXPECT_EQ(key.index[0], c.first);
    EXPECT_EQ(key.length, c.length);
  }
  TagKeyC key;
  // A null key is refused like a malformed one.
  EXPECT_FALSE(ParseTagKey(nullptr, key));
}

}  // namespace
