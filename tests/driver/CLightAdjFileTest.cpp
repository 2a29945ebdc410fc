// The light-adjustment record file: golden bytes of what the writers produce, matching by
// rational key, and damaged or hostile files.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "driver/OxaClassLib/CLightAdjFile.h"
#include "tests/support/TestSysroot.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Checks CLightAdjFile by its bytes on disk. A file is a 4-byte header followed by records, each
// with a 13-byte head (kind, two 4-byte keys, data length) and then its data. Some tests write
// through OpenForWriting, SetHeader and AppendRecord and compare or search the result; others
// plant raw bytes with WriteAll and check what the class accepts or refuses. ReadAll bypasses the
// class, so a mistake shared by its reader and writer still shows. The fixture object is new for
// each test, and Path() names the one file the test works on beneath its root.
Bytes ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // The stream closes when the function returns, so the bytes are in the file before a test opens
  // it with CLightAdjFile.
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class CLightAdjFileTest : public ::testing::Test {
 protected:
  fs::path Path() const { return root.Root() / "LightAdj.dat"; }

  m470test::TestSysroot root;
};

TEST_F(CLightAdjFileTest, RecordsAreWrittenLittleEndianBehindTheHeader) {
  CLightAdjFile file;
  ASSERT_TRUE(file.OpenForWriting(Path().c_str()));
  ASSERT_TRUE(file.SetHeader(0x01020304));
  const uint8_t main[] = {0xA1, 0xA2, 0xA3};
  const uint8_t sub[] = {0xB1};
  ASSERT_TRUE(file.AppendRecord(main, 0x11, 600, 1, sizeof main));
  // A negative key and one with only its top byte set show that keys are stored as signed 32-bit
  // values, lowest byte first: -2 becomes FE FF FF FF, and 0x01000000 ends in 01.
  ASSERT_TRUE(file.AppendRecord(sub, 0x21, -2, 0x01000000, sizeof sub));
  file.Close();

  const Bytes expected = {
      0x04, 0x03, 0x02, 0x01,                          // header value
      0x11,                                            // kind
      0x58, 0x02, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,  // keys 600 / 1
      0x03, 0x00, 0x00, 0x00,                          // data length
      0xA1, 0xA2, 0xA3,                                // data
      0x21,                                            // kind
      0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x01,  // keys -2 / 0x01000000
      0x01, 0x00, 0x00, 0x00,                          // data length
      0xB1,
  };
  EXPECT_EQ(ReadAll(Path()), expected);
}

TEST_F(CLightAdjFileTest, EmptyFileGetsTheHeaderValueFirst) {
  CLightAdjFile file;
  ASSERT_TRUE(file.OpenForWriting(Path().c_str()));
  const uint8_t data[] = {7};
  ASSERT_TRUE(file.AppendRecord(data, 1, 1, 1, sizeof data));
  file.Close();
  const Bytes bytes = ReadAll(Path());
  ASSERT_EQ(bytes.size(), 4u + 13u + 1u);
  // SetHeader was never called, yet the record must start at offset 4, so the append itself puts
  // four zero bytes in front.
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), Bytes(4, 0));
}

TEST_F(CLightAdjFileTest, KeysMatchAsRationals) {
  CLightAdjFile file;
  ASSERT_TRUE(file.OpenForWriting(Path().c_str()));
  ASSERT_TRUE(file.SetHeader(1));
  const uint8_t curve[] = {1, 2, 3, 4};
  // Stored as 1200/2 and looked up below as 600/1: keys match by value, not by their two numbers,
  // and 300/1 must not match.
  ASSERT_TRUE(file.AppendRecord(curve, 0x12, 1200, 2, sizeof curve));
  file.Close();

  CLightAdjFile reader;
  ASSERT_TRUE(reader.OpenForReading(Path().c_str()));
  uint32_t length = 0;
  ASSERT_TRUE(reader.FindRecord(0x12, 600, 1, length));
  EXPECT_EQ(length, 4u);
  uint8_t got[4] = {};
  EXPECT_EQ(reader.ReadData(got, sizeof got), got);
  EXPECT_EQ(std::memcmp(got, curve, 4), 0);
  EXPECT_EQ(reader.ReadData(got, 3), nullptr) << "larger than the buffer";
  EXPECT_FALSE(reader.FindRecord(0x12, 300, 1, length));
  EXPECT_FALSE(reader.FindRecord(0x22, 600, 1, length));
  // The failed searches above must drop the record found earlier; otherwise ReadData would hand
  // out the curve again for a key that has no record.
  EXPECT_EQ(reader.ReadData(got, sizeof got), nullptr) << "nothing found";
}

TEST_F(CLightAdjFileTest, WriteRecordReplacesEveryMatchAndKeepsTheRest) {
  CLightAdjFile file;
  ASSERT_TRUE(file.OpenForWriting(Path().c_str()));
  ASSERT_TRUE(file.SetHeader(9));
  const uint8_t oldA[] = {0xAA, 0xAA};
  const uint8_t other[] = {0x55};
  const uint8_t oldB[] = {0xBB, 0xBB, 0xBB};
  ASSERT_TRUE(file.AppendRecord(oldA, 0x11, 600, 1, sizeof oldA));
  // Same keys as the records being replaced but another kind, so it has to survive the
  // WriteRecord.
  ASSERT_TRUE(file.AppendRecord(other, 0x21, 600, 1, sizeof other));
  // 1200/2 equals 600/1, so this is a second match for the replacement, although its key bytes
  // differ from those of the first.
  ASSERT_TRUE(file.AppendRecord(oldB, 0x11, 1200, 2, sizeof oldB));
  const uint8_t fresh[] = {0xCC, 0xCC, 0xCC, 0xCC, 0xCC};
  ASSERT_TRUE(file.WriteRecord(fresh, 0x11, 600, 1, sizeof fresh));

  uint8_t got[8] = {};
  ASSERT_EQ(file.ReadRecord(got, 0x11, 600, 1, sizeof got), got);
  EXPECT_EQ(std::memcmp(got, fresh, sizeof fresh), 0);
  ASSERT_EQ(file.ReadRecord(got, 0x21, 600, 1, sizeof got), got);
  EXPECT_EQ(got[0], 0x55);
  // Header 4, other record 14 and new record 18 make 36 bytes. A leftover old record would add 15
  // or 16.
  EXPECT_EQ(file.GetSize(), 4u + (13 + 1) + (13 + 5));

  // Deletes by 1200/2 what was stored as 600/1. The second call finds nothing left and returns
  // false.
  ASSERT_TRUE(file.DeleteRecord(0x21, 1200, 2));
  EXPECT_FALSE(file.DeleteRecord(0x21, 600, 1));
  EXPECT_EQ(file.ReadRecord(got, 0x21, 600, 1, sizeof got), nullptr);
  EXPECT_EQ(file.GetSize(), 4u + 13 + 5);
}

// While it lives, files of this process cannot grow beyond `bytes` (writes fail with EFBIG).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // The default action of SIGXFSZ ends the process. It has to be ignored before the limit drops,
    // so that an oversized write returns an error instead.
    m_PreviousSignal = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &m_Previous);
    rlimit limit = m_Previous;
    // Only the soft limit is lowered. The hard limit stays as it was, which lets the destructor
    // raise the soft one again without privileges.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    // The limit goes back before the signal handler, so no write can meet the low limit while the
    // default action is in force.
    setrlimit(RLIMIT_FSIZE, &m_Previous);
    std::signal(SIGXFSZ, m_PreviousSignal);
  }
  // A copy's destructor would lift the limit while the original still relies on it.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit m_Previous{};
  void (*m_PreviousSignal)(int) = SIG_DFL;
};

TEST_F(CLightAdjFileTest, FailedReplacementKeepsTheOldRecord) {
  CLightAdjFile file;
  ASSERT_TRUE(file.OpenForWriting(Path().c_str()));
  ASSERT_TRUE(file.SetHeader(0));
  const uint8_t old[] = {1, 2, 3};
  ASSERT_TRUE(file.AppendRecord(old, 0x11, 600, 1, sizeof old));
  // Read while the file is still open, so this relies on AppendRecord having passed its bytes on
  // to the file by the time it returns.
  const Bytes before = ReadAll(Path());

  const uint8_t fresh[64] = {};
  {
    // The file holds 4 + 13 + 3 = 20 bytes, so the limit is 40. A new record of 13 + 64 bytes
    // placed at the end would reach 97: its head fits but its data does not, which makes the write
    // fail partway.
    FileSizeLimit full(before.size() + 20);
    EXPECT_FALSE(file.WriteRecord(fresh, 0x11, 600, 1, sizeof fresh));
  }
  EXPECT_EQ(ReadAll(Path()), before) << "no partial record, the old one in place";
  uint8_t got[3] = {};
  ASSERT_EQ(file.ReadRecord(got, 0x11, 600, 1, sizeof got), got);
  EXPECT_EQ(std::memcmp(got, old, sizeof old), 0);
}

// Damaged files: readers find what lies before the damage and nothing after it; writers refuse
// and leave the file as it was.
struct DamageCase {
  const char* name;
  Bytes tail;  // after a header and one good record of kind 1
};

// Nineteen bytes: a zero header, then kind 1, keys 1/1, length 2 and the data 10 20.
Bytes GoodStart() {
  return {0, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0x10, 0x20};
}

TEST_F(CLightAdjFileTest, DamagedFilesAreReadSafelyAndNotWritten) {
  // The first tail has 4 of the 13 head bytes, and the second promises 5 data bytes but holds 4.
  // The last two aim at length arithmetic: data would start at 19 + 13 = 32, and 32 + 0xFFFFFFF0
  // wraps to 16 in 32 bits, which looks as if it lay inside the file. 0xFFFFFFFF is -1 when read
  // as signed.
  const DamageCase kCases[] = {
      {.name = "cut record header", .tail = {2, 1, 0, 0}},
      {.name = "length beyond the end", .tail = {2, 1, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0, 1, 2, 3, 4}},
      {.name = "huge length", .tail = {2, 1, 0, 0, 0, 1, 0, 0, 0, 0xF0, 0xFF, 0xFF, 0xFF, 1}},
      {.name = "negative length", .tail = {2, 1, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const DamageCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = GoodStart();
    bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
    WriteAll(Path(), bytes);

    CLightAdjFile file;
    ASSERT_TRUE(file.OpenForWriting(Path().c_str()));
    uint8_t got[16] = {};
    EXPECT_EQ(file.ReadRecord(got, 1, 1, 1, sizeof got), got);
    // Kind 2 is the damaged record itself. Kind 3 is stored nowhere, so its search has to run into
    // the damage and stop there.
    EXPECT_EQ(file.ReadRecord(got, 2, 1, 1, sizeof got), nullptr);
    EXPECT_EQ(file.ReadRecord(got, 3, 1, 1, sizeof got), nullptr);
    const uint8_t data[] = {9};
    EXPECT_FALSE(file.AppendRecord(data, 3, 1, 1, sizeof data));
    // The record of kind 1 is intact and lies before the damage, but replacing or deleting it is
    // still refused, because what follows it cannot be told apart into records.
    EXPECT_FALSE(file.WriteRecord(data, 1, 1, 1, sizeof data));
    EXPECT_FALSE(file.DeleteRecord(1, 1, 1));
    file.Close();
    EXPECT_EQ(ReadAll(Path()), bytes);
  }
}

TEST_F(CLightAdjFileTest, FileShorterThanItsHeaderHasNoRecords) {
  WriteAll(Path(), {1, 2});
  CLightAdjFile file;
  ASSERT_TRUE(file.OpenForWriting(Path().c_str()));
  uint32_t length = 0;
  // Kind 0 with keys 0/0 would match a record head made up of zero bytes, so a false result shows
  // that none is invented from missing data.
  EXPECT_FALSE(file.FindRecord(0, 0, 0, length));
  const uint8_t data[] = {9};
  // An empty file gets a header on its first append; one with part of a header is refused and
  // keeps its two bytes.
  EXPECT_FALSE(file.AppendRecord(data, 1, 1, 1, sizeof data));
  file.Close();
  EXPECT_EQ(ReadAll(Path()), (Bytes{1, 2}));
}

TEST_F(CLightAdjFileTest, WritingRefusesALinkAndReadingRefusesAFifoOrFolder) {
  const fs::path target = root.Root() / "other.dat";
  WriteAll(target, {1, 2, 3, 4});
  fs::create_symlink(target, Path());
  CLightAdjFile writer;
  EXPECT_FALSE(writer.OpenForWriting(Path().c_str()));
  // The target is compared as well as the return value, since an open that truncates could empty
  // it and still report failure.
  EXPECT_EQ(ReadAll(target), (Bytes{1, 2, 3, 4}));

  const fs::path fifo = root.Root() / "fifo.dat";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  CLightAdjFile reader;
  // A plain read-only open of a FIFO waits for a writer, and none ever comes here, so the refusal
  // must also come without blocking.
  EXPECT_FALSE(reader.OpenForReading(fifo.c_str()));
  EXPECT_FALSE(reader.OpenForWriting(fifo.c_str()));
  EXPECT_FALSE(reader.OpenForReading(root.Root().c_str()));
  EXPECT_FALSE(reader.OpenForReading((root.Root() / "missing.dat").c_str()));
}

}  // namespace
