// The driver's place in the ISIS pipe: the next-module table, the stack, page and zone levels,
// and the data start, through DivOrod with modules played by the test.
#include <vector>

#include "tests/e2e/DriverSession.h"

namespace e2e {
namespace {

class Pipe : public DriverSession {
 protected:
  // A module of a deeper level: on N messages it records itself in the entry the driver offers.
  void Chain(isis::NextModule& module, isis::NextModule& deeper) {
    module.SetHandler([&deeper](const isis::NextModule::Message& m) -> std::optional<int32_t> {
      const uint16_t id = static_cast<uint16_t>(m.message);
      if (id >= ZIZ_DRV_NSTACK && id <= ZIZ_DRV_NZONE && m.arg2) {
        *reinterpret_cast<SDKPipeLink*>(m.arg2) = deeper.Link();
      }
      return std::nullopt;
    });
  }

  int32_t Level(uint32_t message) {
    SDKPipeLink record{};
    return Send(message, 0, Ptr(&record));
  }

  isis::NextModule m_Level[4];
};

TEST_F(Pipe, StartTellsTheModulesBelowToClearScanAhead) {
  EXPECT_EQ(m_Host.Next().Count(ZIZ_DRV_SCANAHEADCLEAR), 1u);
  // Not again for an instance whose state is no longer 0 (the driver, started already, finds its own
  // device locks held).
  Block()->state = 1;
  EXPECT_EQ(Send(ZIZ_DRV_SDRIVER), Err(ZIZ_ERR_DRIVERBUSY));
  EXPECT_EQ(m_Host.Next().Count(ZIZ_DRV_SCANAHEADCLEAR), 1u);
}

TEST_F(Pipe, TheNextModuleRecord) {
  SDKPipeLink record{};
  ASSERT_EQ(Send(ZIZ_DRV_GETNEXT, 0, Ptr(&record)), 0);
  const SDKPipeLink linked = m_Host.Next().Link();
  EXPECT_EQ(record.messageFunc, linked.messageFunc);
  EXPECT_EQ(record.instance, linked.instance);
  EXPECT_EQ(Send(ZIZ_DRV_GETNEXT, 0, 0), Err(ERR_BAD_ARGUMENT));

  // Without a next module an unknown message reaches nobody and answers 0.
  m_Host.Next().SetAnswer(0x0F00, 42);
  EXPECT_EQ(Send(0x0F00), 42);
  ASSERT_EQ(Send(ZIZ_DRV_SETNEXT, 0), 0);
  EXPECT_EQ(Send(0x0F00), 0);
  EXPECT_EQ(m_Host.Next().Count(0x0F00), 1u);
  ASSERT_EQ(Send(ZIZ_DRV_GETNEXT, 0, Ptr(&record)), 0);
  EXPECT_EQ(record.instance, nullptr);
}

TEST_F(Pipe, LevelsOpenAndCloseUpToTheTableSize) {
  Chain(m_Host.Next(), m_Level[1]);
  Chain(m_Level[1], m_Level[2]);
  Chain(m_Level[2], m_Level[3]);

  // N messages: the matching S message reaches this instance, then the module of the level.
  SDKPipeLink record{};
  ASSERT_EQ(Send(ZIZ_DRV_NSTACK, 0, Ptr(&record)), 0);
  EXPECT_EQ(record.instance, Block());  // this instance's own link
  EXPECT_EQ(m_Host.Next().Count(ZIZ_DRV_NSTACK), 1u);
  EXPECT_EQ(Send(0x0F00), 0);
  EXPECT_EQ(m_Level[1].Count(0x0F00), 1u);  // the deeper module now gets what is passed on
  // A page level starts a page first: without a scan engine there is none, and the level stays.
  EXPECT_EQ(Level(ZIZ_DRV_NPAGE), Err(ZIZ_ERR_NOPAGE));
  EXPECT_EQ(m_Level[1].Count(ZIZ_DRV_NPAGE), 0u);
  ASSERT_EQ(Level(ZIZ_DRV_NZONE), 0);
  EXPECT_EQ(m_Level[1].Count(ZIZ_DRV_NZONE), 1u);
  ASSERT_EQ(Level(ZIZ_DRV_NZONE), 0);
  EXPECT_EQ(m_Level[2].Count(ZIZ_DRV_NZONE), 1u);
  Send(0x0F00);
  EXPECT_EQ(m_Level[3].Count(0x0F00), 1u);

  // The table has four entries: a fifth level is refused and nothing is sent.
  EXPECT_EQ(Level(ZIZ_DRV_NZONE), Err(ZIZ_ERR_SOFTWARE));
  EXPECT_EQ(m_Level[3].Count(ZIZ_DRV_NZONE), 0u);

  // E messages go to the level's module and close the level.
  ASSERT_EQ(Send(ZIZ_DRV_EZONE), 0);
  EXPECT_EQ(m_Level[3].Count(ZIZ_DRV_EZONE), 1u);
  Send(0x0F00);
  EXPECT_EQ(m_Level[2].Count(0x0F00), 1u);
  ASSERT_EQ(Send(ZIZ_DRV_EZONE), 0);
  ASSERT_EQ(Send(ZIZ_DRV_ESTACK), 0);
  EXPECT_EQ(m_Level[1].Count(ZIZ_DRV_ESTACK), 1u);
  // Level 0 keeps its module.
  ASSERT_EQ(Send(ZIZ_DRV_ESTACK), 0);
  EXPECT_EQ(m_Host.Next().Count(ZIZ_DRV_ESTACK), 1u);
  Send(0x0F00);
  EXPECT_EQ(m_Host.Next().Count(0x0F00), 1u);
}

TEST_F(Pipe, AFailingModuleKeepsTheLevel) {
  m_Host.Next().SetAnswer(ZIZ_DRV_NSTACK, ZIZ_ERR_CANCEL);
  EXPECT_EQ(Level(ZIZ_DRV_NSTACK), ZIZ_ERR_CANCEL);
  Send(0x0F00);
  EXPECT_EQ(m_Host.Next().Count(0x0F00), 1u);
  EXPECT_EQ(Send(ZIZ_DRV_NSTACK, 0, 0), Err(ERR_BAD_ARGUMENT));  // no record
}

TEST_F(Pipe, DataStartGoesDownThenStartsTheData) {
  EXPECT_EQ(Send(ZIZ_DRV_NDATA, 1, 2), 0);
  EXPECT_EQ(m_Host.Next().Count(ZIZ_DRV_NDATA), 1u);
  EXPECT_EQ(m_Host.Next().Count(ZIZ_DRV_SDATA), 1u);
  m_Host.Next().SetAnswer(ZIZ_DRV_NDATA, ZIZ_ERR_CANCEL);
  EXPECT_EQ(Send(ZIZ_DRV_NDATA, 1, 2), ZIZ_ERR_CANCEL);
  EXPECT_EQ(m_Host.Next().Count(ZIZ_DRV_SDATA), 1u);
}

}  // namespace
}  // namespace e2e
