// The pipe levels of an instance whose modules below link nothing further: the levels open and
// close in step all the same, through DivOrod.
#include "tests/e2e/DriverSession.h"

namespace e2e {
namespace {

class PipeLevel : public DriverSession {
 protected:
  int32_t Open(uint32_t message) {
    SDKPipeLink record{};
    return Send(message, 0, Ptr(&record));
  }
  // Whether a message passed on now reaches the module linked at level 0.
  bool ReachesLevelZero() {
    const size_t before = m_Host.Next().Count(0x0F00);
    Send(0x0F00);
    return m_Host.Next().Count(0x0F00) > before;
  }
};

TEST_F(PipeLevel, ALevelWithoutAModuleOpensAndClosesInStep) {
  ASSERT_EQ(Open(ZIZ_DRV_NSTACK), 0);  // the module below fills no entry of level 1
  EXPECT_FALSE(ReachesLevelZero());    // level 1 has nobody: answered 0
  EXPECT_EQ(Open(ZIZ_DRV_NZONE), 0);   // passed to nobody: 0, and level 2 is open
  ASSERT_EQ(Send(ZIZ_DRV_EZONE), 0);   // back to level 1
  EXPECT_FALSE(ReachesLevelZero());
  ASSERT_EQ(Send(ZIZ_DRV_ESTACK), 0);  // back to level 0
  EXPECT_TRUE(ReachesLevelZero());
}

TEST_F(PipeLevel, TheFourthLevelIsTheLast) {
  ASSERT_EQ(Open(ZIZ_DRV_NSTACK), 0);
  ASSERT_EQ(Open(ZIZ_DRV_NZONE), 0);
  ASSERT_EQ(Open(ZIZ_DRV_NZONE), 0);
  EXPECT_EQ(Open(ZIZ_DRV_NZONE), Err(ZIZ_ERR_SOFTWARE));
  for (int level = 3; level > 0; --level) {
    EXPECT_FALSE(ReachesLevelZero()) << level;
    ASSERT_EQ(Send(ZIZ_DRV_EZONE), 0);
  }
  EXPECT_TRUE(ReachesLevelZero());
}

}  // namespace
}  // namespace e2e
