// isis-scan opens and starts the installed driver, prints its version and every tag with its value and choices,
// sets tags from the command line, and closes the driver.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/isis/OxaTagNames.h"
#include "tests/host/IsisScanRun.h"
#include "tests/support/TestSysroot.h"

namespace {

using isistest::Has;
using isistest::ProgramRun;
using isistest::RunIsisScan;

TEST(IsisScanTags, PrintsEveryTagWithItsValueAndChoices) {
  m470test::TestSysroot root;
  // The stage must be installed before the program starts, as isis-scan opens the installed
  // driver.
  root.InstallStage();
  const ProgramRun run = RunIsisScan({"--list"});
  EXPECT_EQ(run.exitCode, 0) << run.out;
  // Pieces of the output, looked for anywhere and in any order. One that ends in a line break also
  // checks that nothing follows the value, such as a label. Numbers can be worked out from each
  // other: -3 .. 255 in steps of 1 makes 259 values, and a width of 1700 is 8.5 inches at 200 dpi.
  const char* lines[] = {
      "open: instance opened",
      "version: Tarvo M-470 Driver Version 1.0.10907.27001\n",
      "start: driver started",
      ("offer:\n"
       "  mode Black and White (1 x 1 bits): resolutions 150, 200, 300, 400, 600 dpi\n"
       "  mode 256-level Gray (1 x 8 bits): resolutions 150, 200, 300, 400, 600 dpi\n"
       "  mode 24-bit Color (3 x 8 bits): resolutions 150, 200, 300, 400, 600 dpi\n"
       "  page sizes: \"Legal - 8.5 x 14 in\", \"Letter - 8.5 x 11 in\", \"A4 - 210 x 297 mm\", \"A5 - 148 x 210 mm\", "
       "\"A5 (Rotated) - 210 x 148 mm\", \"A6 - 105 x 148 mm\", \"A6 (Rotated) - 148 x 105 mm\", "
       "\"B5 (JIS) - 182 x 257 mm\", \"B6 (JIS) - 128 x 182 mm\", \"B6 (JIS) (Rotated) - 182 x 128 mm\", "
       "\"Scanner's Maximum\"\n"),
      "tags: 169",
      "tag 1537 Config_1 (text) = \"Tarvo M-470 on STI - 0000\"",
      "tag 1290 ScannerID (text) = \"Tarvo M-470\"\n    choices: any value",
      "tag 1690 Window (long) = 0 \"Both\"\n    choices: range -2 .. 2 step 1 (5 values)",
      "tag 1300 ScanType (long) = 0 \"Automatic\"\n    choices: list 0 \"Automatic\", 3 \"Feeder\", 4 \"Duplex\"\n",
      "tag 1283 Feeder (long) = 136904709\n",
      "tag 1282 Brightness (long) = 128\n    choices: range -3 .. 255 step 1 (259 values)",
      "tag 1281 Contrast (long) = 4\n    choices: range 1 .. 7 step 1 (7 values)",
      "tag 282 XResolution (rational) = 200\n    choices: list 150 \"150 dpi\", 200 \"200 dpi\", 300 \"300 dpi\", "
      "400 \"400 dpi\", 600 \"600 dpi\"",
      "tag 256 ImageWidth (long) = 1700\n    choices: range 64 .. 1700 step 1",
      "tag 1294 PageSize (text) = \"Letter - 8.5 x 11 in\"",
      "close: 0",
  };
  // A missing line does not stop the loop, so one run reports everything that is wrong.
  for (const char* line : lines) EXPECT_TRUE(Has(run, line)) << line << "\n" << run.out;
}

TEST(IsisScanTags, SetsTagsFromTheCommandLine) {
  m470test::TestSysroot root;
  root.InstallStage();
  // Shows the accepted forms: --set with a separate argument or joined by "=", the tag by name or
  // by number, and the value as a number or as the label of a choice, so that "Duplex" becomes 4.
  const ProgramRun run =
      RunIsisScan({"--list", "--set", "Brightness=60", "--set=1300=Duplex", "--set", "XResolution=300"});
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(Has(run, "set Brightness = \"60\": done, reads 60\n")) << run.out;
  EXPECT_TRUE(Has(run, "set 1300 = \"Duplex\": done, reads 4 \"Duplex\"\n")) << run.out;
  // Reading back right after setting is not enough: the listing must show that the later sets left
  // this value alone.
  EXPECT_TRUE(Has(run, "tag 1282 Brightness (long) = 60\n")) << run.out;
  EXPECT_TRUE(Has(run, "tag 1300 ScanType (long) = 4 \"Duplex\"")) << run.out;
  EXPECT_TRUE(Has(run, "tag 282 XResolution (rational) = 300\n")) << run.out;
  // The width was not set here. It follows the resolution: 8.5 x 300 = 2550, where the default
  // listing has 1700.
  EXPECT_TRUE(Has(run, "tag 256 ImageWidth (long) = 2550\n")) << run.out;  // Letter at 300 dpi

  const ProgramRun unknown = RunIsisScan({"--list", "--set", "NoSuchTag=1"});
  EXPECT_EQ(unknown.exitCode, 2) << unknown.out;
  EXPECT_TRUE(Has(unknown, "set NoSuchTag: unknown tag")) << unknown.out;
  // Even a wrong command line must not leave the driver open.
  EXPECT_TRUE(Has(unknown, "close: 0")) << unknown.out;
  // A pair with an empty tag name.
  const ProgramRun malformed = RunIsisScan({"--list", "--set", "=5"});
  EXPECT_EQ(malformed.exitCode, 2) << malformed.out;
}

// The line --list prints for a tag ("tag 1282 Brightness (long) = ..."), without its choices.
std::string TagLine(const ProgramRun& run, const std::string& start) {
  // The line break in front keeps out text in the middle of a line, and the blank behind keeps a
  // number whole: "tag 128" does not find "tag 1282".
  const size_t at = run.out.find("\n" + start + " ");
  if (at == std::string::npos) return "";
  // With the first line break at 10 and the next at 40, the line is the 40 - 10 - 1 = 29
  // characters from 11 on. If no line break follows, substr stops at the end of the output.
  return run.out.substr(at + 1, run.out.find('\n', at + 1) - at - 1);
}

// A value the driver clamps, ignores or refuses is refused when it is set, both when listing and
// before a scan, with what the driver would have kept; the tag keeps the value it had.
TEST(IsisScanTags, AValueTheDriverDoesNotKeepIsRefusedAndTheTagKeepsItsValue) {
  m470test::TestSysroot root;
  root.InstallStage();
  // The listing with nothing set, which gives the values that the tags must still have after a
  // refusal.
  const ProgramRun before = RunIsisScan({"--list"});
  ASSERT_EQ(before.exitCode, 0) << before.out;
  struct Case {
    std::vector<std::string> args;
    const char* tag;  // its line in the listing
    const char* kept;  // what the driver would have made of the value
  };
  // The values fail in different ways: no number, not among the choices, out of range, or no such
  // tag. 2147483648 is one more than a signed 32-bit number can hold, and 255 is the top of the
  // Brightness range. Tag 40000 has no line of its own, so Brightness is compared there to show
  // that nothing else moved.
  const Case cases[] = {
      {{"--set", "ScanAhead=abc"}, "tag 1293 ScanAhead", "ScanAhead = \"abc\": refused, the driver does not take it"},
      {{"--set", "XResolution=99999"}, "tag 282 XResolution",
       "XResolution = \"99999\": refused by the driver"},
      {{"--resolution", "99999"}, "tag 282 XResolution", "XResolution = \"99999\": refused"},
      {{"--set", "PageSize=Foo"}, "tag 1294 PageSize",
       "PageSize = \"Foo\": refused, the driver does not take it: it would keep \"Letter - 8.5 x 11 in\""},
      {{"--set", "NopageTimeout=2147483648"}, "tag 5361 NopageTimeout",
       "NopageTimeout = \"2147483648\": refused, the driver does not take it: it would keep 32000"},
      {{"--brightness", "99999"}, "tag 1282 Brightness",
       "Brightness = \"99999\": refused, the driver does not take it: it would keep 255"},
      {{"--set", "40000=1"}, "tag 1282 Brightness", "40000 = \"1\": refused, the driver has no such tag (error -"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    std::vector<std::string> listing = c.args;
    listing.insert(listing.begin(), "--list");
    const ProgramRun listed = RunIsisScan(listing);
    EXPECT_EQ(listed.exitCode, 2) << listed.out;
    EXPECT_TRUE(Has(listed, c.kept)) << listed.out;
    EXPECT_EQ(TagLine(listed, c.tag), TagLine(before, c.tag));
    // Needed because TagLine returns an empty text for a line it cannot find, and two empty texts
    // would pass the comparison above.
    EXPECT_FALSE(TagLine(before, c.tag).empty()) << before.out;

    std::vector<std::string> scan = c.args;
    // The same arguments without --list ask for a real scan, with a pattern that numbers the page
    // files.
    scan.insert(scan.end(), {"-o", (root.Root() / "page-%03d.tif").string()});
    const ProgramRun scanned = RunIsisScan(scan);
    EXPECT_EQ(scanned.exitCode, 2) << scanned.out;
    EXPECT_TRUE(Has(scanned, c.kept)) << scanned.out;
    // The refusal must come before the scan, so no first page may be reported.
    EXPECT_FALSE(Has(scanned, "page 1:")) << scanned.out;
  }
}

// The maker's own tags are known by the symbols of its headers, with or without their prefix.
TEST(IsisScanTags, SetsTheMakersTagsByTheirSymbols) {
  m470test::TestSysroot root;
  root.InstallStage();
  // The sets run in order. The second finds the same tag without prefix and in lower case and
  // replaces 2 by 3, which is what the listing shows. The unknown third one makes the exit code 2
  // but does not undo the others.
  const ProgramRun run = RunIsisScan(
      {"--list", "--set", "TAG_OXA_PRESCANMODE=2", "--set", "prescanmode=3", "--set", "TAG_OXA_NOSUCHTAG=1"});
  EXPECT_EQ(run.exitCode, 2) << run.out;
  EXPECT_TRUE(Has(run, "set TAG_OXA_PRESCANMODE = \"2\": done, reads 2")) << run.out;
  EXPECT_TRUE(Has(run, "set prescanmode = \"3\": done, reads 3")) << run.out;
  EXPECT_TRUE(Has(run, "set TAG_OXA_NOSUCHTAG: unknown tag")) << run.out;
  EXPECT_TRUE(Has(run, "tag 1806 PrescanMode (long) = 3")) << run.out;
}

// Every tag the driver declares is listed by the name the maker's header gives it: one with a
// number on its own line with its value, one without among the tags the messages cannot name.
TEST(IsisScanTags, ListsEveryTagOfTheDriverByItsName) {
  m470test::TestSysroot root;
  root.InstallStage();
  const ProgramRun run = RunIsisScan({"--list"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  // This heading divides the output: tags with a number stand before it with their values, the
  // others after it by name.
  const size_t numberless = run.out.find("\ntags without a number: ");
  ASSERT_NE(numberless, std::string::npos) << run.out;
  const std::string listed = run.out.substr(0, numberless);
  const std::string unlisted = run.out.substr(numberless);
  size_t byNumber = 0;
  for (const OxaTagNameC& tag : kOxaTagNames) {
    SCOPED_TRACE(tag.name);
    // The line break in front and the " (" behind make the name match as a whole, so
    // FilterTextEnhanced is not found in the line of FilterTextEnhancedEx.
    const std::string line = "\ntag " + std::to_string(tag.number) + " " + tag.name + " (";
    if (listed.find(line) != std::string::npos) {
      ++byNumber;
    } else {
      // A name that is not in the first part must have an indented line to itself in the second,
      // so no tag of the header can drop out of both.
      EXPECT_NE(unlisted.find("\n  " + std::string(tag.name) + "\n"), std::string::npos) << run.out;
    }
  }
  // The same number that isis-scan prints itself as "tags: 169".
  EXPECT_EQ(byNumber, 169u);
  EXPECT_TRUE(Has(run, "\ntags without a number: 125 ")) << run.out;
}

// A tag's name from the maker's header sets it; one that has no number is refused saying so.
TEST(IsisScanTags, SetsTheMakersTagsByTheirNames) {
  m470test::TestSysroot root;
  root.InstallStage();
  // The names are given in mixed and in lower case. TagDeleteHole is checked through the exit code
  // alone, which would be 2 if it were unknown or refused.
  const ProgramRun run = RunIsisScan({"--list", "--set", "OxaDeskew=1", "--set", "tagautosize=1",
                                      "--set", "FilterTextEnhancedEx=1", "--set", "TagDeleteHole=1"});
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(Has(run, "set OxaDeskew = \"1\": done, reads 1")) << run.out;
  EXPECT_TRUE(Has(run, "set tagautosize = \"1\": done, reads 1")) << run.out;
  EXPECT_TRUE(Has(run, "set FilterTextEnhancedEx = \"1\": done, reads 1")) << run.out;
  EXPECT_TRUE(Has(run, "tag 4176 OxaDeskew (long) = 1\n")) << run.out;
  EXPECT_TRUE(Has(run, "tag 1403 TagAutoSize (long) = 1")) << run.out;
  EXPECT_TRUE(Has(run, "tag 4880 FilterTextEnhancedEx (long) = 1\n")) << run.out;

  // The name is found without regard to case, and the message gives it in the header's spelling.
  // This differs from an unknown tag: the name exists, but there is no number to send.
  const ProgramRun numberless = RunIsisScan({"--list", "--set", "filtertextenhanced=1"});
  EXPECT_EQ(numberless.exitCode, 2) << numberless.out;
  EXPECT_TRUE(Has(numberless, "set filtertextenhanced: refused, FilterTextEnhanced has no number, and the tag "
                              "messages name a tag by its number\n"))
      << numberless.out;
  EXPECT_TRUE(Has(numberless, "close: 0")) << numberless.out;
}

}  // namespace
