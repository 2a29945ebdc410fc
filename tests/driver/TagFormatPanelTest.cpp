// What the scan panel hears when the image format or the resolution changes, through the recording
// panel library on a started driver: a changed depth sends the panel's brightness items and then
// its contrast items, a changed resolution its resolution item, a kept value nothing.
#include <string>
#include <vector>

#include "framework/tags/SDKTagBaseC.h"
#include "framework/values/SDKRatC.h"
#include "tests/driver/PanelTestSupport.h"

namespace {

using namespace paneltest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class TagFormatPanelTest : public PanelLibraryTest {
 protected:
  void SetUp() override {
    Start(Driver());
    Script<void(intptr_t)>("ScriptSetWindowOnCreate")(55);
    ASSERT_TRUE(Driver().CreateScanPanel(0));
    ClearCalls();
  }
  void TearDown() override { Driver().EndDriver(); }

  // The items the panel was sent, by id, in order.
  std::vector<std::string> SentItems() {
    std::vector<std::string> ids;
    for (const std::string& c : Calls()) {
      if (c.rfind("SendItem ", 0) == 0) ids.push_back(c.substr(9, 4));
    }
    return ids;
  }
  SDKTagBaseC& Tag(const char* name) {
    SDKTagBaseC* tag = Driver().FindTagByName(name);
    EXPECT_NE(tag, nullptr) << name;
    return *tag;
  }
};

TEST_F(TagFormatPanelTest, AChangedDepthSendsBrightnessThenContrast) {
  SDKTagBaseC& samples = Tag("SamplesPerPixel");
  const int32_t current = samples.GetLong(0);
  samples.SetLong(0, current);
  EXPECT_THAT(SentItems(), IsEmpty()) << "a kept value";

  samples.SetLong(0, current == 1 ? 3 : 1);
  const std::vector<std::string> items = SentItems();
  ASSERT_GE(items.size(), 8u);
  // Each change: the brightness items (1004, 1005, 1009, 1010), then the contrast items (1011 to 1014).
  EXPECT_THAT(std::vector<std::string>(items.begin(), items.begin() + 8),
              ElementsAre("1004", "1005", "1009", "1010", "1011", "1012", "1013", "1014"));
  EXPECT_EQ(items.size() % 8, 0u);
}

TEST_F(TagFormatPanelTest, AChangedResolutionSendsTheResolutionItem) {
  SDKTagBaseC& x = Tag("XResolution");
  x.SetRat(0, SDKRatC(200));
  EXPECT_THAT(SentItems(), IsEmpty()) << "a kept value";
  x.SetRat(0, SDKRatC(300));
  const std::vector<std::string> items = SentItems();
  ASSERT_FALSE(items.empty());
  for (const std::string& id : items) EXPECT_EQ(id, "1008");
}

}  // namespace
