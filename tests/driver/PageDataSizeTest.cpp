// An application reads its pages through the M-470's driver entry (DivOrod) in DATA requests of
// the size it likes, the driver loading the virtual scanner and the simulated device behind the
// transport: each answer fills the buffer while the page lasts, and the page arrives whole and
// equal to the same sheet read in the usual pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/driver/EntryScanSession.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The size the reference page is read in.
constexpr int32_t kUsualRequest = 32 * 1024;
// One sheet, the same each time it is loaded: the first loaded is the reference, the second is
// read in the size under test.
constexpr const char kSheet[] = "text,paper=a6";

struct SizeRow {
  const char* name;
  int32_t size;
};

void PrintTo(const SizeRow& row, std::ostream* out) { *out << row.name; }

const SizeRow kSizes[] = {
    {"OneByte", 1},
    {"Largest16Bit", 65535},
    {"Exactly64KiB", 65536},
    {"Between64KiBAnd128KiB", 70000},
    {"QuarterMiB", 262144},
    {"LargerThanThePage", 8 * 1024 * 1024},
};

struct ReadPage {
  Bytes bytes;
  std::vector<int32_t> answers;  // every DATA answer, the end included
};

class PageDataSize : public ::testing::TestWithParam<SizeRow>, public drivertest::EntryScanSession {
 protected:
  void SetUp() override { Open(); }
  void TearDown() override { Close(); }

  // One page read in requests of `size` bytes; a page that does not end within `limit` requests
  // is cut there.
  ReadPage Read(int32_t size, size_t limit) {
    ReadPage page;
    const int32_t started = Send(ZIZ_DRV_SPAGE);
    EXPECT_GE(started, 0);
    if (started < 0) return page;
    Bytes buffer(static_cast<size_t>(size));
    for (size_t i = 0; i < limit; ++i) {
      const int32_t n = Send(ZIZ_DRV_DATA, static_cast<intptr_t>(size), drivertest::Ptr(buffer.data()));
      page.answers.push_back(n);
      if (n <= 0) break;
      page.bytes.insert(page.bytes.end(), buffer.begin(), buffer.begin() + std::min(n, size));
    }
    return page;
  }
};

TEST_P(PageDataSize, EveryAnswerFillsTheBufferAndThePageArrivesWhole) {
  const SizeRow& row = GetParam();
  Load(kSheet);
  Load(kSheet);

  const ReadPage reference = Read(kUsualRequest, 10000);
  ASSERT_FALSE(reference.answers.empty());
  ASSERT_EQ(IsisErrorCode(reference.answers.back()), ZIZ_ERR_ENDZONE);
  // Large enough that the larger requests take more than one answer.
  ASSERT_GT(reference.bytes.size(), 262144u * 3 / 2);

  const size_t limit = reference.bytes.size() / static_cast<size_t>(row.size) + 3;
  const ReadPage page = Read(row.size, limit);
  ASSERT_FALSE(page.answers.empty());
  EXPECT_EQ(IsisErrorCode(page.answers.back()), ZIZ_ERR_ENDZONE) << "answers: " << page.answers.size();
  // While the page lasts each answer fills the buffer; only the last one before the end is short.
  const size_t full = page.answers.size() >= 2 ? page.answers.size() - 2 : 0;
  size_t unfilled = 0;
  for (size_t i = 0; i < full; ++i) unfilled += page.answers[i] != row.size;
  EXPECT_EQ(unfilled, 0u) << "first answer " << page.answers.front();
  EXPECT_EQ(page.bytes.size(), reference.bytes.size());
  EXPECT_TRUE(page.bytes == reference.bytes);

  // Nothing is left of the batch.
  EXPECT_EQ(IsisErrorCode(Send(ZIZ_DRV_SPAGE)), ZIZ_ERR_NOPAGE);
}

INSTANTIATE_TEST_SUITE_P(, PageDataSize, ::testing::ValuesIn(kSizes), [](const auto& info) { return info.param.name; });

}  // namespace
