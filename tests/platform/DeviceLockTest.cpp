/*
 * Exercises the named lock that gives one holder at a time the device, within a process and
 * between processes. Each name maps to a file in the run directory; TryAcquire returns at once
 * with a status, and Take moves the lock out to an owner who holds it until release. Every test
 * builds its own TestSysroot first, so the run directory starts out unused. Child processes play
 * the rival holder and report their status back as a single byte.
 */
#include "platform/lock/DeviceLock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <set>

#include "platform/folders/Folders.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSysroot.h"

namespace fs = std::filesystem;
using platform::lock::DeviceLock;
using platform::lock::LockStatus;

namespace {

constexpr const char* kName = "OXA_MUTEX_M470-Tarvo M-470";

// A child process that takes the lock and holds it until it is let go.
m470test::HoldingChild HoldLock(const char* name) {
  return m470test::HoldingChild([name] {
    auto result = DeviceLock::TryAcquire(name);
    const char status = static_cast<char>(result.Status());
    // Leaked on purpose: a local lock would be released when this function returns, before the
    // parent has tested it.
    new DeviceLock(result.Take());  // held until the child ends
    return status;
  });
}

LockStatus StatusOf(const m470test::HoldingChild& child) { return static_cast<LockStatus>(child.Report()); }

}  // namespace

TEST(DeviceLock, SecondAcquireFailsInTheSameProcessAndSucceedsAfterRelease) {
  m470test::TestSysroot root;
  auto first = DeviceLock::TryAcquire(kName);
  ASSERT_EQ(first.Status(), LockStatus::Acquired);
  DeviceLock lock = first.Take();
  EXPECT_TRUE(lock.Held());
  EXPECT_EQ(lock.Name(), kName);

  EXPECT_EQ(DeviceLock::TryAcquire(kName).Status(), LockStatus::Busy);
  EXPECT_TRUE(DeviceLock::IsHeld(kName));
  // A name that merely begins with the held one must not count as held.
  EXPECT_EQ(DeviceLock::TryAcquire("OXA_MUTEX_M470-Tarvo M-470_None").Status(), LockStatus::Acquired)
      << "another name is another lock";

  DeviceLock moved = std::move(lock);
  // The moved-from object must report that it holds nothing, so that just one object owns the
  // lock.
  EXPECT_FALSE(lock.Held());
  EXPECT_TRUE(moved.Held());
  EXPECT_EQ(DeviceLock::TryAcquire(kName).Status(), LockStatus::Busy) << "moving keeps the lock";

  moved.Release();
  EXPECT_FALSE(DeviceLock::IsHeld(kName));
  EXPECT_EQ(DeviceLock::TryAcquire(kName).Status(), LockStatus::Acquired);
}

TEST(DeviceLock, ProbeOfAnUnusedNameCreatesNothing) {
  m470test::TestSysroot root;
  EXPECT_FALSE(DeviceLock::IsHeld(kName));
  // is_empty throws for a missing path, so the directory itself has to exist; the probe must not
  // leave a lock file in it.
  EXPECT_TRUE(fs::is_empty(platform::folders::RunDir()));
}

TEST(DeviceLock, TwoProcessesExcludeEachOther) {
  m470test::TestSysroot root;
  m470test::HoldingChild child = HoldLock(kName);
  ASSERT_EQ(StatusOf(child), LockStatus::Acquired);
  EXPECT_EQ(DeviceLock::TryAcquire(kName).Status(), LockStatus::Busy);
  EXPECT_TRUE(DeviceLock::IsHeld(kName));

  child.Finish();
  auto result = DeviceLock::TryAcquire(kName);
  EXPECT_EQ(result.Status(), LockStatus::Acquired);

  // `result` is still in scope and holds the lock, so this child has to find it busy.
  m470test::HoldingChild second = HoldLock(kName);
  EXPECT_EQ(StatusOf(second), LockStatus::Busy) << "the parent's lock keeps a new child out";
}

TEST(DeviceLock, AKilledHolderLeavesTheDeviceFree) {
  m470test::TestSysroot root;
  m470test::HoldingChild child = HoldLock(kName);
  ASSERT_EQ(StatusOf(child), LockStatus::Acquired);
  // The killed child gets no chance to release anything, so the lock must end with its process,
  // not with a cleanup step.
  child.Kill();
  EXPECT_FALSE(DeviceLock::IsHeld(kName));
  EXPECT_EQ(DeviceLock::TryAcquire(kName).Status(), LockStatus::Acquired);
}

TEST(DeviceLock, NamesNeverLeaveTheRunDirectory) {
  m470test::TestSysroot root;
  // Picked to climb out of the directory, name the directory itself, or collide once escaped: "a
  // b" and "a%20b" would meet if the percent sign were left as it is. The name with a zero byte
  // needs its length of 8, or the string would stop at "nul".
  const std::string names[] = {
      "../../escape", "/etc/passwd", ".", "..", "a/b", "a\\b", "%2F", "a b", "a%20b", std::string("nul\0byte", 8),
      "OXA_MUTEX_M470-Tarvo M-470", "\xC3\xA9t\xC3\xA9", "\n",
  };
  // All the locks are kept until the end, so two names sharing a lock would also show as a failed
  // acquire.
  std::vector<DeviceLock> held;
  std::set<std::string> files;
  for (const auto& name : names) {
    const std::string file = DeviceLock::FileName(name);
    EXPECT_EQ(file.find('/'), std::string::npos) << file;
    EXPECT_TRUE(files.insert(file).second) << "two names share the file " << file;
    auto result = DeviceLock::TryAcquire(name);
    ASSERT_EQ(result.Status(), LockStatus::Acquired) << file;
    held.push_back(result.Take());
  }
  // Every lock file sits directly in the run directory, and nothing appeared anywhere else.
  const fs::path run = platform::folders::RunDir();
  size_t count = 0;
  for (const auto& entry : fs::directory_iterator(run)) {
    EXPECT_TRUE(entry.is_regular_file()) << entry.path();
    EXPECT_TRUE(files.count(entry.path().filename().string())) << entry.path();
    ++count;
  }
  EXPECT_EQ(count, std::size(names));
  // Walks the whole sysroot: only the run directory and its direct children may exist.
  for (const auto& entry : fs::recursive_directory_iterator(root.Root())) {
    EXPECT_TRUE(entry.path() == run || entry.path().parent_path() == run) << entry.path();
  }
}

TEST(DeviceLock, BadNamesAndUnusablePlacesAreNotBusy) {
  m470test::TestSysroot root;
  EXPECT_EQ(DeviceLock::TryAcquire("").Status(), LockStatus::BadName);
  EXPECT_EQ(DeviceLock::TryAcquire(std::string(300, 'x')).Status(), LockStatus::BadName);
  // 100 characters would fit as given, so the limit has to apply to the escaped file name.
  EXPECT_EQ(DeviceLock::TryAcquire(std::string(100, '/')).Status(), LockStatus::BadName)
      << "too long once escaped";

  // A link planted where a lock file goes is never followed.
  const fs::path run = platform::folders::RunDir();
  // The link's target doesn't exist. An open that followed the link and created the file would
  // make it, which the last check of this test would see.
  fs::create_symlink(root.Root() / "target", run / DeviceLock::FileName(kName));
  auto linked = DeviceLock::TryAcquire(kName);
  // Failed, not Busy, so that a caller doesn't take an unusable place for a device in use by
  // someone else.
  EXPECT_EQ(linked.Status(), LockStatus::Failed);
  EXPECT_NE(linked.Error(), 0);
  EXPECT_FALSE(fs::exists(root.Root() / "target"));
}

TEST(DeviceLock, ARunDirectoryThatIsALinkIsRefused) {
  m470test::TestSysroot root;
  fs::create_directory(root.Root() / "elsewhere");
  // Planted before the first acquire, so the lock code meets the link where it expects its own
  // directory. Nothing may be created through it.
  fs::create_directory_symlink(root.Root() / "elsewhere", root.Root() / "run");
  auto result = DeviceLock::TryAcquire(kName);
  EXPECT_EQ(result.Status(), LockStatus::Failed);
  EXPECT_NE(result.Error(), 0);
  EXPECT_TRUE(fs::is_empty(root.Root() / "elsewhere"));
}
