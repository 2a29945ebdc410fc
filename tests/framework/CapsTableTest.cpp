// The capability table reader: sets, numbers, texts, free entries, and what a missing set, table
// or entry gives.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "framework/caps/SDKCapsC.h"
#include "framework/caps/SDKCapsMemoC.h"

namespace {

TEST(CapsTable, EachSetAnswersForItselfOnly) {
  const SDKCapsEntry table[] = {
      SDKCap(1, 99),  // before any set: belongs to none
      SDKCapsSet(470), SDKCap(1000, 1), SDKCapText(3000, "Letter,8.5in,11in"), SDKCap(1000, 7),
      SDKCapsSet(471), SDKCap(1000, 2), SDKCapText(3000, nullptr),
      SDKCapsEnd(), SDKCapsSet(472), SDKCap(1000, 3),  // past the end
  };
  const SDKCapsC m470(470, table), m471(471, table), m472(472, table), none(-1, table);
  EXPECT_EQ(m470.GetLong(1000, -5), 1);  // the first entry of the set wins
  EXPECT_EQ(m471.GetLong(1000, -5), 2);
  EXPECT_EQ(m472.GetLong(1000, -5), -5);
  EXPECT_EQ(none.GetLong(1, -5), -5);
  EXPECT_STREQ(m470.GetString(3000, "x"), "Letter,8.5in,11in");
  EXPECT_STREQ(m471.GetString(3000, "x"), "x");  // a null text counts as missing
  // A number is no text and a text no number.
  EXPECT_STREQ(m470.GetString(1000, "x"), "x");
  EXPECT_EQ(m470.GetLong(3000, -5), -5);
  EXPECT_EQ(SDKCapsC(470, nullptr).GetLong(1000, 8), 8);
}

TEST(CapsTable, AWriterClaimsAFreeEntryOfTheSameSet) {
  SDKCapsEntry table[] = {SDKCapsSet(1), SDKCapFree(), SDKCapsSet(2), SDKCap(5, 50), SDKCapFree(), SDKCapsEnd()};
  EXPECT_EQ(SDKCapsC::Find(table, 2, 6, false), nullptr);
  SDKCapsEntry* claimed = SDKCapsC::Find(table, 2, 6, true);
  ASSERT_EQ(claimed, &table[4]);
  claimed->value = 60;
  EXPECT_EQ(SDKCapsC(2, table).GetLong(6, 0), 60);
  EXPECT_EQ(SDKCapsC(1, table).GetLong(6, 0), 0);
  // Found again rather than claimed twice; a full set claims nothing.
  EXPECT_EQ(SDKCapsC::Find(table, 2, 6, true), &table[4]);
  EXPECT_EQ(SDKCapsC::Find(table, 2, 7, true), nullptr);
}

// A remembered value answers as the table does, for each set and table in turn, missing entries too.
TEST(CapsTable, RememberedValuesAnswerAsTheTableForEachSetAndTable) {
  const SDKCapsEntry first[] = {SDKCapsSet(470), SDKCap(1000, 1), SDKCap(1001, 0), SDKCapsSet(471), SDKCap(1000, 2),
                                SDKCapsEnd()};
  const SDKCapsEntry second[] = {SDKCapsSet(470), SDKCap(1000, 9), SDKCapsEnd()};
  struct Read {
    const SDKCapsEntry* table;
    int32_t set, id;
  };
  const Read reads[] = {
      {first, 470, 1000},  {first, 470, 1001}, {first, 470, 1002}, {first, 470, 1000}, {first, 471, 1000},
      {first, 471, 1001},  {first, 470, 1000}, {second, 470, 1000}, {second, 470, 1001}, {first, 470, 1000},
      {nullptr, 470, 1000}, {first, 472, 1000},
  };
  const SDKCapsMemoC memo;
  for (const Read& r : reads) {
    SCOPED_TRACE(testing::Message() << "set " << r.set << " id " << r.id);
    EXPECT_EQ(memo.GetLong(r.table, r.set, r.id, -5), SDKCapsC(r.set, r.table).GetLong(r.id, -5));
    EXPECT_EQ(memo.GetLong(r.table, r.set, r.id, -6), SDKCapsC(r.set, r.table).GetLong(r.id, -6));
  }
}

// A set given in several blocks answers with its first entry of an id, as the table does; the
// values of a set are gathered at its first read, so ids read later answer from the same gathering.
TEST(CapsTable, RememberedValuesOfASetInSeveralBlocksAnswerAsTheTable) {
  const SDKCapsEntry table[] = {SDKCapsSet(470), SDKCap(1002, 5), SDKCap(1000, 1), SDKCapsSet(471), SDKCap(1001, 8),
                                SDKCapsSet(470), SDKCap(1000, 3), SDKCap(1001, 4), SDKCapFree(), SDKCapsEnd()};
  const SDKCapsMemoC memo;
  for (const int32_t set : {470, 471, 470, 472, 471}) {
    for (const int32_t id : {1000, 1001, 1002, 1003, 1000, SDK_CAPS_FREE}) {
      SCOPED_TRACE(testing::Message() << "set " << set << " id " << id);
      EXPECT_EQ(memo.GetLong(table, set, id, -5), SDKCapsC(set, table).GetLong(id, -5));
    }
  }
}

// Readers of two sets at once, on several threads, each get their own set's values.
TEST(CapsTable, RememberedValuesAnswerReadersOfSeveralSetsAtOnce) {
  const SDKCapsEntry table[] = {SDKCapsSet(470), SDKCap(1000, 1), SDKCap(1001, 2), SDKCapsSet(471), SDKCap(1000, 7),
                                SDKCapsEnd()};
  const SDKCapsMemoC memo;
  constexpr int kReads = 20000;
  std::vector<std::thread> readers;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&, t] {
      for (int k = 0; k < kReads; ++k) {
        const int32_t set = (t + k) % 2 == 0 ? 470 : 471;
        const int32_t id = k % 3 == 0 ? 1001 : 1000;
        if (memo.GetLong(table, set, id, -5) != SDKCapsC(set, table).GetLong(id, -5)) ++wrong;
      }
    });
  }
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
