// Tag files of every kind restored through DivOrod, as an ISIS application does: what the restore
// answers, the section the driver saves after it, what every numbered tag reads at both windows,
// and the section saved after restoring the saved one again. Each case's record is compared with
// the one kept in tests/data/tagfiles (M470_TAGFILE_WRITE_GOLDENS=1 rewrites them on purpose).
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "tests/e2e/DriverSession.h"
#include "tests/support/GoldenPictures.h"

namespace fs = std::filesystem;

namespace e2e {
namespace {

struct TagFileCase {
  const char* name;
  const char* text;  // the file's bytes; the driver restores its section "Scan"
};

const TagFileCase kCases[] = {
    {.name = "empty_section", .text = "[Scan]\n"},
    {.name = "no_section", .text = "[Other]\nScanType=4\nBrightnessManual(1)=60\n"},
    {.name = "empty_file", .text = ""},
    {.name = "partial",
     .text = "[Scan]\r\nScanType=4\r\nBrightnessManual(1)=60\r\nPageSize=A4 - 210 x 297 mm\r\n"},
    {.name = "both_windows",
     .text = "[Scan]\nBrightnessAuto(1)=0\nBrightnessAuto(-1)=1\nBrightnessManual(1)=90\n"
             "BrightnessManual(-1)=170\nContrastManual(1)=2\nContrastManual(-1)=6\nXResolution(1)=300\n"
             "XResolution(-1)=300\nYResolution(-1)=150\nColorReductMethod(-1)=1\nScanType=4\n"},
    {.name = "one_window_differs",
     .text = "[Scan]\nScanType=4\nXResolution(-1)=400\nImageWidthInch(-1)(0)=5\nBrightnessManual(-1)=30\n"},
    {.name = "bad_values",
     .text = "[Scan]\nScanType=99\nXResolution(1)=abc\nYResolution(1)=-3/0\nBrightnessManual(1)=-5\n"
             "BrightnessManual(-1)=99999999999\nContrastManual(1)=x7\nPageSize=Nonsense\n"
             "ImageWidthInch(1)(0)=-1/0\nXPositionInch(1)(0)=100\nTagPreScan=abc\nTagBlankSkip=3 4\n"
             "ManualFeedEx= 2\nNotSeparateButton=1x\n"},
    {.name = "lengths",
     .text = "[Scan]\nScanType.Length=3\nScanType=1 4 3\nBrightnessManual(1).Length=2\nBrightnessManual(1)=10 20\n"
             "Gamma.Length=3\nGamma=0 128 255\nContrastManual(-1).Length=0\nContrastManual(-1)=5\n"
             "XResolution(1).Length=-1\nXResolution(1)=200\nPageSize.Length=4\nGamma(1).Length=70000\n"},
    {.name = "unknown_keys",
     .text = "[Scan]\nNoSuchTag=1\nScanType(5)=1\nBrightnessManual(7)=3\nBrightnessManual(1)(2)(3)=4\n"
             "(1)=2\n=5\nScanType.Len=2\nscantype=4\nXResolution()=2\nXResolution(99999)=1\n"
             "PageSize(1)=Custom\nBRIGHTNESSMANUAL(-1)=77\n"},
    {.name = "area",
     .text = "[Scan]\nPageSize=Custom\nImageWidthInch(1)(0)=5\nImageLengthInch(1)(0)=7\nXPositionInch(1)(0)=1/2\n"
             "YPositionInch(1)(0)=1\nXPositionInch(0)(0)=1\nImageWidthInch(-1)(0)=4\n"},
    {.name = "page_size_alone", .text = "[Scan]\nPageSize=Nonsense\n"},
    {.name = "page_size_lower_case", .text = "[Scan]\npagesize=a4 - 210 x 297 mm\n"},
    {.name = "area_without_old_affects",
     .text = "[Scan]\nUseOldAffects=0\nPageSize=Custom\nImageWidthInch=4\nImageLengthInch=6\nYPositionInch=1\n"},
    {.name = "resolutions_without_old_affects",
     .text = "[Scan]\nUseOldAffects=0\nXResolution(1)=300\nXResolution(-1)=250\nYResolution(2)=150\nImageWidthInch=5\n"},
    {.name = "duplicates",
     .text = "[Scan]\nBrightnessManual(1)=40\nBrightnessManual(1)=60\nbrightnessmanual(-1)=70\n[Other]\n"
             "PageSize=Legal - 8.5 x 14 in\n[scan]\nScanType=4\n"},
    {.name = "settings",
     .text = "[Scan]\nTagPreScan=1\nTagBlankSkip=1\nManualFeedEx=1\nNotSeparateButton=1\nDetectPageType=1\n"
             "WindowCountFront=2\nWindowCountBack=2\nTagRotationPage=2\nPanelType=1\nPanelMode=0\n"
             "DocumentPlace=1\nScanAhead=1\nScanAheadPages=5\nColorReductMethod(1)=1\n"},
};

// Every value an application reads of the numbered tags at one window.
std::string TagReads(isis::IsisHost& host, const std::vector<uint16_t>& tags) {
  std::string out;
  char line[400];
  for (uint16_t tag : tags) {
    int32_t length = 0;
    const int32_t lengthResult = host.Send(ZIZ_TAG_GET_LENGTH, IsisTagArgument(tag), Ptr(&length));
    std::snprintf(line, sizeof line, "%u length %d:%d", tag, lengthResult, length);
    out += line;
    int16_t type = 0;
    host.Send(ZIZ_TAG_GET_TYPE, IsisTagArgument(tag), Ptr(&type));
    if (type == 2) {
      char text[256] = "";
      const int32_t result =
          host.Send(ZIZ_TAG_GET_ASCII, IsisTagArgument(tag, sizeof text), Ptr(text));
      out += " ascii " + std::to_string(result) + ":" + text;
    } else if (type == 5) {
      for (int32_t i = 0; i < std::min(length, 8); ++i) {
        IsisRational value{};
        const int32_t result = host.Send(ZIZ_TAG_GET_RATIONAL,
                                                   IsisTagArgument(tag, static_cast<uint16_t>(i)), Ptr(&value));
        std::snprintf(line, sizeof line, " %d:%d/%d", result, value.numerator, value.denominator);
        out += line;
      }
    } else {
      for (int32_t i = 0; i < std::min(length, 8); ++i) {
        int32_t value = 0;
        const int32_t result =
            host.Send(ZIZ_TAG_GET_LONG, IsisTagArgument(tag, static_cast<uint16_t>(i)), Ptr(&value));
        std::snprintf(line, sizeof line, " %d:%d", result, value);
        out += line;
      }
    }
    out += '\n';
  }
  return out;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Tags whose values are addresses in this process or the time: they differ from run to run.
bool VariesByRun(uint16_t tag) {
  static const std::set<uint16_t> kVarying = {ISIS_TAG_YIELD_PROC, ISIS_TAG_PREVIEW_CALLBACK};
  return kVarying.count(tag) != 0;
}

class TagFileCases : public DriverSession, public ::testing::WithParamInterface<TagFileCase> {
 protected:
  std::string File(const char* name) { return (m_Root.Root() / name).string(); }
  int32_t Save(const std::string& file) {
    std::error_code ec;
    fs::remove(file, ec);
    return Send(ZIZ_TAG_SAVE_FILE, Ptr("Scan"), Ptr(file.c_str()));
  }
  int32_t Restore(const std::string& file) { return Send(ZIZ_TAG_RESTORE_FILE, Ptr("Scan"), Ptr(file.c_str())); }
  std::string Reads() {
    std::vector<uint16_t> tags;
    for (uint16_t tag : NumberedTags()) {
      if (!VariesByRun(tag)) tags.push_back(tag);
    }
    std::string out;
    for (int16_t window : {1, -1}) {
      EXPECT_EQ(SetLong(ISIS_TAG_WINDOW, window), 0);
      out += "window " + std::to_string(window) + "\n" + TagReads(m_Host, tags);
    }
    EXPECT_EQ(SetLong(ISIS_TAG_WINDOW, 0), 0);
    return out;
  }
};

TEST_P(TagFileCases, RestoreLeavesTheTagsAndTheSavedSectionAsKept) {
  const TagFileCase& c = GetParam();
  const std::string input = File("input.ini");
  std::ofstream(input, std::ios::binary) << c.text;
  // One step a statement: the operands of a + are evaluated in no set order.
  std::string record = "restore " + std::to_string(Restore(input)) + "\n";
  const std::string saved = File("saved.ini");
  record += "save " + std::to_string(Save(saved)) + "\n";
  record += ReadAll(saved);
  record += Reads();
  record += "restore saved " + std::to_string(Restore(saved)) + "\n";
  const std::string again = File("again.ini");
  record += "save " + std::to_string(Save(again)) + "\n";
  record += ReadAll(again);

  const fs::path golden = m470test::GoldenDir().parent_path() / "tagfiles" / (std::string(c.name) + ".txt");
  const char* write = std::getenv("M470_TAGFILE_WRITE_GOLDENS");
  if (write && std::string(write) == "1") {
    fs::create_directories(golden.parent_path());
    std::ofstream(golden, std::ios::binary) << record;
    return;
  }
  ASSERT_TRUE(fs::exists(golden)) << golden;
  // The first line that differs, not the whole record.
  const std::string expected = ReadAll(golden);
  size_t at = 0;
  while (at < record.size() && at < expected.size() && record[at] == expected[at]) ++at;
  const size_t start = record.rfind('\n', at == 0 ? 0 : at - 1);
  const size_t from = start == std::string::npos ? 0 : start + 1;
  EXPECT_EQ(record.substr(from, record.find('\n', at) - from), expected.substr(from, expected.find('\n', at) - from))
      << c.name << ": records differ at byte " << at;
  EXPECT_EQ(record.size(), expected.size()) << c.name;
}

// A save into a file that holds more than its section: the section's entries give way to the saved
// ones where its first entry stood, and every other byte stays (the mark in front, the line breaks,
// comments, other sections, a second header of the same name). Saved again unchanged, the file is
// not written again.
class TagFileSaveInto : public DriverSession {};

TEST_F(TagFileSaveInto, AFileWithOtherSectionsKeepsThemAndGetsOnlyItsSectionNew) {
  const fs::path fresh = m_Root.Root() / "fresh.ini";
  ASSERT_EQ(Send(ZIZ_TAG_SAVE_FILE, Ptr("Scan"), Ptr(fresh.c_str())), 0);
  const std::string freshText = ReadAll(fresh);
  ASSERT_EQ(freshText.rfind("[Scan]\r\n", 0), 0u);
  std::string lines;  // the saved entries with the other file's line breaks
  for (size_t at = 8; at < freshText.size();) {
    const size_t end = freshText.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    lines += freshText.substr(at, end - at) + "\n";
    at = end + 2;
  }
  ASSERT_GT(lines.size(), 1000u);

  const fs::path file = m_Root.Root() / "shared.ini";
  const std::string head = "\xEF\xBB\xBF; settings\n[Other]\nA=1\n[Scan]\n; kept comment\n";
  const std::string tail = "\n[scan]\nDup=2\n[Tail]\nB=2\n";
  std::ofstream(file, std::ios::binary) << head << "ScanType=9\n  Old = 1\n" << tail;
  ASSERT_EQ(Send(ZIZ_TAG_SAVE_FILE, Ptr("Scan"), Ptr(file.c_str())), 0);
  EXPECT_EQ(ReadAll(file), head + lines + tail);

  struct stat before {};
  ASSERT_EQ(stat(file.c_str(), &before), 0);
  ASSERT_EQ(Send(ZIZ_TAG_SAVE_FILE, Ptr("Scan"), Ptr(file.c_str())), 0);
  struct stat after {};
  ASSERT_EQ(stat(file.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "an unchanged section is not written again";
  EXPECT_EQ(ReadAll(file), head + lines + tail);
}

INSTANTIATE_TEST_SUITE_P(Files, TagFileCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TagFileCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
