// The wrong access codes of a user, shared by the user's processes through a private record.

#include "svctool/app/CodeFailures.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/TestSysroot.h"

namespace {

using brisko::CodeFailures;
namespace fs = std::filesystem;

class CodeFailuresTest : public ::testing::Test {
 protected:
  m470test::TestSysroot m_Root;
  // Built from m_Root, so it has to be declared after it: members are initialised in the order of
  // declaration.
  fs::path m_File = m_Root.Root() / "state" / "access-failures";
};

TEST_F(CodeFailuresTest, WrongCodesWaitLongerEachTimeAndTenInARowLockOutAQuarterOfAnHour) {
  CodeFailures failures(m_File);
  std::string problem;
  std::vector<int64_t> waits;
  // The time is passed in, so the test steps a made-up clock instead of sleeping.
  int64_t now = 1'000'000;
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(failures.Begin(problem)) << problem;
    // Checked before each wrong code is added: with nine on record there is still no lock-out.
    EXPECT_EQ(failures.LockedOutMs(now), 0) << i;
    waits.push_back(failures.Wrong(now));
    failures.End();
    now += 100;
  }
  EXPECT_EQ(waits, (std::vector<int64_t>{1000, 2000, 4000, 8000, 16000, 16000, 16000, 16000, 16000, 16000}));
  // The loop has stepped past the tenth wrong code: now is 1,001,000, while that code came at
  // 1,000,900, where the lock-out starts.
  const int64_t last = now - 100;
  ASSERT_TRUE(failures.Begin(problem));
  EXPECT_EQ(failures.LockedOutMs(last), CodeFailures::kLockOutMs);
  EXPECT_EQ(failures.LockedOutMs(last + CodeFailures::kLockOutMs - 1), 1);
  EXPECT_EQ(failures.LockedOutMs(last + CodeFailures::kLockOutMs), 0);
  // One more wrong code after the quarter of an hour locks out again at once.
  EXPECT_EQ(failures.Wrong(last + CodeFailures::kLockOutMs), 16000);
  // The wrong code above restarted the lock-out from its own time, so 1 ms later all but 1 ms of
  // it is left.
  EXPECT_EQ(failures.LockedOutMs(last + CodeFailures::kLockOutMs + 1), CodeFailures::kLockOutMs - 1);
  failures.Right();
  EXPECT_EQ(failures.LockedOutMs(last + CodeFailures::kLockOutMs + 1), 0);
  failures.End();
  ASSERT_TRUE(failures.Begin(problem));
  EXPECT_EQ(failures.Count(), 0u) << "a right code starts the count again";
  EXPECT_EQ(failures.Wrong(now), 1000);
}

TEST_F(CodeFailuresTest, TwoRecordsOfOneFileShareTheCountAndTheFileIsPrivate) {
  // Both objects exist before anything is written, so the second can only learn the count of 1
  // from the file afterwards.
  CodeFailures first(m_File), second(m_File);
  std::string problem;
  ASSERT_TRUE(first.Begin(problem)) << problem;
  EXPECT_EQ(first.Wrong(5000), 1000);
  first.End();
  ASSERT_TRUE(second.Begin(problem));
  EXPECT_EQ(second.Count(), 1u);
  EXPECT_EQ(second.Wrong(6000), 2000);
  second.End();
  struct stat st {};
  ASSERT_EQ(stat(m_File.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(m_File.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A damaged record counts as none; a record that is a link is not followed.
  std::ofstream(m_File, std::ios::trunc) << "garbage";
  ASSERT_TRUE(first.Begin(problem));
  // This object itself recorded a wrong code earlier, so 0 shows that the record is read anew.
  EXPECT_EQ(first.Count(), 0u);
  first.End();
  fs::remove(m_File);
  // The target does not exist, so a write that followed the link would create it, and the last
  // check would see it.
  fs::create_symlink(m_Root.Root() / "elsewhere", m_File);
  ASSERT_TRUE(first.Begin(problem));
  EXPECT_EQ(first.Count(), 0u);
  EXPECT_EQ(first.Wrong(7000), 1000);
  first.End();
  EXPECT_FALSE(fs::exists(m_Root.Root() / "elsewhere")) << "written through the link";
}

}  // namespace
