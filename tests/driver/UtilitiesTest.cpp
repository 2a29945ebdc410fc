// The small building blocks of the class library: histogram, registry key, file object, memory
// block, line accumulator, critical section and the band list.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "driver/OxaClassLib/CCritSec.h"
#include "driver/OxaClassLib/CFileObj.h"
#include "driver/OxaClassLib/CHistogram.h"
#include "driver/OxaClassLib/CImageBandList.h"
#include "driver/OxaClassLib/CImageInfo.h"
#include "driver/OxaClassLib/CMemBuffer.h"
#include "driver/OxaClassLib/CRegistryKey.h"
#include "tests/support/TestSysroot.h"

namespace fs = std::filesystem;
using namespace OxaClassLib;
using Bytes = std::vector<uint8_t>;

namespace {

// A missing file reads as an empty string, so comparing with known content also shows that the
// file is still there.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class UtilitiesTest : public ::testing::Test {
 protected:
  m470test::TestSysroot root;
};

}  // namespace

TEST_F(UtilitiesTest, HistogramCountsTheSamplesOfEveryLine) {
  // 8-bit: the first lWidth bytes of each line; the padding is not counted.
  Bytes gray = {1, 1, 200, 77, 1, 2, 3, 77};
  // Three samples in lines of four bytes. The lines are 1, 1, 200 and 1, 2, 3, so value 1 is
  // counted three times and the 77 at each line end not once.
  CImageInfo image(3, 4, 2, 8, 1, 1, gray.data(), 8);
  CHistogram histogram;
  const uint32_t* counts = histogram.Count(image);
  ASSERT_NE(counts, nullptr);
  EXPECT_EQ(histogram.Size(), 256u);
  EXPECT_EQ(counts[1], 3u);
  EXPECT_EQ(counts[2], 1u);
  EXPECT_EQ(counts[200], 1u);
  EXPECT_EQ(counts[77], 0u);

  // Bits 12 on a 16-bit image counts the low 12 bits; on a 12-bit image nothing.
  uint16_t deep[2] = {0xFABC, 0x0ABC};
  CImageInfo sixteen(2, 4, 1, 16, 1, 1, deep, 4);
  // The result is fetched again after each call, because the counters change size with the depth:
  // 256 for 8 bits, 4096 for 12. 0xFABC and 0x0ABC share the low bits 0xABC, hence the 2.
  counts = histogram.Count(sixteen, 12);
  EXPECT_EQ(histogram.Size(), 4096u);
  EXPECT_EQ(counts[0xABC], 2u);
  // The same two samples, now declared as 12-bit. The zero also shows that the counters of the
  // call before were cleared.
  CImageInfo twelve(2, 4, 1, 12, 1, 1, deep, 4);
  counts = histogram.Count(twelve, 12);
  EXPECT_EQ(counts[0xABC], 0u);
  uint8_t bits[1] = {0xFF};
  CImageInfo one(8, 1, 1, 1, 1, 1, bits, 1);
  counts = histogram.Count(one);
  EXPECT_EQ(counts[1], 0u) << "1-bit images are not counted";

  // A counting depth wider than the lines never reads past them.
  Bytes narrow = {5, 5, 5};
  // The width claims four samples but a line has only three bytes. One whole 16-bit sample fits,
  // 0x0505, and the odd byte is left out.
  CImageInfo short12(4, 3, 1, 8, 1, 1, narrow.data(), 3);
  counts = histogram.Count(short12, 12);
  EXPECT_EQ(counts[0x505], 1u);

  CHistogram eight(8);
  eight.Count(image);
  const fs::path dump = root.Root() / "hist.txt";
  ASSERT_TRUE(eight.Dump(dump.c_str()));
  const std::string text = Slurp(dump);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 256);
  // One count on each line, starting with value 0: no 0, three 1s, one 2, one 3 and no 4.
  EXPECT_EQ(text.substr(0, 10), "0\n3\n1\n1\n0\n");
  EXPECT_FALSE(CHistogram().Dump(dump.c_str())) << "no counters";
  // A depth of 17 bits is refused with null and no counters are made.
  EXPECT_EQ(CHistogram().Create(17, false), nullptr);
}

TEST_F(UtilitiesTest, RegistryKey) {
  CRegistryKey key;
  // Closing a key that was never opened counts as success.
  EXPECT_EQ(key.Close(), platform::ERROR_SUCCESS);
  platform::DWORD disposition = 0;
  ASSERT_EQ(key.Create(platform::HKEY_CURRENT_USER, "Software\\Tarvo\\M470\\General", nullptr,
                       platform::REG_OPTION_NON_VOLATILE, platform::KEY_ALL_ACCESS, nullptr, &disposition),
            platform::ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<platform::DWORD>(platform::REG_CREATED_NEW_KEY));
  // The default comes back only while the value is missing; after the write below the stored 3
  // wins over the same default.
  EXPECT_EQ(key.ReadDwordDefault("BinDebug", 7), 7u);
  ASSERT_EQ(key.WriteDword(3, "BinDebug"), platform::ERROR_SUCCESS);
  EXPECT_EQ(key.ReadDwordDefault("BinDebug", 7), 3u);
  platform::DWORD value = 0;
  EXPECT_EQ(key.ReadDword(value, "BinDebug"), platform::ERROR_SUCCESS);
  EXPECT_EQ(value, 3u);
  EXPECT_EQ(key.ReadDword(value, "Missing"), platform::ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(platform::registry::SetString(key.Handle(), "Name", "abcdef"), platform::ERROR_SUCCESS);
  char text[16];
  EXPECT_STREQ(key.ReadString("Name", text, sizeof text), "abcdef");
  char small[4];
  // "abcdef" needs seven bytes with its terminator. A buffer of four gets null as the answer and
  // not a shortened text.
  EXPECT_EQ(key.ReadString("Name", small, sizeof small), nullptr);
  // Goes in as the size of the buffer and comes back as the bytes used, here seven with the
  // terminator.
  platform::DWORD size = sizeof text;
  EXPECT_EQ(key.ReadValue(text, "Name", size), platform::ERROR_SUCCESS);
  EXPECT_EQ(size, 7u);

  CRegistryKey again;
  // Opened while the first object still has the key open, so the value is visible without closing
  // that one.
  ASSERT_EQ(again.Open(platform::HKEY_CURRENT_USER, "Software\\Tarvo\\M470\\General"), platform::ERROR_SUCCESS);
  EXPECT_EQ(again.ReadDwordDefault("BinDebug", 0), 3u);
  CRegistryKey reader;
  // Opening for reading does not create a missing key, and the object stays closed.
  EXPECT_EQ(reader.OpenForRead(platform::HKEY_CURRENT_USER, "Software\\Nothing"), platform::ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(reader.IsOpen());
}

TEST_F(UtilitiesTest, FileObject) {
  const fs::path path = root.Root() / "sub" / "data.bin";
  CFileObj file;
  EXPECT_EQ(file.GetPath(), nullptr);
  EXPECT_EQ(file.SetPath(nullptr), nullptr);
  ASSERT_TRUE(file.OpenPath(path.c_str())) << "the folder is made for a writer";
  EXPECT_EQ(file.Write("0123456789", 10), 10u);
  EXPECT_EQ(file.Tell(), 10u);
  EXPECT_EQ(file.Seek(2, FILE_BEGIN), 2u);
  // Takes out four bytes from offset 3, the digits 3456, moves the rest up and returns the new
  // length of 6.
  EXPECT_EQ(file.Cut(3, 4, FILE_BEGIN), 6u);
  EXPECT_EQ(Slurp(path), "012789");
  EXPECT_TRUE(file.Lock(0, 4));
  CFileObj other;
  other.SetOpenExisting();
  ASSERT_TRUE(other.OpenPath(path.c_str()));
  // Bytes 2 and 3 lie inside the locked range 0 to 3. The lock must belong to the open file:
  // classic POSIX record locks belong to the process and would not conflict between two objects of
  // the same program.
  EXPECT_FALSE(other.Lock(2, 2)) << "the range is held by the first object";
  EXPECT_TRUE(file.Unlock(0, 4));
  EXPECT_TRUE(other.Lock(2, 2));
  other.Close();
  EXPECT_EQ(file.Seek(0, FILE_END), 6u);
  // Ends the file at the pointer, so only "01" is left for the checks below.
  EXPECT_TRUE(file.Seek(2, FILE_BEGIN) == 2u && file.SetEnd());
  file.Close();
  EXPECT_FALSE(file.IsOpen());
  // Close resets the access and creation choices but keeps the path, which lets the calls below
  // work on a closed object.
  EXPECT_EQ(file.Access(), GENERIC_READ | GENERIC_WRITE) << "defaults are back";
  EXPECT_STREQ(file.GetPath(), path.c_str());

  // A closed object with a path measures and reads the file without keeping it open.
  EXPECT_EQ(file.GetSize(), 2u);
  // One byte more than is read, and zeroed, so that the text is terminated.
  char two[3] = {};
  EXPECT_EQ(file.Read(two, 2), 2u);
  EXPECT_STREQ(two, "01");
  EXPECT_FALSE(file.IsOpen());
  const SYSTEMTIME* time = file.GetTime();
  ASSERT_NE(time, nullptr);
  EXPECT_GE(time->wYear, 2020);
  EXPECT_EQ(file.GetDir(), (root.Root() / "sub").string());

  CFileObj missing;
  // Without this the open would create the missing file, as it did for the first object.
  missing.SetOpenExisting();
  EXPECT_FALSE(missing.OpenPath((root.Root() / "none").c_str()));
  EXPECT_EQ(missing.GetSize(), 0u);
  EXPECT_EQ(missing.GetTime(), nullptr);

  // A file made anew is never opened through a link.
  fs::create_symlink(path, root.Root() / "link.bin");
  CFileObj writer;
  writer.SetCreateAlways();
  EXPECT_FALSE(writer.OpenPath((root.Root() / "link.bin").c_str()));
  // Creating anew would have emptied the target if the link had been followed.
  EXPECT_EQ(Slurp(path), "01");
  CFileObj reader;
  reader.SetReadOnly();
  reader.SetOpenExisting();
  EXPECT_TRUE(reader.OpenPath((root.Root() / "link.bin").c_str())) << "reading through a link is fine";
}

// A position at 4 GiB or beyond has no 32-bit answer: the move is refused and the pointer stays,
// so a caller never writes over the start of the file thinking it is at the end.
TEST_F(UtilitiesTest, FileObjectRefusesAPositionBeyondFourGiB) {
  const fs::path path = root.Root() / "large.bin";
  CFileObj file;
  ASSERT_TRUE(file.OpenPath(path.c_str()));
  ASSERT_EQ(file.Write("0123456789", 10), 10u);
  // Changes the length by name while the file is open; the object's pointer stays at 10.
  ASSERT_EQ(truncate(path.c_str(), (off_t{1} << 32) + 10), 0) << "a sparse file past 4 GiB";
  struct Case {
    LONG distance;
    DWORD method;
    DWORD answer;
    DWORD after;  // Tell afterwards
  };
  // The cases run in order on one object, so each starts where the last one left it. The end is at
  // 2^32 + 10: going back 10 gives 2^32, which does not fit, and going back 12 gives 0xFFFFFFFE,
  // which does. One further is 0xFFFFFFFF, which is refused too because it is the error value
  // itself.
  const Case cases[] = {
      {0, FILE_END, INVALID_SET_FILE_POINTER, 10},
      {-10, FILE_END, INVALID_SET_FILE_POINTER, 10},
      {-12, FILE_END, 0xFFFFFFFEu, 0xFFFFFFFEu},
      {1, FILE_CURRENT, INVALID_SET_FILE_POINTER, 0xFFFFFFFEu},
      {4, FILE_BEGIN, 4, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.distance << " from " << c.method);
    EXPECT_EQ(file.Seek(c.distance, c.method), c.answer);
    EXPECT_EQ(file.Tell(), c.after);
  }
  char four[2] = {};
  // Reads through the pointer set by the last case, which shows that Tell and the real position
  // agree.
  EXPECT_EQ(file.Read(four, 1), 1u);
  EXPECT_EQ(four[0], '4');
}

// Whatever is planted at a file's name is not opened: a link when the file is to be written (in
// every way a file may be opened for writing), a FIFO (which would wait for a peer for ever), a
// folder.
TEST_F(UtilitiesTest, FileObjectOpensOnlyPlainFilesAndWritesThroughNoLink) {
  const fs::path target = root.Root() / "precious.bin";
  std::ofstream(target) << "keep";
  const fs::path link = root.Root() / "link.bin";
  fs::create_symlink(target, link);
  const fs::path fifo = root.Root() / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const fs::path folder = root.Root() / "folder";
  fs::create_directory(folder);
  struct Case {
    const char* what;
    // A reference to the paths above, which live longer than the table.
    const fs::path& path;
    DWORD access, creation;
  };
  const Case cases[] = {
      {"link, write, open existing", link, GENERIC_WRITE, OPEN_EXISTING},
      {"link, read and write, open existing", link, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING},
      {"link, read and write, open always", link, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS},
      {"link, write, truncate existing", link, GENERIC_WRITE, TRUNCATE_EXISTING},
      {"link, write, create always", link, GENERIC_WRITE, CREATE_ALWAYS},
      {"FIFO, read", fifo, GENERIC_READ, OPEN_EXISTING},
      {"FIFO, write", fifo, GENERIC_WRITE, OPEN_EXISTING},
      {"FIFO, read and write", fifo, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS},
      {"folder, read", folder, GENERIC_READ, OPEN_EXISTING},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CFileObj file;
    file.SetAccess(c.access);
    file.SetCreation(c.creation);
    // Opened on another thread: an open that waits on the FIFO is freed by a peer opened here.
    std::thread opener([&] {
      EXPECT_FALSE(file.OpenPath(c.path.c_str()));
      if (file.IsOpen()) {
        EXPECT_EQ(file.Write("lost", 4), 0u);
      }
    });
    // On Linux a FIFO opened for reading and writing does not wait and serves as the missing peer.
    // It has to come before the join, or an opener stuck on the FIFO would never be joined.
    const int peer = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    opener.join();
    if (peer >= 0) close(peer);
    file.Close();
  }
  EXPECT_EQ(Slurp(target), "keep");
  // The link must still be a link: replacing it with a new file would also have left the target
  // unchanged.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::is_fifo(fifo));
}

// A file of 4 GiB or more says it is too large rather than empty.
TEST_F(UtilitiesTest, FileObjectSizeOfLargeFiles) {
  const fs::path path = root.Root() / "large.bin";
  struct Case {
    uint64_t bytes;
    DWORD size;
  };
  // 0xFFFFFFFE is the largest size that can be reported, as the next value already means too
  // large. Cut to 32 bits, the last two sizes would come out as 0 and 16.
  const Case cases[] = {
      {0xFFFFFFFEull, 0xFFFFFFFEu},
      {0xFFFFFFFFull, CFileObj::kSizeTooLarge},
      {0x100000000ull, CFileObj::kSizeTooLarge},
      {0x100000010ull, CFileObj::kSizeTooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    { std::ofstream(path, std::ios::trunc); }
    fs::resize_file(path, c.bytes);  // sparse: no blocks are written
    CFileObj file;
    file.SetReadOnly();
    file.SetOpenExisting();
    file.SetPath(path.c_str());
    // Asked twice, since a closed object measures the file by its path and an open one through its
    // handle; both must agree.
    EXPECT_EQ(file.GetSize(), c.size) << "closed";
    ASSERT_TRUE(file.Open());
    EXPECT_EQ(file.GetSize(), c.size) << "open";
  }
  fs::remove(path);
}

TEST_F(UtilitiesTest, MemoryBlockKindsAndResizing) {
  struct Case {
    size_t n;
    CMemBuffer::Kind kind;
    size_t request;
  };
  constexpr size_t word = CMemBuffer::kOwnerWordBytes;
  // The request is the size plus the owner word. Up to 0x100000 in total it stays on the heap; one
  // byte more goes to virtual memory, where the figures fit rounding up to a multiple of 0x10000.
  const Case cases[] = {
      {0x100000 - word, CMemBuffer::Heap, 0x100000},
      {0x100000 - word + 1, CMemBuffer::VirtualMemory, 0x110000},
      {10, CMemBuffer::Heap, 10 + word},
      {0x200000, CMemBuffer::VirtualMemory, 0x210000},
  };
  for (const Case& c : cases) {
    CMemBuffer block;
    ASSERT_NE(block.Allocate(c.n), nullptr);
    EXPECT_EQ(block.StorageKind(), c.kind) << c.n;
    EXPECT_EQ(block.RequestBytes(), c.request) << c.n;
    EXPECT_EQ(block.GetSize(), c.n);
    const CMemBuffer* owner = nullptr;
    // The word lies directly before the data. memcpy reads the pointer out of raw bytes without
    // relying on their type or alignment.
    std::memcpy(&owner, block.GetPtr() - word, word);
    EXPECT_EQ(owner, &block) << "the word in front names the owner";
  }

  CMemBuffer block;
  ASSERT_TRUE(block.SetData("abc", 3));
  // Shrinking keeps the storage, so growing back to 3 returns the same address and the third byte
  // is still there for the later comparison.
  ASSERT_TRUE(block.Resize(2));
  EXPECT_EQ(block.GetSize(), 2u);
  uint8_t* before = block.GetPtr();
  ASSERT_TRUE(block.Resize(3));
  EXPECT_EQ(block.GetPtr(), before) << "within the capacity";
  // Goes beyond the capacity, so the block may move; the old contents must come along and the
  // pointer taken earlier is no longer used.
  ASSERT_TRUE(block.Resize(5000));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block.GetPtr()), 3), "abc");
  block.Fill(0x0F);
  block.Invert();
  // The last byte is checked, so Fill and Invert must have covered the whole length: 0x0F inverted
  // is 0xF0.
  EXPECT_EQ(block.GetPtr()[4999], 0xF0);
  EXPECT_EQ(block.End(), block.GetPtr() + 5000);
  block.Clear();
  EXPECT_EQ(block.GetPtr()[0], 0);
  // A size of 0 succeeds and gives the memory up, so a null pointer here is no failure.
  ASSERT_TRUE(block.Resize(0));
  EXPECT_EQ(block.GetPtr(), nullptr);
}

TEST_F(UtilitiesTest, LineAccumulatorSumsLines) {
  CLineAccumulator sums;
  ASSERT_TRUE(sums.SetCount(3));
  sums.Clear();
  const uint8_t a[4] = {200, 100, 1, 9};
  sums.Add(a, 4);  // the fourth byte has no counter
  // Adds to the first two counters only, leaving the sums 400, 200 and 1.
  sums.Add(a, 2);
  // 0x55 marks the byte that has no counter; Get must leave it alone although four bytes are asked
  // for.
  uint8_t out[4] = {0, 0, 0, 0x55};
  sums.Get(out, 4);
  // The sum is cut to its low byte, not held at 255: 400 comes out as 144.
  EXPECT_EQ(out[0], static_cast<uint8_t>(400));
  EXPECT_EQ(out[1], 200);
  EXPECT_EQ(out[2], 1);
  EXPECT_EQ(out[3], 0x55);
}

TEST_F(UtilitiesTest, CriticalSectionGuardsAndNests) {
  CCritSec section;
  int counter = 0;
  auto work = [&] {
    for (int i = 0; i < 10000; ++i) {
      CCritSecLock outer(section);
      // Enters the section a second time on the same thread, which would block for ever if the
      // lock did not nest.
      CCritSecLock inner(section);
      ++counter;
    }
  };
  std::thread a(work), b(work);
  a.join();
  b.join();
  // The counter is a plain int, so two threads inside the section at once could lose increments
  // and end below 20000.
  EXPECT_EQ(counter, 20000);
}

TEST_F(UtilitiesTest, BandListReadsConsumesAndMerges) {
  // Makes a band of four-byte lines whose bytes count up from the first value: band(0, 2) holds 0
  // to 7 and band(100, 3) holds 100 to 111, so each byte shows where it came from.
  auto band = [](uint8_t first, int32_t lines) {
    auto image = std::make_unique<CImageInfo>(4, 4, lines, 8, 1, 1);
    for (uint32_t i = 0; i < image->GetSize(); ++i) image->GetPtr()[i] = static_cast<uint8_t>(first + i);
    image->SetResolution(300, 300);
    return image;
  };
  CImageBandList list;
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(list.Merge(), nullptr);
  ASSERT_TRUE(list.Add(band(0, 2)));
  ASSERT_TRUE(list.Add(band(100, 3)));
  // Five samples in eight bytes do not match the first band; the list refuses it and its counts
  // stay as they were.
  EXPECT_FALSE(list.Add(std::make_unique<CImageInfo>(5, 8, 1, 8, 1, 1))) << "another geometry";
  EXPECT_EQ(list.Count(), 2u);
  EXPECT_EQ(list.TotalHeight(), 5);

  uint8_t window[4];
  // Offset 6 is two bytes before the seam, so the read runs from the first band into the second.
  // Reading removes nothing.
  EXPECT_EQ(list.Read(window, 6, 4), 4u);
  EXPECT_EQ(Bytes(window, window + 4), (Bytes{6, 7, 100, 101}));
  EXPECT_EQ(list.Read(window, 18, 4), 2u) << "only what is there";

  // Taking 10 bytes cuts the second band inside its first line: 10 bytes stay, 2 whole lines.
  uint8_t taken[10];
  // Uses up the 8 bytes of the first band and 2 of the second. That leaves 10 of its 12 bytes, and
  // 10 / 4 gives the 2 whole lines expected below.
  EXPECT_EQ(list.Consume(taken, 10), 10u);
  EXPECT_EQ(taken[9], 101);
  EXPECT_EQ(list.Count(), 1u);
  EXPECT_EQ(list.TotalHeight(), 2);
  EXPECT_EQ(list.TotalBytes(), 10u);
  EXPECT_EQ(list.Read(window, 0, 4), 4u);
  EXPECT_EQ(window[0], 102) << "no byte is lost at the cut";

  ASSERT_TRUE(list.Add(band(50, 1)));
  // Joins what is left into one image and empties the list; the caller owns the result. An empty
  // list gave null above.
  auto page = list.Merge();
  ASSERT_TRUE(page);
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(page->Height(), 3);
  EXPECT_EQ(page->XRes(), 300);
  EXPECT_EQ(page->GetPtr()[0], 102);
  // The 10 bytes left of the cut band come first, so the new band begins at byte 10.
  EXPECT_EQ(page->GetPtr()[10], 50);
}
