// What every storage promises alike: the same calls on a memory buffer, a one-piece list, a
// two-piece list and a file buffer holding the same 50 bytes give the same counts and bytes.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "BufferFixtures.h"
#include "tests/support/TestSysroot.h"

namespace {

using rst::OXA_SEEK_CUR;
using rst::OXA_SEEK_END;
using rst::OXA_SEEK_SET;
using vstest::Pattern;

// Runs the same tests over the four storages in kStorages, through the COxaBufferBase interface.
// Tests call make for a fresh buffer, so a moved position or a changed size never reaches the next
// one. Byte i holds the value i, so a byte that is read also tells the position it came from. The
// append test walks kStorages a second time for its targets, which gives 16 pairs of storages.
struct Storage {
  const char* name;
  std::function<std::unique_ptr<rst::COxaBufferBase>()> make;  // 50 bytes of Pattern(50)
};

// GoogleTest finds this by argument-dependent lookup and uses it to name the parameter in its
// output; otherwise it would print the struct's raw bytes.
void PrintTo(const Storage& storage, std::ostream* os) { *os << storage.name; }

// The three pieces meet at offsets 20 and 25, so a move between 18 and 27 passes over the whole
// middle piece.
const Storage kStorages[] = {
    {.name = "Memory", .make = [] { return std::unique_ptr<rst::COxaBufferBase>(vstest::Memory(Pattern(50))); }},
    {.name = "ListOnePiece", .make = [] { return std::unique_ptr<rst::COxaBufferBase>(vstest::List({50})); }},
    {.name = "ListThreePieces", .make = [] { return std::unique_ptr<rst::COxaBufferBase>(vstest::List({20, 5, 25})); }},
    {.name = "File", .make = [] { return std::unique_ptr<rst::COxaBufferBase>(vstest::File(Pattern(50))); }},
};

class BufferContract : public ::testing::TestWithParam<Storage> {
 protected:
  // In place before a body calls make, and destroyed after the body's buffers are gone.
  m470test::TestSysroot m_Sysroot;
};

struct SeekCase {
  const char* what;
  int32_t startAt;  // SEEK_SET to this first
  int32_t offset;
  int origin;
  uint32_t restAfter;
  // Counted from the origin, without sign, and after clamping. Seeking -10 from the end with the
  // position at 0 lands on 40 and reports 10, not 40.
  uint32_t moved;
};

TEST_P(BufferContract, SeekClampsAndReportsTheDistanceMoved) {
  const SeekCase cases[] = {
      {.what = "before the start", .startAt = 0, .offset = -5, .origin = OXA_SEEK_SET, .restAfter = 50, .moved = 0},
      {.what = "past the end", .startAt = 10, .offset = 100, .origin = OXA_SEEK_CUR, .restAfter = 0, .moved = 40},
      {.what = "back from the end", .startAt = 0, .offset = -10, .origin = OXA_SEEK_END, .restAfter = 10, .moved = 10},
      {.what = "back past the start", .startAt = 10, .offset = -20, .origin = OXA_SEEK_CUR, .restAfter = 50, .moved = 10},
      {.what = "across pieces", .startAt = 18, .offset = 9, .origin = OXA_SEEK_CUR, .restAfter = 23, .moved = 9},
      {.what = "back across pieces", .startAt = 27, .offset = -9, .origin = OXA_SEEK_CUR, .restAfter = 32, .moved = 9},
  };
  for (const SeekCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto buffer = GetParam().make();
    ASSERT_TRUE(buffer->Seek(c.startAt, OXA_SEEK_SET));
    // A value no case expects, so a Seek that leaves it unset is noticed.
    uint32_t moved = 12345;
    ASSERT_TRUE(buffer->Seek(c.offset, c.origin, &moved));
    EXPECT_EQ(moved, c.moved);
    EXPECT_EQ(buffer->GetRestSize(), c.restAfter);
    // With nothing left there is no byte to check. Otherwise its value is the position: 23 bytes
    // left means byte 27.
    if (c.restAfter) {
      uint8_t next = 0;
      ASSERT_EQ(buffer->Read(&next, 1), 1u);
      EXPECT_EQ(next, 50 - c.restAfter);
    }
  }
}

TEST_P(BufferContract, RefusesUnknownOriginAndEmptyBuffers) {
  auto buffer = GetParam().make();
  EXPECT_FALSE(buffer->Seek(0, 3));
  EXPECT_FALSE(buffer->Seek(0, -1));
  buffer->SetSize(0);
  EXPECT_EQ(buffer->GetSize(), 0u);
  // Unlike a seek beyond the bounds of a filled buffer, which clamps and succeeds, a seek in an
  // empty one fails even for offset 0.
  EXPECT_FALSE(buffer->Seek(0, OXA_SEEK_SET));
}

TEST_P(BufferContract, ReadsAndWritesStopAtTheEndAndNeverGrow) {
  auto buffer = GetParam().make();
  EXPECT_EQ(vstest::Whole(*buffer), Pattern(50));

  uint8_t ten[10];
  // Whole has left the position at the end, so it must go back before the next read.
  ASSERT_TRUE(buffer->Seek(0, OXA_SEEK_SET));
  EXPECT_EQ(buffer->Read(ten, 10), 10u);
  EXPECT_EQ(buffer->GetRestSize(), 40u);

  const auto ones = std::vector<uint8_t>(10, 0xEE);
  ASSERT_TRUE(buffer->Seek(45, OXA_SEEK_SET));
  EXPECT_EQ(buffer->Write(ones.data(), 10), 5u);
  EXPECT_EQ(buffer->GetSize(), 50u);
  EXPECT_EQ(buffer->GetRestSize(), 0u);
  EXPECT_EQ(buffer->Write(ones.data(), 10), 0u);
  EXPECT_EQ(buffer->Read(ten, 10), 0u);

  auto expected = Pattern(50);
  std::fill(expected.begin() + 45, expected.end(), 0xEE);
  EXPECT_EQ(vstest::Whole(*buffer), expected);

  EXPECT_EQ(buffer->Read(nullptr, 10), 0u);
  EXPECT_EQ(buffer->Write(nullptr, 10), 0u);
}

TEST_P(BufferContract, WriteAcrossTheWholeContent) {
  auto buffer = GetParam().make();
  // Values 100 to 149 cannot be confused with the old 0 to 49. From offset 3 the write covers 17,
  // 5 and 25 bytes of the three-piece list in one call.
  const auto bytes = Pattern(50, 100);
  ASSERT_TRUE(buffer->Seek(3, OXA_SEEK_SET));
  EXPECT_EQ(buffer->Write(bytes.data() + 3, 47), 47u);
  auto expected = Pattern(50);
  std::copy(bytes.begin() + 3, bytes.end(), expected.begin() + 3);
  EXPECT_EQ(vstest::Whole(*buffer), expected);
}

TEST_P(BufferContract, SetSizeKeepsBytesClearsNewOnesAndRewinds) {
  auto buffer = GetParam().make();
  ASSERT_TRUE(buffer->Seek(30, OXA_SEEK_SET));
  ASSERT_TRUE(buffer->SetSize(60));
  EXPECT_EQ(buffer->GetSize(), 60u);
  EXPECT_EQ(buffer->GetRestSize(), 60u);
  auto expected = Pattern(50);
  expected.resize(60, 0);
  // Rest reads from the current position without seeking, so this also proves the rewind; it
  // leaves the position at 60 for the shrink that follows.
  EXPECT_EQ(vstest::Rest(*buffer), expected);

  ASSERT_TRUE(buffer->SetSize(7));
  EXPECT_EQ(buffer->GetRestSize(), 7u);
  EXPECT_EQ(vstest::Rest(*buffer), Pattern(7));
}

TEST_P(BufferContract, EmptyingSucceedsOnEveryStorage) {
  auto buffer = GetParam().make();
  EXPECT_TRUE(buffer->SetSize(0));
  EXPECT_EQ(buffer->GetSize(), 0u);
  EXPECT_EQ(buffer->GetRestSize(), 0u);
  // Growing again after emptying must give zeros, not the earlier bytes 0, 1, 2, 3.
  EXPECT_TRUE(buffer->SetSize(4));
  EXPECT_EQ(vstest::Whole(*buffer), std::vector<uint8_t>(4, 0));
}

TEST_P(BufferContract, AppendedToEachStorageKeepsOrderAndIsTaken) {
  for (const Storage& target : kStorages) {
    SCOPED_TRACE(target.name);
    auto buffer = target.make();
    std::unique_ptr<rst::COxaBufferBase> other = GetParam().make();
    // The appended buffer's own position must not matter: its 50 bytes arrive in full, not just
    // the 33 after it.
    ASSERT_TRUE(other->Seek(17, OXA_SEEK_SET));
    ASSERT_TRUE(buffer->Append(other));
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(buffer->GetSize(), 100u);
    auto expected = Pattern(50);
    const auto tail = Pattern(50);
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(vstest::Whole(*buffer), expected);
  }
}

// The names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Storages, BufferContract, ::testing::ValuesIn(kStorages),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
