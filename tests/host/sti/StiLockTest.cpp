#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <future>

#include "platform/time/Clock.h"
#include "simulator/Identity.h"
#include "tests/host/sti/StiTestSupport.h"
#include "tests/support/TestSysroot.h"

namespace {

using namespace stitest;

// Another process that opens the device and locks it, reports, and holds the lock until told to
// let go (or killed).
class OtherProcessHolding {
 public:
  OtherProcessHolding() {
    int report[2];
    int hold[2];
    if (pipe(report) != 0 || pipe(hold) != 0) throw std::runtime_error("pipe");
    m_pid = fork();
    if (m_pid == 0) {
      close(report[0]);
      close(hold[1]);
      Image image = CreateImage();
      IStiDevice* device = nullptr;
      char ok = 0;
      if (image && image->CreateDevice(m470sim::kInternalName, 3, &device, nullptr) == wire::kStiOk &&
          device->LockDevice(0) == wire::kStiOk) {
        ok = 1;
      }
      if (write(report[1], &ok, 1) != 1) _exit(2);
      char c;
      while (read(hold[0], &c, 1) > 0) {
      }
      _exit(0);  // the kernel drops the lock with the process
    }
    close(report[1]);
    close(hold[0]);
    m_hold = hold[1];
    char ok = 0;
    m_locked = read(report[0], &ok, 1) == 1 && ok == 1;
    close(report[0]);
  }
  ~OtherProcessHolding() { Exit(); }

  bool Locked() const { return m_locked; }
  void Exit() {
    if (m_hold >= 0) close(m_hold);
    m_hold = -1;
    if (m_pid > 0) waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }

 private:
  pid_t m_pid = -1;
  int m_hold = -1;
  bool m_locked = false;
};

class StiLock : public ::testing::Test {
 protected:
  StiLock() : m_image(CreateImage()), m_a(Open(*m_image, m470sim::kInternalName)), m_b(Open(*m_image, m470sim::kInternalName)) {}

  m470test::TestSysroot m_sysroot;
  Image m_image;
  Device m_a;
  Device m_b;
};

TEST_F(StiLock, OneHolderAtATimeEvenInOneProcess) {
  ASSERT_EQ(m_a->LockDevice(0), wire::kStiOk);
  EXPECT_EQ(m_a->LockDevice(0), wire::kStiOk) << "the holder may ask again";
  EXPECT_EQ(m_b->LockDevice(0), wire::kStiErrTimeout);
  EXPECT_EQ(Command(*m_b, {0x00, 0, 0, 0, 0, 0}, 0).result, wire::kStiErrLocked) << "no escape past the holder";
  EXPECT_EQ(Command(*m_a, {0x00, 0, 0, 0, 0, 0}, 0).status, wire::kStiStatusGood);
  EXPECT_EQ(m_b->UnLockDevice(), wire::kStiErrNotLocked);

  ASSERT_EQ(m_a->UnLockDevice(), wire::kStiOk);
  EXPECT_EQ(Command(*m_b, {0x00, 0, 0, 0, 0, 0}, 0).status, wire::kStiStatusGood) << "a free device takes escapes";
  EXPECT_EQ(m_b->LockDevice(0), wire::kStiOk);
  m_b.reset();
  EXPECT_EQ(m_a->LockDevice(0), wire::kStiOk) << "released with its holder";
}

TEST_F(StiLock, AWaitingLockTakesTheDeviceWhenItIsFreed) {
  platform::VirtualClock clock;
  platform::ScopedClock scoped(clock);  // libsti waits on the process clock
  ASSERT_EQ(m_a->LockDevice(0), wire::kStiOk);
  auto waiting = std::async(std::launch::async, [&] { return m_b->LockDevice(10000); });
  ASSERT_TRUE(clock.AwaitWaiters(1));
  clock.Advance(1000);
  ASSERT_TRUE(clock.AwaitWaiters(1)) << "still waiting";
  ASSERT_EQ(m_a->UnLockDevice(), wire::kStiOk);
  clock.Advance(100);
  EXPECT_EQ(waiting.get(), wire::kStiOk);
}

TEST_F(StiLock, ASecondProcessWaitsAndTimesOutWhileTheFirstHoldsTheDevice) {
  OtherProcessHolding other;
  ASSERT_TRUE(other.Locked());
  {
    platform::VirtualClock clock;
    platform::ScopedClock scoped(clock);  // libsti waits on the process clock
    auto waiting = std::async(std::launch::async, [&] { return m_a->LockDevice(5000); });
    ASSERT_TRUE(clock.AwaitWaiters(1));
    clock.Advance(4000);
    ASSERT_TRUE(clock.AwaitWaiters(1));
    clock.Advance(1000);
    EXPECT_EQ(waiting.get(), wire::kStiErrTimeout);
  }
  other.Exit();
  EXPECT_EQ(m_a->LockDevice(0), wire::kStiOk) << "free again once the holder is gone";
}

}  // namespace
