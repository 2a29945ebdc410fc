// Translation scopes and the text buffers translated texts are returned in.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "framework/tags/SDKLocaleScopeC.h"
#include "framework/tags/SDKTextBuffers.h"
#include "host/isis/runtime/Dv1.h"
#include "tests/framework/TagTestDriver.h"

namespace {

using tagtest::TagTestDriverC;

// A returned text stays intact for three more calls on the same thread; the fourth hands out the
// same buffer again.
TEST(TagTextBuffers, FourBuffersInTurnPerThread) {
  char* first = SDKGetTextBuffer();
  char* second = SDKGetTextBuffer();
  char* third = SDKGetTextBuffer();
  char* fourth = SDKGetTextBuffer();
  EXPECT_NE(first, second);
  EXPECT_NE(second, third);
  EXPECT_NE(third, fourth);
  EXPECT_NE(fourth, first);
  EXPECT_EQ(SDKGetTextBuffer(), first);
  char* other = nullptr;
  // The join ends the thread before other is read. Its buffer may be gone by then, so the pointer
  // is only compared.
  std::thread([&] { other = SDKGetTextBuffer(); }).join();
  EXPECT_NE(other, first);
  EXPECT_NE(other, second);
}

struct CopyCase {
  const char* text;
  // Counts the closing zero: "Automatic" has nine characters and needs 10, while 5 leaves room for
  // "Auto".
  int32_t size;
  const char* result;
};

class TagCopyText : public testing::TestWithParam<CopyCase> {};

TEST_P(TagCopyText, CopiesWhatFits) {
  const CopyCase& c = GetParam();
  // The earlier content shows whether anything was written: a size of 0 or less must leave it,
  // while size 1 writes just the closing zero.
  char buffer[16] = "untouched";
  SDKCopyText(buffer, c.text, c.size);
  EXPECT_STREQ(buffer, c.result);
}

INSTANTIATE_TEST_SUITE_P(Sizes, TagCopyText,
                         testing::Values(CopyCase{"Automatic", 10, "Automatic"}, CopyCase{"Automatic", 5, "Auto"},
                                         CopyCase{"Automatic", 1, ""}, CopyCase{"Automatic", 0, "untouched"},
                                         CopyCase{"Automatic", -3, "untouched"}, CopyCase{nullptr, 4, ""}));

class TagTranslation : public testing::Test {
 protected:
  // Both settings outlive a test's drivers, so each test has to leave them cleared.
  void TearDown() override {
    Dv1HostClearTranslations();
    Dv1SetTranslationInstance(nullptr);
  }
};

TEST_F(TagTranslation, ScopesNestPerDriver) {
  TagTestDriverC a;
  TagTestDriverC b;
  // The integers only lend two distinct addresses to serve as instances.
  int instanceA = 0;
  int instanceB = 0;
  a.SetLocaleInstance(&instanceA);
  b.SetLocaleInstance(&instanceB);
  {
    SDKLocaleScopeC outer(&a);
    EXPECT_EQ(Dv1HostTranslationInstance(), &instanceA);
    {
      SDKLocaleScopeC inner(&a);
      SDKLocaleScopeC other(&b);
      EXPECT_EQ(Dv1HostTranslationInstance(), &instanceB);
      {
        // A scope without a driver keeps the current instance, on entry and on exit.
        SDKLocaleScopeC none(nullptr);
        EXPECT_EQ(Dv1HostTranslationInstance(), &instanceB);
      }
    }
    // The inner scopes end in reverse order, b's first, which brings back a's instance.
    EXPECT_EQ(Dv1HostTranslationInstance(), &instanceA);
  }
  EXPECT_EQ(Dv1HostTranslationInstance(), nullptr);
}

TEST_F(TagTranslation, TranslatesOrCopies) {
  ASSERT_EQ(Dv1HostAddTranslation("Scanner", "Skanner \xC3\xA4"), 0);
  TagTestDriverC driver;
  EXPECT_STREQ(SDKTranslateText(&driver, "Scanner"), "Skanner \xC3\xA4");
  EXPECT_STREQ(SDKTranslateText(&driver, "Unknown"), "Unknown");
  EXPECT_STREQ(SDKTranslateText(nullptr, nullptr), "");

  // Cut at a character boundary to fit one buffer.
  std::string utf8 = "xx";
  while (utf8.size() < 1100) utf8 += "\xC3\xA4";
  // The text is "xx" followed by two-byte characters, so each character starts at an even offset.
  // A cut at 1023 would split one; 1022 is the longest whole prefix below 1024 bytes.
  const char* cut = SDKTranslateText(&driver, utf8.c_str());
  EXPECT_EQ(std::string(cut), utf8.substr(0, 1022));
  EXPECT_EQ(Dv1HostTranslationInstance(), nullptr);
}

}  // namespace
