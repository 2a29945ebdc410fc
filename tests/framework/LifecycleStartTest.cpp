// The rest of the driver's lifecycle: the tags the start requires, the end, the help settings,
// permissions, the choice check of the table readers and the preview scan.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "framework/dialogs/SDKModuleName.h"
#include "tests/framework/StdTagTestDriver.h"
#include "tests/framework/TagTestDriver.h"
#include "tests/support/ThrownCode.h"

namespace stdtest {
namespace {

// Takes a driver with a fake device through open, start and end, and checks what each stage
// numbers, requires, creates and puts back. NewDriver opens the driver; StartDriver prepares the
// device and takes a reference, which the tests give back with ReleaseDeviceReference; EndDriver
// closes the device and drops the image-processing module. Tests about later behaviour call the
// test driver's Start instead. A model's settings come from a table of capability entries, which
// the tests put into m_Table before NewDriver.
class LifecycleStart : public ::testing::Test {
 protected:
  m470test::TestSysroot m_Root;
  StdTestDriverC m_Driver;
};

TEST_F(LifecycleStart, TheTagsTheFrameworkNeedsMustExist) {
  // One required by name, one by number; a tag the framework only looks at may be missing.
  m_Driver.RemoveTag(&m_Driver.m_Tags.m_Units);
  EXPECT_EQ(m470test::ThrownCode([&] { m_Driver.Start(); }), ERR_TAG_NOT_FOUND);
  // A fresh driver for each case, because a removed tag stays removed and would decide the next
  // result too.
  StdTestDriverC other;
  other.RemoveTag(&other.m_Tags.m_ImageLength);
  EXPECT_EQ(m470test::ThrownCode([&] { other.Start(); }), ERR_TAG_NOT_FOUND);
  StdTestDriverC enough;
  enough.RemoveTag(&enough.m_Tags.m_PreviewSpeed);
  EXPECT_EQ(m470test::ThrownCode([&] { enough.Start(); }), 0);
  // A missing optional tag comes back as null, so code that looks it up has to check.
  EXPECT_EQ(enough.StdTag(SDKStdTagId::kPreviewSpeed), nullptr);
}

TEST_F(LifecycleStart, OpenStartAndEnd) {
  m_Driver.NewDriver();
  // At the open only the framework's own tags are numbered.
  EXPECT_EQ(m_Driver.FindTag(1294), nullptr);
  EXPECT_NE(m_Driver.FindTag(1538), nullptr);
  m_Driver.m_Tags.m_Config1.SetAscii("Tarvo M-470 on None");
  m_Driver.StartDriver();
  EXPECT_EQ(m_Driver.GetDeviceReferences(), 1);  // taken by the start, given back after its message
  // No entry point surrounds this call, so the flag is only looked at and the test gives the
  // reference back itself.
  EXPECT_TRUE(m_Driver.TakeReleaseAfterMessage());
  m_Driver.ReleaseDeviceReference();
  EXPECT_NE(m_Driver.FindTag(1294), nullptr);
  EXPECT_TRUE(m_Driver.HasSeveralWindows());
  m_Driver.EndDriver();
  EXPECT_EQ(m_Driver.m_Fake->terminates, 1);
  EXPECT_EQ(m_Driver.m_Fake->closes, 1);
  EXPECT_FALSE(m_Driver.IsDeviceOpen());
  // A second start prepares the device again.
  m_Driver.StartDriver();
  m_Driver.ReleaseDeviceReference();
  // The fake counts over its whole life: one preparation from each start makes 2.
  EXPECT_EQ(m_Driver.m_Fake->initializes, 2);
}

TEST_F(LifecycleStart, HelpSettingsComeFromTheModelsSet) {
  // Static because the driver keeps only a pointer to the table, and m_Driver, a member of the
  // fixture, outlives the locals of this test.
  static constexpr SDKCapsEntry kTable[] = {SDKCapsSet(470), SDKCap(14010, 1), SDKCapText(14011, "m470.hlp"),
                                            SDKCapsEnd()};
  m_Driver.m_Table = kTable;
  m_Driver.NewDriver();
  EXPECT_EQ(m_Driver.GetHelpFlags(), 1);
  EXPECT_EQ(m_Driver.GetHelpFile(), "m470.hlp");
}

TEST_F(LifecycleStart, PermissionsSetTheScannerId) {
  m_Driver.Start();
  // An empty name leaves the model's name in the tag, while any text, as below, replaces it.
  m_Driver.SetPermissions("", 0);
  EXPECT_STREQ(m_Driver.m_Tags.m_ScannerId.GetAscii(), "Tarvo M-470");
  m_Driver.SetPermissions("Office", 0);
  EXPECT_STREQ(m_Driver.m_Tags.m_ScannerId.GetAscii(), "Office");
}

TEST_F(LifecycleStart, RequireChoice) {
  m_Driver.Start();
  EXPECT_EQ(m470test::ThrownCode([&] { SDKDriverBaseC::RequireChoice(&m_Driver.m_Tags.m_Units, 2); }), 0);
  // 7 is not among the choices of m_Units, while 2 is. A null tag passes with the same 7, so a
  // caller need not check for a missing tag first.
  EXPECT_EQ(m470test::ThrownCode([&] { SDKDriverBaseC::RequireChoice(&m_Driver.m_Tags.m_Units, 7); }), ERR_BAD_ARGUMENT);
  EXPECT_EQ(m470test::ThrownCode([&] { SDKDriverBaseC::RequireChoice(&m_Driver.m_Tags.m_Brightness, 200); }), 0);
  EXPECT_EQ(m470test::ThrownCode([&] { SDKDriverBaseC::RequireChoice(nullptr, 7); }), 0);
}

TEST_F(LifecycleStart, APreviewWithoutTheImageModuleFailsAndPutsTheSettingsBack) {
  m_Driver.Start();
  // These three settings are read again after the failure, so a preview that stops early must
  // still undo its own changes.
  m_Driver.m_Tags.m_XResolution.SetRat(0, SDKRatC(300));
  m_Driver.m_Tags.m_ScanAhead.SetLong(0, 1);
  m_Driver.m_Tags.m_XPosition.SetLong(0, 300);
  // The runtime has no "PIXMISIS": the first runtime call of the pipe answers that.
  EXPECT_LT(m_Driver.RunPreviewScan(), 0);
  EXPECT_TRUE(m_Driver.GetPreviewImages().empty());
  EXPECT_EQ(m_Driver.m_Tags.m_XResolution.GetRat(0), SDKRatC(300));
  EXPECT_EQ(m_Driver.m_Tags.m_ScanAhead.GetLong(0), 1);
  EXPECT_EQ(m_Driver.m_Tags.m_XPosition.GetLong(0), 300);
  // Nothing left saved.
  EXPECT_EQ(m470test::ThrownCode([&] { m_Driver.m_Tags.m_XResolution.RestoreValue(); }), ERR_BAD_ARGUMENT);
}

// ---- The image-processing module ----

// The model's table with the image-processing words in front of its own entries.
std::vector<SDKCapsEntry> TableWith(std::initializer_list<SDKCapsEntry> words) {
  std::vector<SDKCapsEntry> table;
  const SDKCapsEntry* entry = CapsTableM470();
  table.push_back(*entry++);  // the set's header
  table.insert(table.end(), words);
  // The model's end mark is not copied, since a reader would stop there; the copy gets its own
  // mark after the last entry.
  for (; entry->id != SDK_CAPS_END; ++entry) table.push_back(*entry);
  table.push_back(SDKCapsEnd());
  return table;
}

TEST_F(LifecycleStart, TheImageProcessingModuleLivesFromStartToEndWithTheModelsEngineSettings) {
  struct Case {
    int32_t processing, variantWord, engineOnlyWord, engineVariant;
    bool engineOnly;
    int32_t variant;
    uint8_t option;
  };
  // In these rows a variantWord of 0 gives variant 1 and lets processing decide engineOnly.
  // Otherwise the variant is engineVariant and engineOnlyWord decides: the third row gives 5 and
  // false, the fourth 7 and true. The option is 1 only in the row with variantWord 2.
  const Case cases[] = {
      {.processing = 0, .variantWord = 0, .engineOnlyWord = 1, .engineVariant = 5, .engineOnly = false, .variant = 1,
       .option = 0},
      {.processing = 1, .variantWord = 0, .engineOnlyWord = 1, .engineVariant = 5, .engineOnly = true, .variant = 1,
       .option = 0},
      {.processing = 0, .variantWord = 2, .engineOnlyWord = 0, .engineVariant = 5, .engineOnly = false, .variant = 5,
       .option = 1},
      {.processing = 0, .variantWord = 1, .engineOnlyWord = 1, .engineVariant = 7, .engineOnly = true, .variant = 7,
       .option = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.processing << " " << c.variantWord << " " << c.engineOnlyWord);
    // Declared before the driver and so destroyed after it, because m_Table points into this
    // vector.
    const std::vector<SDKCapsEntry> table = TableWith({SDKCap(13100, c.processing), SDKCap(13200, c.variantWord),
                                                       SDKCap(12050, c.engineOnlyWord), SDKCap(13150, c.engineVariant)});
    StdTestDriverC driver;
    driver.m_Table = table.data();
    driver.NewDriver();
    EXPECT_EQ(driver.IPManager(), nullptr);
    driver.m_Tags.m_Config1.SetAscii("Tarvo M-470 on None");
    driver.StartDriver();
    driver.ReleaseDeviceReference();
    ASSERT_NE(driver.IPManager(), nullptr);
    EXPECT_EQ(driver.IPManager()->EngineOnly(), c.engineOnly);
    EXPECT_EQ(driver.IPManager()->EngineVariant(), c.variant);
    EXPECT_EQ(driver.IPManager()->Option(), c.option);
    driver.EndDriver();
    // The module goes with the end, so a pointer from IPManager must not be kept beyond EndDriver.
    EXPECT_EQ(driver.IPManager(), nullptr);
  }
}

class SymbologyDriver final : public StdTestDriverC {
 public:
  SymbologyDriver() { AddTag(&m_Types); }
  // m_Types is destroyed before the base class, whose tag list would otherwise still hold its
  // address.
  ~SymbologyDriver() override { RemoveTag(&m_Types); }
  tagtest::TestLongTagC m_Types{this, "BarcodeTypes", 1692, tagtest::LongChoices::Any(0)};
};

TEST_F(LifecycleStart, TheSymbologyTagFillsTheModulesListSkippingNoTypeAndKeepingTheFirst32) {
  SymbologyDriver driver;
  driver.Start();
  std::vector<int32_t> values = {3, 0, 8, 5};
  for (int32_t v = 100; v < 140; ++v) values.push_back(v);
  // The tag needs room for all 44 values, the four above and 100 to 139, before they are set by
  // index.
  driver.m_Types.SetValueCount(static_cast<int32_t>(values.size()));
  for (size_t i = 0; i < values.size(); ++i) driver.m_Types.SetLong(static_cast<int32_t>(i), values[i]);
  driver.IPManager()->AddSymbology(77);  // an earlier list goes
  driver.LoadBarcodeSymbologies();
  // The 0 is dropped without using up a place: 3, 8 and 5 would be kept by that rule alone.
  std::vector<int32_t> expected = {3, 5};
  for (int32_t v = 100; expected.size() < CIPManager::kMaxSymbologies; ++v) expected.push_back(v);
  EXPECT_EQ(driver.IPManager()->Symbologies(), expected);

  // A driver without the tag leaves the list as it is.
  m_Driver.Start();
  m_Driver.IPManager()->AddSymbology(77);
  m_Driver.LoadBarcodeSymbologies();
  EXPECT_EQ(m_Driver.IPManager()->Symbologies(), std::vector<int32_t>{77});
}

}  // namespace
}  // namespace stdtest
