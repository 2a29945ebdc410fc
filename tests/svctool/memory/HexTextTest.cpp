// The hexadecimal texts of the memory and configuration dialogs.

#include <gtest/gtest.h>

#include "svctool/memory/HexText.h"
#include "svctool/memory/MemoryFile.h"
#include "svctool/memory/ScannerCfgDlg.h"

namespace {

using namespace brisko;

// Checks the hexadecimal text helpers by running tables of inputs through them and comparing what
// comes back. The first table gives one text to three parsers at once, so that their differences
// stand side by side; nullopt there means the text is refused, which the loose parser has no way
// to say. The later tests fix the digit counts of shown values, the layout of dump text and the
// file name built from two addresses.
struct ParseCase {
  const char* text;
  std::optional<uint32_t> strict;  // the hardware dialog's parser
  std::optional<uint32_t> dialog;  // the dump and save dialogs' parser
  uint32_t loose;                  // the configuration editors' parser
};

TEST(HexText, EachParserTakesWhatItsDialogTakes) {
  constexpr auto kNone = std::nullopt;
  const ParseCase cases[] = {
      {"1000", 0x1000, 0x1000, 0x1000},
      {"0x1000", kNone, 0x1000, 0x1000},  // the X counts as 0 to the loose parser
      {"1000h", kNone, 0x1000, 0x10000},
      {"1000H", kNone, 0x1000, 0x10000},
      {"0X1000h", kNone, 0x1000, 0x10000},
      {"", 0, kNone, 0},
      {"abcdef", 0xABCDEF, 0xABCDEF, 0xABCDEF},
      {"123456789", 0x23456789, 0x23456789, 0x23456789},  // the ninth digit shifts the first out
      {"10G0", kNone, kNone, 0x1000},
      {"1G2", kNone, kNone, 0x102},
      {"0x", kNone, kNone, 0},
      {"h", kNone, kNone, 0},
      {" 12", kNone, kNone, 0x12},
      {"FFFFFFFF", 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseHexStrict(c.text), c.strict);
    EXPECT_EQ(ParseHexText(c.text), c.dialog);
    EXPECT_EQ(ParseHexLoose(c.text), c.loose);
  }
  EXPECT_EQ(NormalizeHexText("0xabH"), "AB");
  EXPECT_EQ(NormalizeHexText("0x1g"), "");
}

TEST(HexText, ValuesShowInFixedAndMinimalDigits) {
  struct Case {
    uint32_t value;
    int digits;
    const char* fixed;
    const char* minimal;
  };
  const Case cases[] = {
      {0x0A, 2, "0A", "A"},
      {0x00FF, 4, "00FF", "FF"},
      {0x12345, 4, "2345", "12345"},
      {0, 8, "00000000", "0"},
      {0xDEADBEEF, 8, "DEADBEEF", "DEADBEEF"},
      {258, 4, "0102", "102"},
  };
  // The fixed form cuts as well as pads: 0x12345 in 4 digits keeps the low ones, 2345, while the
  // minimal form shows 12345.
  for (const Case& c : cases) {
    EXPECT_EQ(FormatHexFixed(c.value, c.digits), c.fixed);
    EXPECT_EQ(FormatHexMinimal(c.value), c.minimal);
  }
  EXPECT_EQ(ParseDecimalLoose("258"), 258u);
  // One bad character makes the whole decimal 0; the 25 before it is not kept.
  EXPECT_EQ(ParseDecimalLoose("25x"), 0u);
  EXPECT_EQ(ParseDecimalLoose(""), 0u);
}

TEST(HexText, DumpLinesHoldSixteenBytesWithADashAfterTheEighth) {
  std::vector<uint8_t> bytes(20);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
  // The full line ends in CR LF with no space before it, while the short line keeps the space
  // after its last byte.
  EXPECT_EQ(FormatDumpText(bytes), "00 01 02 03 04 05 06 07-08 09 0A 0B 0C 0D 0E 0F\r\n10 11 12 13 ");
  EXPECT_EQ(FormatDumpText({}), "");
  EXPECT_EQ(DumpFileName(0x1000, 0x2000), "00001000_00002000.dat");
  EXPECT_EQ(DumpFileName(0xFFFFFFFF, 0), "FFFFFFFF_00000000.dat");
}

}  // namespace
