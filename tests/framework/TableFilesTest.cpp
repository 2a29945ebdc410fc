// Gamma (.PXG) and dither (.PXH) table files read into their tags: the file formats, the size
// checks against the size tags, files that are not what they claim, and the open-file dialog.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "framework/SDKErrors.h"
#include "framework/entry/SDKEntry.h"
#include "framework/entry/SDKInstanceBlock.h"
#include "framework/tablefiles/SDKTableFile.h"
#include "host/isis/runtime/Dv1.h"
#include "platform/ui/FileDialog.h"
#include "tests/framework/TagTestDriver.h"
#include "tests/support/TestSysroot.h"
#include "tests/support/ThrownCode.h"

namespace {

namespace fs = std::filesystem;
using m470test::ThrownCode;
using tagtest::LongChoices;
using tagtest::TestLongTagC;

constexpr uint16_t kGamma = 1384;
constexpr uint16_t kGammaLength = kGamma - 16;
constexpr uint16_t kPattern = 1500;
constexpr uint16_t kPatternWidth = kPattern - 16;
constexpr uint16_t kPatternHeight = kPattern - 48;
constexpr uint16_t kSquarePattern = 1600;  // a pattern without size tags

// A width whose choices follow the height: the height and twice the height.
class WidthTagC : public TestLongTagC {
 public:
  WidthTagC(SDKDriverBaseC* driver, TestLongTagC& height)
      : TestLongTagC(driver, "PatternWidth", kPatternWidth), m_Height(height) {}
  SDKChoicePtrC GetChoices() const override {
    const int32_t h = m_Height.GetLong(0);
    m_Values = {SDKLongC(h), SDKLongC(2 * h)};
    return SDKChoicePtrC::Make<SDKChoiceListLongC>(2, m_Values.data(), h, GetChoiceManager());
  }

 private:
  TestLongTagC& m_Height;
  mutable std::vector<SDKLongC> m_Values;
};

class TableDriverC : public tagtest::TagTestDriverC {
 public:
  TestLongTagC m_GammaLength{this, "GammaRedLength", kGammaLength, LongChoices::List({3, 4, 256}, 256)};
  TestLongTagC m_Gamma{this, "GammaRedFront", kGamma, LongChoices::Any(0)};
  TestLongTagC m_Height{this, "PatternHeight", kPatternHeight, LongChoices::List({1, 2, 4, 8}, 2)};
  WidthTagC m_Width{this, m_Height};
  TestLongTagC m_Pattern{this, "Pattern", kPattern, LongChoices::Any(0)};
  TestLongTagC m_Square{this, "Square", kSquarePattern, LongChoices::Any(0)};

  void OpenDevice() override {}
  void FindFrameworkTags() override {}
};

std::vector<int32_t> Values(SDKTagBaseC& tag) {
  std::vector<int32_t> out;
  for (int32_t i = 0; i < tag.GetValueCount(); ++i) out.push_back(tag.GetLong(i));
  return out;
}

class TableFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    Dv1HostReset();
    platform::ui::ResetFileDialogScript();
    m_Driver.InitTags();
    m_Live = Dv1HostLiveAllocations();
  }
  void TearDown() override {
    // However a read ends, its file is closed and its buffer given back.
    EXPECT_EQ(Dv1HostOpenFiles(), 0);
    EXPECT_EQ(Dv1HostLiveAllocations(), m_Live);
    platform::ui::ResetFileDialogScript();
  }

  std::string Write(const std::string& name, const std::string& content) {
    const fs::path path = m_Root.Root() / name;
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }
  int32_t ReadGamma(const std::string& content) {
    const std::string path = Write("table.pxg", content);
    return ThrownCode([&] { m_Driver.ReadGammaFileNamed(&m_Driver.m_Gamma, &m_Driver.m_GammaLength, path.c_str()); });
  }
  int32_t ReadPattern(const std::string& content, bool sizeTags = true) {
    const std::string path = Write("pattern.pxh", content);
    return ThrownCode([&] {
      if (sizeTags) {
        m_Driver.ReadDitherFileNamed(&m_Driver.m_Pattern, &m_Driver.m_Height, &m_Driver.m_Width, path.c_str());
      } else {
        m_Driver.ReadDitherFileNamed(&m_Driver.m_Square, nullptr, nullptr, path.c_str());
      }
    });
  }

  m470test::TestSysroot m_Root;
  TableDriverC m_Driver;
  int32_t m_Live = 0;
};

// ---- Gamma tables ----

TEST_F(TableFiles, GammaTables) {
  struct Case {
    const char* what;
    std::string file;
    int32_t result;
    int32_t length;  // the count tag afterwards
    std::vector<int32_t> values;
  };
  const Case cases[] = {
      {"three entries", "Title\r\n3\r\n0\r\n128\r\n255\r\n", 0, 3, {0, 128, 255}},
      {"entries modulo 65536", "T\r\n3\r\n70000\r\n65536\r\n65535\r\n", 0, 3, {4464, 0, 65535}},
      {"text after the number", "T\r\n3 entries\r\n1 first\r\n2\t\r\n3;\r\n", 0, 3, {1, 2, 3}},
      {"lines ended by LF alone", "T\n3\n5\n6\n7\n", 0, 3, {5, 6, 7}},
      {"lines ended by CR alone", "T\r3\r5\r6\r7\r", 0, 3, {5, 6, 7}},
      {"no last line end", "T\r\n3\r\n5\r\n6\r\n7", 0, 3, {5, 6, 7}},
      {"a line without number", "T\r\n3\r\n10\r\n\r\n30\r\n", ERR_BAD_ARGUMENT, 3, {10, 0, 0}},
      {"third line not a number", "T\r\n3\r\nx\r\n1\r\n2\r\n", ERR_BAD_ARGUMENT, 3, {0, 0, 0}},
      {"a sign is no number", "T\r\n3\r\n-1\r\n1\r\n2\r\n", ERR_BAD_ARGUMENT, 3, {0, 0, 0}},
      {"truncated file", "T\r\n4\r\n1\r\n2\r\n", ERR_BAD_ARGUMENT, 4, {1, 2, 0, 0}},
      {"an entry past 32 bits", "T\r\n3\r\n1\r\n4294967296\r\n3\r\n", ERR_BAD_ARGUMENT, 3, {1, 0, 0}},
      {"a count the length tag lacks", "T\r\n5\r\n1\r\n2\r\n3\r\n4\r\n5\r\n", ERR_BAD_ARGUMENT, 256, {0}},
      {"a count past 32 bits", "T\r\n4294967299\r\n1\r\n2\r\n3\r\n", ERR_BAD_ARGUMENT, 256, {0}},
      {"no count", "T\r\n\r\n1\r\n", ERR_BAD_ARGUMENT, 256, {0}},
      {"empty file", "", ERR_BAD_ARGUMENT, 256, {0}},
      {"a line too long", "T\r\n3\r\n1\r\n" + std::string(90, '2') + "\r\n3\r\n", ERR_BAD_ARGUMENT, 3, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    m_Driver.InitTags();
    EXPECT_EQ(ReadGamma(c.file), c.result) << c.what;
    EXPECT_EQ(m_Driver.m_GammaLength.GetLong(0), c.length) << c.what;
    EXPECT_EQ(Values(m_Driver.m_Gamma), c.values) << c.what;
  }
}

TEST_F(TableFiles, ALongLineStillFitsAtItsLimit) {
  const std::string padded = "1" + std::string(80, ' ');  // 81 characters
  EXPECT_EQ(ReadGamma("T\r\n3\r\n" + padded + "\r\n2\r\n3\r\n"), 0);
  EXPECT_EQ(Values(m_Driver.m_Gamma), (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(TableFiles, GammaWithoutCountTag) {
  const std::string path = Write("t.pxg", "T\r\n2\r\n9\r\n8\r\n");
  EXPECT_EQ(ThrownCode([&] { m_Driver.ReadGammaFileNamed(&m_Driver.m_Gamma, nullptr, path.c_str()); }), 0);
  EXPECT_EQ(Values(m_Driver.m_Gamma), (std::vector<int32_t>{9, 8}));
}

TEST_F(TableFiles, OnlyTheLinesAskedForAreRead) {
  // A huge file: the header asks for three entries, and only they are read.
  const std::string path = Write("huge.pxg", "T\r\n3\r\n1\r\n2\r\n3\r\n");
  ASSERT_EQ(::truncate(path.c_str(), off_t{1} << 40), 0);
  EXPECT_EQ(ThrownCode([&] { m_Driver.ReadGammaFileNamed(&m_Driver.m_Gamma, &m_Driver.m_GammaLength, path.c_str()); }),
            0);
  EXPECT_EQ(Values(m_Driver.m_Gamma), (std::vector<int32_t>{1, 2, 3}));
}

// ---- Dither patterns ----

TEST_F(TableFiles, DitherPatterns) {
  struct Case {
    const char* what;
    std::string file;
    bool sizeTags;
    int32_t result;
    std::vector<int32_t> values;
    int32_t width = 0;  // the size tags afterwards (with size tags)
    int32_t height = 0;
  };
  const Case cases[] = {
      {"two by two", "P\r\n2,2\r\n1,2\r\n3,4\r\n", true, 0, {1, 2, 3, 4}, 2, 2},
      {"a missing value reads as 0", "P\r\n2,2\r\n1,2\r\n3\r\n", true, 0, {1, 2, 3, 0}, 2, 2},
      {"a missing row reads as 0", "P\r\n2,2\r\n1,2\r\n", true, 0, {1, 2, 0, 0}, 2, 2},
      {"a short row does not reuse the last", "P\r\n4,2\r\n1,2,3,4\r\n5\r\n", true, 0, {1, 2, 3, 4, 5, 0, 0, 0},
       4, 2},
      {"values modulo 65536", "P\r\n2 1\r\n70000 1\r\n", true, 0, {4464, 1}, 2, 1},
      {"width first fails, height first holds", "P\r\n8,4\r\n" + std::string("0,1,2,3,4,5,6,7\r\n") +
       "0,1,2,3,4,5,6,7\r\n0,1,2,3,4,5,6,7\r\n0,1,2,3,4,5,6,7\r\n", true, 0,
       {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7}, 8, 4},
      {"a size neither order offers", "P\r\n3,3\r\n1,2,3\r\n", true, ERR_BAD_ARGUMENT, {0}, 2, 2},
      {"square without size tags", "P\r\n2,2\r\n5,6\r\n7,8\r\n", false, 0, {5, 6, 7, 8}},
      {"not square without size tags", "P\r\n4 2\r\n1 2 3 4\r\n5 6 7 8\r\n", false, ERR_BAD_ARGUMENT, {0}},
      {"more than 1024 cells", "P\r\n33,33\r\n", false, ERR_BAD_ARGUMENT, {0}},
      {"cells past 32 bits", "P\r\n65536,65536\r\n", false, ERR_BAD_ARGUMENT, {0}},
      {"a size past 32 bits", "P\r\n4294967297,1\r\n1\r\n", false, ERR_BAD_ARGUMENT, {0}},
      {"a value past 32 bits", "P\r\n1,1\r\n99999999999\r\n", false, ERR_BAD_ARGUMENT, {0}},
      {"no height after the width", "P\r\n2\r\n", false, ERR_BAD_ARGUMENT, {0}},
      {"empty file: no pattern", "", false, ERR_BAD_ARGUMENT, {0}},
      {"no cells", "P\r\n0,0\r\n", false, ERR_BAD_ARGUMENT, {0}},
  };
  for (const Case& c : cases) {
    m_Driver.InitTags();
    EXPECT_EQ(ReadPattern(c.file, c.sizeTags), c.result) << c.what;
    EXPECT_EQ(Values(c.sizeTags ? m_Driver.m_Pattern : m_Driver.m_Square), c.values) << c.what;
    if (c.sizeTags) {
      EXPECT_EQ(m_Driver.m_Width.GetLong(0), c.width) << c.what;
      EXPECT_EQ(m_Driver.m_Height.GetLong(0), c.height) << c.what;
    }
  }
}

TEST_F(TableFiles, TheLargestPatternFills1024Cells) {
  std::string file = "P\r\n32,32\r\n";
  for (int r = 0; r < 32; ++r) file += "1 2 3 4 5 6 7 8 9 1 2 3 4 5 6 7 8 9 1 2 3 4 5 6 7 8 9 1 2 3 4 5\r\n";
  EXPECT_EQ(ReadPattern(file, false), 0);
  EXPECT_EQ(m_Driver.m_Square.GetValueCount(), 1024);
  EXPECT_EQ(m_Driver.m_Square.GetLong(1023), 5);
}

TEST_F(TableFiles, NoBufferNoPattern) {
  Dv1HostFailAllocations(1);
  EXPECT_EQ(ReadPattern("P\r\n1,1\r\n7\r\n", false), ZIZ_ERR_NOMEM);
  Dv1HostFailAllocations(0);
}

// A side of 0 passes the cell limit whatever the other side says: the rows it asks for are never read.
TEST_F(TableFiles, APatternWithASideOf0IsRefusedBeforeItsRows) {
  for (const char* size : {"0 200000000", "200000000 0", "0 0", "0,1"}) {
    const std::string path = Write("pattern.pxh", std::string("PXH\n") + size);
    EXPECT_EQ(ThrownCode([&] {
                SDKTableFileC file(path.c_str());
                SDKReadDitherSize(file);
              }),
              ERR_BAD_ARGUMENT)
        << size;
  }
}

// ---- Files that are not table files ----

TEST_F(TableFiles, FilesThatCannotBeReadAreRefusedAtOnce) {
  const fs::path fifo = m_Root.Root() / "fifo.pxg";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path linkToFifo = m_Root.Root() / "link.pxg";
  fs::create_symlink(fifo, linkToFifo);
  const fs::path dir = m_Root.Root() / "folder.pxg";
  fs::create_directory(dir);
  for (const fs::path& path : {fifo, linkToFifo, dir, m_Root.Root() / "missing.pxg"}) {
    EXPECT_EQ(ThrownCode([&] { m_Driver.ReadGammaFileNamed(&m_Driver.m_Gamma, nullptr, path.c_str()); }),
              ZIZ_ERR_OPEN)
        << path;
    EXPECT_EQ(ThrownCode([&] { m_Driver.ReadDitherFileNamed(&m_Driver.m_Square, nullptr, nullptr, path.c_str()); }),
              ZIZ_ERR_OPEN)
        << path;
  }
  EXPECT_EQ(Values(m_Driver.m_Gamma), (std::vector<int32_t>{0}));
}

TEST_F(TableFiles, ALinkToATableFileIsFollowed) {
  const std::string path = Write("real.pxg", "T\r\n1\r\n42\r\n");
  const fs::path link = m_Root.Root() / "chosen.pxg";
  fs::create_symlink(path, link);
  EXPECT_EQ(ThrownCode([&] { m_Driver.ReadGammaFileNamed(&m_Driver.m_Gamma, nullptr, link.c_str()); }), 0);
  EXPECT_EQ(Values(m_Driver.m_Gamma), (std::vector<int32_t>{42}));
}

// ---- The open-file dialog and the messages ----

TEST_F(TableFiles, TheDialogOffersTheTableKindAndAllFiles) {
  std::vector<platform::ui::FileDialogRequest> seen;
  platform::ui::SetFileDialogScript([&](bool save, const platform::ui::FileDialogRequest& request) {
    EXPECT_FALSE(save);
    seen.push_back(request);
    return std::optional<platform::ui::FileDialogResult>{};
  });
  EXPECT_EQ(m_Driver.OnReadGammaFile(kGamma, nullptr), ZIZ_ERR_CANCEL);
  EXPECT_EQ(ThrownCode([&] { m_Driver.OnReadDitherFile(kPattern, nullptr); }), ZIZ_ERR_CANCEL);
  ASSERT_EQ(seen.size(), 2u);
  const std::pair<const char*, const char*> expected[] = {{"Gamma Table (*.PXG)", "*.pxg"},
                                                          {"Dither Pattern (*.PXH)", "*.pxh"}};
  for (size_t k = 0; k < 2; ++k) {
    ASSERT_EQ(seen[k].filters.size(), 2u);
    EXPECT_EQ(seen[k].filters[0].label, expected[k].first);
    EXPECT_EQ(seen[k].filters[0].pattern, expected[k].second);
    EXPECT_EQ(seen[k].filters[1].label, "All Files (*.*)");
    EXPECT_EQ(seen[k].filters[1].pattern, "*.*");
    EXPECT_EQ(seen[k].filterIndex, 1);
    EXPECT_TRUE(seen[k].mustExist);
    EXPECT_FALSE(seen[k].multiSelect);
  }
}

TEST_F(TableFiles, TheChosenFileIsRead) {
  platform::ui::QueueFileDialogAnswer(platform::ui::FileDialogResult::Select({Write("a.pxg", "T\r\n3\r\n1\r\n2\r\n3\r\n")}));
  EXPECT_EQ(m_Driver.OnReadGammaFile(kGamma, nullptr), 0);
  EXPECT_EQ(m_Driver.m_GammaLength.GetLong(0), 3);
  EXPECT_EQ(Values(m_Driver.m_Gamma), (std::vector<int32_t>{1, 2, 3}));

  platform::ui::QueueFileDialogAnswer(platform::ui::FileDialogResult::Select({Write("a.pxh", "P\r\n4,2\r\n1,2,3,4\r\n5,6,7,8\r\n")}));
  EXPECT_EQ(m_Driver.OnReadDitherFile(kPattern, nullptr), 0);
  EXPECT_EQ(m_Driver.m_Width.GetLong(0), 4);
  EXPECT_EQ(m_Driver.m_Height.GetLong(0), 2);
  EXPECT_EQ(Values(m_Driver.m_Pattern), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(TableFiles, ATableTagTheDriverLacksIsRefusedBeforeAnyDialog) {
  int dialogs = 0;
  platform::ui::SetFileDialogScript([&](bool, const platform::ui::FileDialogRequest&) {
    ++dialogs;
    return std::optional<platform::ui::FileDialogResult>{};
  });
  EXPECT_EQ(ThrownCode([&] { m_Driver.OnReadGammaFile(4444, nullptr); }), ERR_TAG_NOT_FOUND);
  EXPECT_EQ(ThrownCode([&] { m_Driver.OnReadDitherFile(4444, nullptr); }), ERR_TAG_NOT_FOUND);
  EXPECT_EQ(dialogs, 0);
}

// Through the driver's entry, as DivOrod hands the messages over.
SDKDriverBaseC* MakeTableDriver() {
  auto* driver = new TableDriverC();
  return driver;
}

TEST_F(TableFiles, ThroughTheEntryPoint) {
  SDKPipeLink caller{&Dv1ModuleMessage, 0, nullptr, 0};
  ASSERT_GE(SDKDriverEntry(nullptr, ZIZ_DRV_NDRIVER, 0, reinterpret_cast<intptr_t>(&caller), &MakeTableDriver), 0);
  auto send = [&](uint32_t message, intptr_t arg1, intptr_t arg2 = 0) {
    return SDKDriverEntry(caller.instance, message, arg1, arg2, &MakeTableDriver);
  };
  ASSERT_EQ(send(ZIZ_DRV_SET_ERROR, 7), 0);
  ASSERT_GE(send(ZIZ_DRV_SDRIVER, 0), 0);

  platform::ui::QueueFileDialogAnswer(platform::ui::FileDialogResult::Select({Write("b.pxg", "T\r\n3\r\n7\r\n70000\r\n9\r\n")}));
  EXPECT_EQ(send(ZIZ_DRV_READGAMMAFILE, kGamma), 0);
  int32_t value = -1;
  EXPECT_EQ(send(ZIZ_TAG_GET_LONG, IsisTagArgument(kGamma, 1), reinterpret_cast<intptr_t>(&value)), 0);
  EXPECT_EQ(value, 4464);
  EXPECT_EQ(send(ZIZ_TAG_GET_LONG, IsisTagArgument(kGammaLength), reinterpret_cast<intptr_t>(&value)), 0);
  EXPECT_EQ(value, 3);

  // Cancelled, and a bad file: both leave as the driver's error results.
  EXPECT_EQ(send(ZIZ_DRV_READGAMMAFILE, kGamma), IsisErrorResult(ZIZ_ERR_CANCEL, 7));
  EXPECT_EQ(send(ZIZ_DRV_READDITHERFILE, kPattern), IsisErrorResult(ZIZ_ERR_CANCEL, 7));
  platform::ui::QueueFileDialogAnswer(platform::ui::FileDialogResult::Select({Write("c.pxh", "P\r\n40,40\r\n")}));
  EXPECT_EQ(send(ZIZ_DRV_READDITHERFILE, kSquarePattern), IsisErrorResult(ERR_BAD_ARGUMENT, 7));
  EXPECT_EQ(send(ZIZ_DRV_SENDGAMMA, kGamma), 0);
  EXPECT_EQ(send(ZIZ_DRV_SENDDITHER, kPattern), 0);
  EXPECT_EQ(send(ZIZ_DRV_EDRIVER, 0), 0);
}

// ---- The line reader and the number parser on their own ----

TEST(TableText, Decimals) {
  struct Case {
    const char* text;
    uint32_t value;
    int32_t digits;
    bool overflow;
  };
  const Case cases[] = {
      {"", 0, 0, false},          {"x1", 0, 0, false},          {" 1", 0, 0, false},
      {"0", 0, 1, false},         {"0042,", 42, 4, false},      {"4294967295", 4294967295u, 10, false},
      {"4294967296", 0, 10, true}, {"99999999999999999999x", 0, 20, true},
  };
  for (const Case& c : cases) {
    const SDKDecimal d = SDKParseDecimal(c.text);
    EXPECT_EQ(d.digits, c.digits) << c.text;
    EXPECT_EQ(d.overflow, c.overflow) << c.text;
    if (!c.overflow) {
      EXPECT_EQ(d.value, c.value) << c.text;
    }
  }
}

}  // namespace
