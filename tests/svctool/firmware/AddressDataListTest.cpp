/*
 * Feeds S-record text to CAddressDataList and checks what it keeps, what it returns and how it
 * refuses. All but the last test write a file into a test directory through the fixture and load
 * it with ReadFile; a refusal arrives as a CCmdError whose text is searched for the line or the
 * reason. Reading appends and is all or nothing, so a refused file leaves the record count
 * unchanged. The last test uses ReadText followed by RequireEnd, because the demand for a closing
 * end record is a separate step that plain reading does not make.
 */
#include "svctool/firmware/AddressDataList.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "svctool/scanner/CmdError.h"
#include "tests/support/TestSysroot.h"
#include "tests/svctool/firmware/SRecordText.h"

namespace fs = std::filesystem;

namespace {

// GoogleTest builds a new fixture for each test, so the list starts empty there but is shared by
// the table cases inside one test. Accepted files therefore pile up in it, while refused ones must
// add nothing.
class FirmwareFile : public ::testing::Test {
 protected:
  fs::path Write(const std::string& name, const std::string& text) {
    const fs::path path = m_Root.Root() / name;
    // The temporary stream is destroyed at the end of this statement, so the text is flushed and
    // closed before a caller reads the file. Binary mode keeps CR LF and NUL bytes as given, and
    // opening truncates an earlier file of the same name, which lets table cases reuse one name.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // The error text of reading the file into the list, which must stay as it was.
  std::string Refusal(const fs::path& path) {
    // Compared with the count after the refusal rather than with zero, because earlier reads in
    // the same test may have left records in the list.
    const size_t before = m_List.GetCount();
    try {
      m_List.ReadFile(path);
    } catch (const CCmdError& e) {
      EXPECT_EQ(m_List.GetCount(), before) << "records of a refused file were kept";
      return e.GetErrorText();
    }
    // ADD_FAILURE does not leave the function. The empty text returned next contains none of the
    // texts the callers look for, so their own checks fail too.
    ADD_FAILURE() << path << " was read";
    return {};
  }

  m470test::TestSysroot m_Root;
  CAddressDataList m_List;
};

std::vector<uint8_t> HeldBytes(const CAddressData& r) { return {r.GetData(), r.GetData() + r.GetLength()}; }

TEST_F(FirmwareFile, DataRecordsThatWriteTheSameAddressAreRefusedNamingBothLines) {
  const std::vector<uint8_t> four = {1, 2, 3, 4}, one = {9};
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    const char* refusal;  // nullptr: read
  };
  const Case cases[] = {
      {"a byte inside another record", {srec::RecordLine(3, 0x1000, four), srec::RecordLine(3, 0x1002, one)}, "lines 1 and 2"},
      {"the same record twice", {srec::RecordLine(1, 0x100, four), srec::RecordLine(1, 0x100, four)}, "lines 1 and 2"},
      {"an earlier address reaching into a later record",
       {"S00600004844521B", srec::RecordLine(2, 0x20002, four), srec::RecordLine(2, 0x10, one), srec::RecordLine(2, 0x20000, four)},
       "lines 2 and 4"},
      {"far apart in the file, behind a long record",
       {srec::RecordLine(3, 0x0, std::vector<uint8_t>(64, 0)), srec::RecordLine(3, 0x100, one), srec::RecordLine(3, 0x3F, one)},
       "lines 1 and 3"},
      {"touching records", {srec::RecordLine(3, 0x1000, four), srec::RecordLine(3, 0x1004, four), srec::RecordLine(3, 0xFFC, four)}, nullptr},
      {"header and end records at address 0", {"S00600004844521B", srec::RecordLine(1, 0, four), "S9030000FC"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text;
    // One entry per line, so an entry's index plus one is the line number the refusal has to name.
    for (const std::string& line : c.lines) text += line + "\n";
    const fs::path path = Write("overlap.mot", text);
    if (c.refusal) {
      const std::string refusal = Refusal(path);
      EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
      EXPECT_NE(refusal.find("overlap"), std::string::npos) << refusal;
    } else {
      // These records stay in the list for the next case. The touching ones cover 0xFFC to 0x1007,
      // clear of the last case, which writes 0 to 3.
      EXPECT_NO_THROW(m_List.ReadFile(path));
    }
  }
}

TEST_F(FirmwareFile, RecordsKeepTheFileOrderAndAllCount) {
  const std::vector<uint8_t> a = {1, 2, 3, 4}, b = {0xAA, 0xBB}, c = {7};
  // CR LF and bare LF ends are mixed on purpose within one file, and the addresses do not ascend,
  // so sorting the records would show up below.
  const std::string text = "S00600004844521B\r\n" + srec::RecordLine(3, 0x10000000, a) + "\r\n" +
                           srec::RecordLine(1, 0x8000, b) + "\r\n" +
                           // right after the first record: no overlap
                           srec::RecordLine(3, 0x10000004, c) + "\n" + srec::RecordLine(2, 0x10000, b) + "\n" +
                           "S70500000000FA\n";
  // The result counts data bytes, here 9, not records: the header and the end record are kept in
  // the list but add nothing to the sum.
  EXPECT_EQ(m_List.ReadFile(Write("fw.mot", text)), 4u + 2 + 1 + 2);
  // Must stop the test on a mismatch, since the loop below indexes the six entries of want by
  // position.
  ASSERT_EQ(m_List.GetCount(), 6u);
  struct Want {
    uint32_t address;
    std::vector<uint8_t> bytes;
    uint32_t line;
  };
  // The header line carries the bytes 48 44 52, yet its entry is expected empty at address 0, the
  // same as the end record's.
  const std::vector<Want> want = {{0, {}, 1}, {0x10000000, a, 2}, {0x8000, b, 3}, {0x10000004, c, 4}, {0x10000, b, 5}, {0, {}, 6}};
  size_t i = 0;
  for (const auto& r : m_List) {
    SCOPED_TRACE(i);
    EXPECT_EQ(r->GetAddress(), want[i].address);
    EXPECT_EQ(HeldBytes(*r), want[i].bytes);
    EXPECT_EQ(r->GetLineNumber(), want[i].line);
    // Data records must come out of ReadFile already converted; the caller does not call
    // ConvertData itself.
    EXPECT_TRUE(r->GetLength() == 0 || r->IsConverted());
    ++i;
  }
  // Header and end records overlap nothing, not even a block at their address 0.
  const CAddressData all(0, nullptr, 0x100);
  EXPECT_EQ(GetOverlap(*m_List.begin()->get(), all), 0u);
  EXPECT_EQ(GetOverlap(*std::prev(m_List.end())->get(), all), 0u);

  // A second file is appended; a record can be removed by its position.
  EXPECT_EQ(m_List.ReadFile(Write("more.mot", srec::RecordLine(1, 0x100, c) + "\n")), 1u);
  EXPECT_EQ(m_List.GetCount(), 7u);
  // Takes out the header, so the former second record at 0x10000000 becomes the first.
  m_List.RemoveRecordAt(m_List.begin());
  EXPECT_EQ((*m_List.begin())->GetAddress(), 0x10000000u);
}

TEST_F(FirmwareFile, EmptyFileGivesNoRecords) {
  EXPECT_EQ(m_List.ReadFile(Write("empty.mot", "")), 0u);
  EXPECT_TRUE(m_List.IsEmpty());
  // Blank lines, whether ended by LF or CR LF, are skipped without leaving a record.
  EXPECT_EQ(m_List.ReadFile(Write("blank.mot", "\n\r\n")), 0u);
  EXPECT_TRUE(m_List.IsEmpty());
}

// A file with one bad line among good ones.
struct BadLineCase {
  const char* name;
  // A std::string rather than a C string, because the case with a NUL inside needs its explicit
  // length of 11; a plain literal would end after eight characters.
  std::string line;
  const char* error;
};

TEST_F(FirmwareFile, OneBadLineRefusesTheWholeFileNamingIt) {
  // Each line breaks one rule, and the message tells which. A count byte is at most 255, so a
  // record has at most 4 + 510 = 514 characters; the too long case has 610.
  const std::vector<BadLineCase> cases = {
      {"bad checksum", "S30910000000DEADBEEFAF", "line 3 has a wrong checksum"},
      {"odd data digits", "S10500FFABC83", "line 3 has an odd number of data digits"},
      {"lower-case data", "S10500FFabcd83", "line 3 has a character that is no upper-case hexadecimal digit"},
      {"count does not match", "S10312341234561A", "line 3 has a count byte that does not match its length"},
      {"lower-case type", "s1030000FC", "line 3 is no S-record"},
      {"S3 lower-case address", "S3071000abcdDEADE5", "line 3 is a malformed data record"},
      {"S2 too short", "S2030000FC", "line 3 is a malformed data record"},
      {"text", "hello", "line 3 is no S-record"},
      {"reserved type", "S4030000FC", "line 3 is no S-record"},
      {"header with a bad checksum", "S00600004844521C", "line 3 has a wrong checksum"},
      {"end record with a wrong count", "S9040000FB", "line 3 has a count byte that does not match its length"},
      {"end record not hexadecimal", "S903000GFC", "line 3 has a character that is no hexadecimal digit"},
      {"short end record", "S903FC", "line 3 is too short or has an odd number of digits"},
      {"NUL inside", std::string("S1030000\0FC", 11), "line 3 "},
      {"too long", "S1FF0000" + std::string(600, '0') + "00", "line 3 is too long for an S-record"},
  };
  const std::string good = srec::RecordLine(1, 0x8000, std::vector<uint8_t>{1, 2});
  for (const BadLineCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = Write("bad.mot", good + "\n" + good + "\n" + c.line + "\n" + good + "\n");
    const std::string error = Refusal(path);
    // rfind with position 0 can match at the start only, so this asks whether the error begins
    // with the path.
    EXPECT_EQ(error.rfind(path.string() + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

TEST_F(FirmwareFile, WhatIsNoPlainFirmwareFileIsRefused) {
  const fs::path good = Write("good.mot", srec::RecordLine(1, 0, std::vector<uint8_t>{1}) + "\n");
  const fs::path link = m_Root.Root() / "link.mot";
  // The target is a valid file, read successfully at the end of the test, so the refusal can come
  // from the link alone.
  fs::create_symlink(good, link);
  const fs::path fifo = m_Root.Root() / "fifo.mot";
  // Nothing ever writes to this FIFO, so a blocking open for reading would hang the test instead
  // of failing it.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Sparse: larger than any firmware file without taking the space.
  const fs::path huge = Write("huge.mot", "");
  fs::resize_file(huge, CAddressDataList::kMaxFileBytes + 1);

  EXPECT_NE(Refusal(link).find("is a symbolic link"), std::string::npos);
  EXPECT_NE(Refusal(fifo).find("is no regular file"), std::string::npos);
  EXPECT_NE(Refusal(m_Root.Root()).find("Is a directory"), std::string::npos);
  EXPECT_NE(Refusal(m_Root.Root() / "missing.mot").find("No such file"), std::string::npos);
  EXPECT_NE(Refusal(huge).find("is larger than any firmware file"), std::string::npos);
  EXPECT_EQ(m_List.ReadFile(good), 1u);
}

TEST_F(FirmwareFile, LastLineWithoutItsEndIsRead) {
  // The second line is S20502000207EF. Without its final newline it still counts, giving 2 + 1
  // bytes; with three more characters gone, S2050200020 is left, which has lost its checksum and
  // must be refused.
  const std::string text = srec::RecordLine(2, 0x20000, std::vector<uint8_t>{5, 6}) + "\n" +
                           srec::RecordLine(2, 0x20002, std::vector<uint8_t>{7});
  EXPECT_EQ(m_List.ReadFile(Write("cut.mot", text)), 3u);
  // Cut inside a record, the last line no longer checks.
  EXPECT_NE(Refusal(Write("torn.mot", text.substr(0, text.size() - 3))).find("line 2 "), std::string::npos);
}

// A record without data (S5 to S9): its address field holds `value`.
std::string Marker(int type, uint32_t value) {
  static constexpr int kAddressBytes[10] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};
  const int bytes = kAddressBytes[type];
  // The checksum covers the count byte too, so the sum starts with it. Marker(5, 2) has two
  // address bytes: count 03, sum 3 + 0 + 2 = 5, complement FA, giving S5030002FA.
  unsigned sum = static_cast<unsigned>(bytes + 1);
  char hex[16];
  std::snprintf(hex, sizeof hex, "S%d%02X", type, bytes + 1);
  std::string line = hex;
  // The address field is written with its highest byte first.
  for (int i = bytes - 1; i >= 0; --i) {
    const unsigned b = value >> (8 * i) & 0xFF;
    sum += b;
    std::snprintf(hex, sizeof hex, "%02X", b);
    line += hex;
  }
  // Without the mask the complement of an unsigned would print as eight digits instead of two.
  std::snprintf(hex, sizeof hex, "%02X", ~sum & 0xFF);
  return line + hex;
}

// What goes into the flash says where it ends; a file cut short at a line end is otherwise whole.
TEST_F(FirmwareFile, AFileForTheFlashEndsWithTheEndRecordOfItsAddressesAndAMatchingCount) {
  const std::vector<uint8_t> two{1, 2};
  const std::string s1 = srec::RecordLine(1, 0x100, two) + "\n";
  const std::string s2 = srec::RecordLine(2, 0x20000, two) + "\n";
  const std::string s3a = srec::RecordLine(3, 0x10000000, two) + "\n";
  const std::string s3b = srec::RecordLine(3, 0x10000002, two) + "\n";
  struct Case {
    const char* name;
    std::string text;
    const char* refusal;  // nullptr: taken
  };
  // The end record's type must fit the widest data record: S1 with S9, S2 with S8, S3 with S7, and
  // S1 mixed with S3 needs S7. Its address is not compared with the data, as both 0x10000000 and 0
  // are taken. A count record is optional, but has to equal the number of data records before it.
  const Case cases[] = {
      {"S3 data ending with S7", "S00600004844521B\n" + s3a + s3b + Marker(7, 0x10000000) + "\n", nullptr},
      {"S2 data ending with S8", s2 + Marker(8, 0) + "\n", nullptr},
      {"S1 data ending with S9", s1 + Marker(9, 0) + "\n", nullptr},
      {"a count that matches", s3a + s3b + Marker(5, 2) + "\n" + Marker(7, 0) + "\n", nullptr},
      {"a 24-bit count that matches", s3a + Marker(6, 1) + "\n" + Marker(7, 0) + "\n", nullptr},
      {"blank lines after the end", s3a + Marker(7, 0) + "\n\n\r\n", nullptr},
      {"the widest address decides", s1 + s3a + Marker(7, 0) + "\n", nullptr},
      {"no end record", "S00600004844521B\n" + s3a + s3b, "x.mot: has no end record (S7, S8 or S9): the file is incomplete"},
      {"nothing but data", s1, "has no end record"},
      {"an empty file", "", "has no end record"},
      {"S3 data ending with S9", s3a + Marker(9, 0) + "\n",
       "x.mot: line 2 is an S9 end record; data records of type S3 end with S7"},
      {"S1 data ending with S7", s1 + Marker(7, 0) + "\n", "line 2 is an S7 end record; data records of type S1 end with S9"},
      {"data after the end", s3a + Marker(7, 0) + "\n" + s3b, "x.mot: line 3 follows the end record"},
      {"two end records", s3a + Marker(7, 0) + "\n" + Marker(7, 0) + "\n", "line 3 follows the end record"},
      {"a count of fewer records", s3a + s3b + Marker(5, 1) + "\n" + Marker(7, 0) + "\n",
       "x.mot: line 3 counts 1 data records, but 2 come before it: the file is incomplete"},
      {"a count of more records", s3a + Marker(5, 3) + "\n" + Marker(7, 0) + "\n", "line 2 counts 3 data records, but 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new list for each case, because reading appends and earlier records would change the count
    // and the end record.
    CAddressDataList list;
    // Outside the try block, since reading must accept every text here, even those RequireEnd then
    // refuses.
    list.ReadText(c.text, "x.mot");
    if (!c.refusal) {
      EXPECT_NO_THROW(list.RequireEnd("x.mot"));
      continue;
    }
    try {
      list.RequireEnd("x.mot");
      ADD_FAILURE() << "taken";
    } catch (const CCmdError& error) {
      EXPECT_NE(error.GetErrorText().find(c.refusal), std::string::npos) << error.GetErrorText();
    }
  }
}

}  // namespace
