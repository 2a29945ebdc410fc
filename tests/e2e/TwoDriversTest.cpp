// Two drivers open in one process, each read by an application thread of its own: every driver
// keeps its own windows and values while the other is read at the same time.
#include <array>
#include <thread>
#include <vector>

#include "tests/e2e/DriverSession.h"

namespace e2e {
namespace {

constexpr int32_t kDuplex = 4;

class TwoDrivers : public DriverSession {
 protected:
  struct Driver {
    isis::IsisHost* host;
    int32_t front;
    int32_t back;
  };

  static int32_t Get(isis::IsisHost& host, uint16_t tag) {
    int32_t value = -12345;
    const int32_t result = host.Send(ZIZ_TAG_GET_LONG, IsisTagArgument(tag), Ptr(&value));
    return result < 0 ? result : value;
  }
  static int32_t Set(isis::IsisHost& host, uint16_t tag, int32_t value) {
    return host.Send(ZIZ_TAG_SET_LONG, IsisTagArgument(tag), value);
  }

  // Front and back brightness of a duplex driver, then Window 0 (both), which reads the front.
  static void Prepare(const Driver& d) {
    ASSERT_EQ(Set(*d.host, ISIS_TAG_SCAN_TYPE, kDuplex), 0);
    ASSERT_EQ(Set(*d.host, ISIS_TAG_WINDOW, 1), 0);
    ASSERT_EQ(Set(*d.host, ISIS_TAG_BRIGHTNESS, d.front), 0);
    ASSERT_EQ(Set(*d.host, ISIS_TAG_WINDOW, -1), 0);
    ASSERT_EQ(Set(*d.host, ISIS_TAG_BRIGHTNESS, d.back), 0);
    ASSERT_EQ(Set(*d.host, ISIS_TAG_WINDOW, 0), 0);
  }

  // What one application thread reads of its driver, round after round: each read that differs
  // from what the driver was given is counted.
  static int Read(const Driver& d, int rounds) {
    int wrong = 0;
    for (int k = 0; k < rounds; ++k) {
      wrong += Get(*d.host, ISIS_TAG_WINDOW) != 0;
      wrong += Get(*d.host, ISIS_TAG_BRIGHTNESS) != d.front;
      wrong += Set(*d.host, ISIS_TAG_WINDOW, -1) != 0;
      wrong += Get(*d.host, ISIS_TAG_BRIGHTNESS) != d.back;
      wrong += Set(*d.host, ISIS_TAG_WINDOW, 0) != 0;
    }
    return wrong;
  }
};

TEST_F(TwoDrivers, EachKeepsItsOwnWindowsWhileBothAreRead) {
  isis::IsisHost other;
  ASSERT_EQ(other.Load(), 0) << other.LastError();
  ASSERT_GE(other.Open(), 0);
  ASSERT_EQ(other.LinkNextModule(), 0);
  ASSERT_GE(other.Send(ZIZ_DRV_SDRIVER), 0);

  const std::array<Driver, 2> drivers = {Driver{&m_Host, 100, 150}, Driver{&other, 60, 200}};
  for (const Driver& d : drivers) Prepare(d);
  if (HasFatalFailure()) return;

  std::array<int, 2> wrong = {-1, -1};
  std::vector<std::thread> threads;
  for (size_t n = 0; n < drivers.size(); ++n) {
    threads.emplace_back([&, n] { wrong[n] = Read(drivers[n], 200); });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong[0], 0);
  EXPECT_EQ(wrong[1], 0);
  for (const Driver& d : drivers) {
    EXPECT_EQ(Get(*d.host, ISIS_TAG_BRIGHTNESS), d.front);
    EXPECT_EQ(Get(*d.host, ISIS_TAG_WINDOW), 0);
  }
  EXPECT_EQ(other.Close(), 0);
}

}  // namespace
}  // namespace e2e
