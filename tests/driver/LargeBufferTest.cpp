#include "driver/OxaClassLib/CLargeBuffer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>
#include <vector>

#include "framework/SDKErrors.h"
#include "platform/folders/Folders.h"
#include "tests/driver/ClassLibTestSupport.h"
#include "tests/support/TestSysroot.h"
#include "tests/support/ThrownCode.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

Bytes Pattern(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out(n);
  for (auto& b : out) b = static_cast<uint8_t>(rng());
  return out;
}

Bytes ReadAt(CLargeBuffer& buffer, uint32_t offset, uint32_t n) {
  Bytes out(n);
  buffer.SetPointer(static_cast<int32_t>(offset), nullptr, 0);
  buffer.Read(out.data(), n);
  return out;
}

// Lets the file of this process grow to `bytes` at most while the object lives (writes beyond fail).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &m_Saved);
    m_Handler = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = m_Saved;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &m_Saved);
    signal(SIGXFSZ, m_Handler);
  }

 private:
  rlimit m_Saved{};
  sighandler_t m_Handler;
};

class LargeBufferTest : public ::testing::Test {
 protected:
  m470test::TestSysroot root;
};

}  // namespace

TEST_F(LargeBufferTest, StaysInMemoryUpToItsLimitThenMovesEverythingToTheFile) {
  CLargeBuffer buffer;
  ASSERT_TRUE(buffer.HasTempFile());
  const Bytes data = Pattern(0x100001, 1);
  buffer.Write(data.data(), 0x100000);
  EXPECT_FALSE(buffer.IsSpilled());
  EXPECT_EQ(buffer.GetSize(), 0x100000u);
  buffer.Write(data.data() + 0x100000, 1);
  EXPECT_TRUE(buffer.IsSpilled());
  EXPECT_EQ(buffer.GetSize(), 0x100001u);
  EXPECT_EQ(ReadAt(buffer, 0, 0x100001), data);
}

TEST_F(LargeBufferTest, ReadsGiveBackWhatWasWrittenAcrossTheSpillWithSeeks) {
  CLargeBuffer buffer;
  buffer.SetBufferSize(0x10000);
  const Bytes data = Pattern(300000, 2);
  // Pieces of uneven size; the spill falls inside one of them.
  uint32_t at = 0;
  for (const uint32_t piece : {1000u, 40000u, 30000u, 229000u}) {
    buffer.Write(data.data() + at, piece);
    at += piece;
    EXPECT_EQ(buffer.GetOffset(), at);
  }
  EXPECT_TRUE(buffer.IsSpilled());
  EXPECT_EQ(buffer.GetSize(), 300000u);
  EXPECT_EQ(ReadAt(buffer, 0, 300000), data);

  // Overwrite a range from the end, then read around it.
  const Bytes patch = Pattern(5000, 3);
  EXPECT_EQ(buffer.SetPointer(-10000, nullptr, 2), 290000u);
  buffer.Write(patch.data(), 5000);
  Bytes expected = data;
  std::copy(patch.begin(), patch.end(), expected.begin() + 290000);
  EXPECT_EQ(buffer.SetPointer(-295000, nullptr, 1), 0u);
  EXPECT_EQ(ReadAt(buffer, 280000, 20000), Bytes(expected.begin() + 280000, expected.end()));
  EXPECT_EQ(buffer.GetSize(), 300000u);
}

TEST_F(LargeBufferTest, PositionRules) {
  CLargeBuffer buffer;
  const Bytes data = Pattern(100, 4);
  buffer.Write(data.data(), 100, true);
  EXPECT_EQ(buffer.GetOffset(), 0u) << "rewind";
  EXPECT_EQ(buffer.GetSize(), 100u);
  EXPECT_EQ(buffer.SetPointer(-10, nullptr, 2), 90u);
  EXPECT_EQ(buffer.SetPointer(5, nullptr, 1), 95u);
  int32_t high = 0;
  EXPECT_EQ(buffer.SetPointer(100, &high, 0), 100u);
  EXPECT_EQ(high, 0);

  uint8_t byte = 0;
  EXPECT_EQ(m470test::ThrownCode([&] { buffer.Read(&byte, 1); }), ERR_READ_PAST_END);
  EXPECT_EQ(buffer.GetOffset(), 100u) << "a failed read leaves the position";
  EXPECT_EQ(m470test::ThrownCode([&] { buffer.SetPointer(-101, nullptr, 2); }), ERR_SEEK_FAILED);
  high = 1;
  EXPECT_EQ(m470test::ThrownCode([&] { buffer.SetPointer(0, &high, 0); }), ERR_SEEK_FAILED) << "past 4 GiB";
  EXPECT_EQ(m470test::ThrownCode([&] { buffer.SetPointer(0, nullptr, 3); }), ERR_SEEK_FAILED);
  EXPECT_EQ(buffer.GetOffset(), 100u);

  buffer.Write(nullptr, 0, true);
  EXPECT_EQ(buffer.GetOffset(), 0u) << "an empty write still rewinds";
  buffer.Clear();
  EXPECT_EQ(buffer.GetSize(), 0u);
  EXPECT_EQ(m470test::ThrownCode([&] { buffer.Read(&byte, 1); }), ERR_READ_PAST_END);
}

TEST_F(LargeBufferTest, AGapBeforeAWriteReadsAsZeros) {
  for (const bool spilled : {false, true}) {
    SCOPED_TRACE(spilled ? "in the file" : "in memory");
    CLargeBuffer buffer;
    buffer.SetBufferSize(spilled ? 16 : 0x10000);
    // Old bytes that a later, shorter stream must not show through its gap.
    const Bytes old(64, 0xEE);
    buffer.Write(old.data(), 64);
    buffer.Clear();
    const Bytes a(8, 0xA1), b(8, 0xB2);
    buffer.Write(a.data(), 8);
    buffer.SetPointer(40, nullptr, 0);
    buffer.Write(b.data(), 8);
    EXPECT_EQ(buffer.IsSpilled(), spilled);
    Bytes expected(48, 0);
    std::fill(expected.begin(), expected.begin() + 8, 0xA1);
    std::fill(expected.begin() + 40, expected.end(), 0xB2);
    EXPECT_EQ(ReadAt(buffer, 0, 48), expected);
  }
}

TEST_F(LargeBufferTest, AFailedSpillLosesNothing) {
  CLargeBuffer buffer;
  buffer.SetBufferSize(0x10000);
  const Bytes data = Pattern(0x10000 + 100, 5);
  buffer.Write(data.data(), 0x10000);
  {
    FileSizeLimit limit(4096);
    EXPECT_EQ(m470test::ThrownCode([&] { buffer.Write(data.data() + 0x10000, 100); }), ERR_WRITE_FAILED);
  }
  EXPECT_FALSE(buffer.IsSpilled());
  EXPECT_EQ(buffer.GetSize(), 0x10000u);
  EXPECT_EQ(buffer.GetOffset(), 0x10000u);
  EXPECT_EQ(ReadAt(buffer, 0, 0x10000), Bytes(data.begin(), data.begin() + 0x10000));
  // With room again the same write goes through and every byte is there.
  buffer.Write(data.data() + 0x10000, 100);
  EXPECT_TRUE(buffer.IsSpilled());
  EXPECT_EQ(ReadAt(buffer, 0, 0x10064), data);
}

TEST_F(LargeBufferTest, TheTemporaryFileHasNoName) {
  const fs::path temp = platform::folders::TempDir();
  CLargeBuffer buffer;
  buffer.SetBufferSize(16);
  const Bytes data = Pattern(1000, 6);
  buffer.Write(data.data(), 1000);
  ASSERT_TRUE(buffer.IsSpilled());
  EXPECT_TRUE(fs::is_empty(temp)) << "the file is unlinked as soon as it is made";
  EXPECT_EQ(ReadAt(buffer, 0, 1000), data);

  // A folder that cannot hold the file: the stream stays within its memory limit.
  CLargeBuffer memoryOnly;
  EXPECT_FALSE(memoryOnly.SetTempDir(root.Root() / "no-such-folder"));
  EXPECT_FALSE(memoryOnly.HasTempFile());
  memoryOnly.SetBufferSize(4096);
  memoryOnly.Write(data.data(), 1000);
  EXPECT_EQ(m470test::ThrownCode([&] { memoryOnly.Write(data.data(), 4000); }), ZIZ_ERR_NOMEM);
  EXPECT_EQ(ReadAt(memoryOnly, 0, 1000), data);
  EXPECT_FALSE(buffer.SetTempDir(temp)) << "a stream that lives in its file keeps it";
}

TEST_F(LargeBufferTest, TruncateEmptiesAndStartsAgainInMemory) {
  CLargeBuffer buffer;
  buffer.SetBufferSize(64);
  const Bytes data = Pattern(200, 7);
  buffer.Write(data.data(), 200);
  ASSERT_TRUE(buffer.IsSpilled());
  buffer.Truncate();
  EXPECT_FALSE(buffer.IsSpilled());
  EXPECT_EQ(buffer.GetSize(), 0u);
  EXPECT_EQ(buffer.GetOffset(), 200u) << "the position stays";
  buffer.SetPointer(0, nullptr, 0);
  buffer.Write(data.data(), 50);
  EXPECT_FALSE(buffer.IsSpilled());
  EXPECT_EQ(ReadAt(buffer, 0, 50), Bytes(data.begin(), data.begin() + 50));
}

// The stream ends where its position is, in memory and in the file; the bytes before stay, and a
// write past the new end reads the gap as zeros.
TEST_F(LargeBufferTest, SetEndCutsTheStreamAtThePosition) {
  for (const uint32_t limit : {0x10000u, 64u}) {
    SCOPED_TRACE(limit);
    CLargeBuffer buffer;
    buffer.SetBufferSize(limit);
    const Bytes data = Pattern(1000, 8);
    buffer.Write(data.data(), 1000);
    EXPECT_EQ(buffer.IsSpilled(), limit < 1000);
    buffer.SetPointer(400, nullptr, 0);
    buffer.SetEnd();
    EXPECT_EQ(buffer.GetSize(), 400u);
    EXPECT_EQ(buffer.GetOffset(), 400u);
    EXPECT_EQ(ReadAt(buffer, 0, 400), Bytes(data.begin(), data.begin() + 400));
    EXPECT_NE(m470test::ThrownCode([&] { ReadAt(buffer, 0, 401); }), 0);
    buffer.SetPointer(600, nullptr, 0);
    buffer.SetEnd();
    EXPECT_EQ(buffer.GetSize(), 400u) << "a position past the end leaves the stream";
    buffer.Write(data.data(), 10);
    Bytes expected(data.begin(), data.begin() + 400);
    expected.resize(600, 0);
    expected.insert(expected.end(), data.begin(), data.begin() + 10);
    EXPECT_EQ(ReadAt(buffer, 0, 610), expected);
  }
}

// A page buffer of page size is opened in huge pages where the system has them: the stream still
// ends in memory exactly at its limit, whatever the limit, and what a write skips reads as zeros.
TEST_F(LargeBufferTest, APageSizedBufferKeepsItsLimitAndGapsReadAsZeros) {
  struct Case {
    const char* name;
    uint32_t limit;
  };
  const Case cases[] = {
      {.name = "limit between huge pages", .limit = (3u << 20) + 12345},
      {.name = "limit on a huge page", .limit = 8u << 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CLargeBuffer buffer;
    ASSERT_TRUE(buffer.HasTempFile());
    buffer.SetBufferSize(c.limit);
    // Bytes up to just before a huge page, a gap over its boundary, then bytes up to the limit.
    const uint32_t head = (2u << 20) - 100;
    const uint32_t gapEnd = (2u << 20) + 5000;
    const Bytes first = Pattern(head, 11);
    const Bytes second = Pattern(c.limit - gapEnd, 12);
    buffer.Write(first.data(), head);
    buffer.SetPointer(static_cast<int32_t>(gapEnd), nullptr, 0);
    buffer.Write(second.data(), static_cast<uint32_t>(second.size()));
    EXPECT_FALSE(buffer.IsSpilled());
    ASSERT_EQ(buffer.GetSize(), c.limit);
    EXPECT_EQ(ReadAt(buffer, 0, head), first);
    EXPECT_EQ(ReadAt(buffer, head, gapEnd - head), Bytes(gapEnd - head, 0));
    EXPECT_EQ(ReadAt(buffer, gapEnd, static_cast<uint32_t>(second.size())), second);
    const uint8_t one = 0x77;
    buffer.Write(&one, 1);
    EXPECT_TRUE(buffer.IsSpilled());
    ASSERT_EQ(buffer.GetSize(), c.limit + 1);
    EXPECT_EQ(ReadAt(buffer, gapEnd, static_cast<uint32_t>(second.size())), second);
    EXPECT_EQ(ReadAt(buffer, c.limit, 1), Bytes(1, one));
  }
}

// A side delivered from the buffer is truncated; the next side is written into the same pages
// (no fresh memory per page), and what a write past the end skips still reads as zeros.
TEST_F(LargeBufferTest, TruncateKeepsTheMemoryForTheNextPageAndGapsStillReadAsZeros) {
  CLargeBuffer buffer;
  buffer.SetBufferSize(1 << 20);
  const Bytes page = Pattern(600000, 9);
  buffer.Write(page.data(), static_cast<uint32_t>(page.size()));
  const size_t committed = buffer.CommittedBytes();
  ASSERT_GE(committed, page.size());
  buffer.Truncate();
  EXPECT_EQ(buffer.GetSize(), 0u);
  EXPECT_EQ(buffer.CommittedBytes(), committed);
  // The next page starts past a gap over the old bytes.
  const Bytes next = Pattern(1000, 10);
  buffer.SetPointer(5000, nullptr, 0);
  buffer.Write(next.data(), 1000);
  EXPECT_EQ(buffer.CommittedBytes(), committed);
  ASSERT_EQ(buffer.GetSize(), 6000u);
  EXPECT_EQ(ReadAt(buffer, 0, 5000), Bytes(5000, 0));
  EXPECT_EQ(ReadAt(buffer, 5000, 1000), next);
}

TEST_F(LargeBufferTest, AttachedBytesAreReadAndNeverFreed) {
  Bytes caller = Pattern(100, 8);
  const Bytes original = caller;
  {
    CLargeBuffer buffer;
    buffer.Attach(caller.data(), 100);
    EXPECT_EQ(buffer.GetSize(), 100u);
    EXPECT_EQ(ReadAt(buffer, 0, 100), original);
    // A write beyond them moves the stream into memory of its own.
    const Bytes more(20, 0x42);
    buffer.SetPointer(0, nullptr, 2);
    buffer.Write(more.data(), 20);
    Bytes expected = original;
    expected.insert(expected.end(), more.begin(), more.end());
    EXPECT_EQ(ReadAt(buffer, 0, 120), expected);
  }
  EXPECT_EQ(caller, original);
}

TEST_F(LargeBufferTest, NoMemoryForTheRegionIsNoMemory) {
  classlibtest::RefuseMemory refuse([](OxaClassLib::MemoryRequest request, size_t) {
    return request == OxaClassLib::MemoryRequest::Commit;
  });
  CLargeBuffer buffer;
  const Bytes data(10, 1);
  EXPECT_EQ(m470test::ThrownCode([&] { buffer.Write(data.data(), 10); }), ZIZ_ERR_NOMEM);
  EXPECT_EQ(buffer.GetSize(), 0u);
}

TEST_F(LargeBufferTest, TheRegionWaitsForMemoryUnderTheRetryRule) {
  classlibtest::LineCapture debug(classlibtest::LineCapture::Debug);
  classlibtest::RefuseMemory refuse([](OxaClassLib::MemoryRequest request, size_t) {
    return request == OxaClassLib::MemoryRequest::Reserve;
  });
  CLargeBuffer buffer;
  const Bytes data(10, 1);
  const auto run = classlibtest::RunWithVirtualPauses([&] { buffer.Write(data.data(), 10); });
  EXPECT_EQ(run.code, ZIZ_ERR_NOMEM);
  EXPECT_EQ(run.pauses, OxaClassLib::MemoryRetryCount());
  EXPECT_EQ(debug.Take().back(), "retry CLargeBuffer::Write\r\n");
}

TEST_F(LargeBufferTest, SizeCanBeReadWhileAnotherThreadWrites) {
  CLargeBuffer buffer;
  buffer.SetBufferSize(0x8000);
  const Bytes piece = Pattern(1000, 9);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 200; ++i) buffer.Write(piece.data(), 1000);
    done = true;
  });
  uint32_t last = 0;
  while (!done) {
    const uint32_t size = buffer.GetSize();
    EXPECT_GE(size, last);
    EXPECT_EQ(size % 1000, 0u);
    last = size;
  }
  writer.join();
  EXPECT_EQ(buffer.GetSize(), 200000u);
  for (uint32_t at = 0; at < 200000; at += 1000) ASSERT_EQ(ReadAt(buffer, at, 1000), piece);
}

// A reader that fills the stream's memory in place gets the same stream as one that writes a copy,
// and gets no room where the bytes would not stay in memory.
TEST_F(LargeBufferTest, RoomAtTheEndKeepsWhatIsFilledInPlaceLikeAWrite) {
  struct Case {
    const char* name;
    uint32_t before;  // bytes written first
    uint32_t room;    // room asked for
    uint32_t kept;    // of which kept
    uint32_t limit;
    bool attached;    // the stream is the caller's bytes
    int32_t seek;     // position moved back from the end before the room is asked for
    bool given;
  };
  const Case cases[] = {
      {"empty stream", 0, 4096, 4096, 0x100000, false, 0, true},
      {"after a write", 1000, 4096, 3000, 0x100000, false, 0, true},
      {"nothing kept", 1000, 4096, 0, 0x100000, false, 0, true},
      {"up to the limit", 0x10000 - 4096, 4096, 4096, 0x10000, false, 0, true},
      {"past the limit", 0x10000 - 4095, 4096, 1, 0x10000, false, 0, false},
      {"position inside", 1000, 4096, 10, 0x100000, false, -10, false},
      {"attached bytes", 1000, 4096, 10, 0x100000, true, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes first = Pattern(c.before, 3), second = Pattern(c.room, 4);
    CLargeBuffer buffer;
    buffer.SetBufferSize(c.limit);
    Bytes attached = first;
    if (c.attached) {
      buffer.Attach(attached.data(), static_cast<uint32_t>(attached.size()));
      buffer.SetPointer(0, nullptr, 2);
    } else {
      buffer.Write(first.data(), c.before);
    }
    buffer.SetPointer(c.seek, nullptr, 2);
    uint8_t* const at = buffer.Room(c.room);
    EXPECT_EQ(at != nullptr, c.given);
    if (!at) {
      // Nothing changed: the stream is as it was written.
      EXPECT_EQ(buffer.GetSize(), c.before);
      EXPECT_FALSE(buffer.IsSpilled());
      EXPECT_THROW(buffer.Keep(1), int32_t);
      continue;
    }
    std::memcpy(at, second.data(), c.room);
    buffer.Keep(c.kept);
    EXPECT_EQ(buffer.GetSize(), c.before + c.kept);
    EXPECT_EQ(buffer.GetOffset(), c.before + c.kept);
    Bytes expected = first;
    expected.insert(expected.end(), second.begin(), second.begin() + c.kept);
    EXPECT_EQ(ReadAt(buffer, 0, c.before + c.kept), expected);
    // A room is kept once; more than it held is refused.
    EXPECT_THROW(buffer.Keep(1), int32_t);
    // A room is never larger than asked for; at the limit there is none.
    uint8_t* const again = buffer.Room(16);
    EXPECT_EQ(again != nullptr, c.before + c.kept + 16 <= c.limit);
    if (again) EXPECT_THROW(buffer.Keep(17), int32_t);
    // The next write goes on behind the bytes kept.
    buffer.SetPointer(0, nullptr, 2);
    buffer.Write(second.data(), 5);
    EXPECT_EQ(ReadAt(buffer, c.before + c.kept, 5), Bytes(second.begin(), second.begin() + 5));
  }
}
