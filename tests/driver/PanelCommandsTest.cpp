// The operator panel page commands against the simulated device: the reads, the panel-setting
// send with its type table, the key-lock commands and the paper positioning test.
#include "driver/panel/PanelBlocks.h"
#include "tests/driver/PanelTestSupport.h"

namespace {

using namespace paneltest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST_F(PanelTest, TheModelReadsKeysLedAndCounterOnlyFromAnOpenDevice) {
  // With no device open the read returns a zeroed counter instead of failing.
  EXPECT_EQ(Driver().GetReadPanel().PanelCounter, 0);
  EXPECT_TRUE(Cdbs().empty()) << "no command before the device is open";

  // Through the virtual scanner, as the driver runs.
  Start(Driver(), false);
  // The model reads these bytes as keys and lamp: 0x07 in byte 1 gives the MF, count-only and
  // new-file keys, 0x01 in byte 2 the start LED. The common read takes the same bytes as NP and
  // brightness settings.
  SeedPanel(0x07, 0x01, 1234);
  ASSERT_TRUE(Sim().PressButton(m470sim::PanelKey::Start));
  const PanelKeyState state = Driver().GetReadPanel();
  EXPECT_EQ(state.StartKey, 1);
  EXPECT_EQ(state.MFKey, 1);
  EXPECT_EQ(state.CountOnlyKey, 1);
  EXPECT_EQ(state.NewFileKey, 1);
  EXPECT_EQ(state.StartLED, 1);
  EXPECT_EQ(state.PanelCounter, 1234);
  EXPECT_EQ(state.AE, 0) << "the model's read fills no setting field";
  EXPECT_EQ(state.Brightness, 0);
  // Reading the panel uses up the press at the device, so the read also latches it for whoever
  // asks for the start key next.
  EXPECT_TRUE(Members().m_Spine.m_StartKeyLatch.load());
  Driver().EndDriver();
}

// One case of the panel-setting send: the page the device holds, the call, the page expected.
struct SettingCase {
  const char* Name;
  // This and the next two fields seed the page that the device holds before the call.
  uint8_t Byte1;
  uint8_t Byte2;
  uint32_t Counter;
  // One bit that selects the setting. A bit with no entry in the type table, such as 0x2, sends
  // nothing.
  uint32_t Type;
  // Brightness is cut to a byte before the comparison: 0x102 becomes 0x02, equals the 2 already
  // held, and nothing is sent.
  int32_t Value;
  // Third argument of the call; the counter type 0x1000000 takes its new value from here and not
  // from Value.
  int32_t CounterArgument;
  bool Sent;
  // The Sent bytes and counter are compared only when Sent is true; in the other rows they are
  // fillers.
  uint8_t SentByte1;
  uint8_t SentByte2;
  uint32_t SentCounter;
};

// The common read sees byte 1 bits 2-0 as NPAuto, NPPositive, NPNegative, byte 2 as brightness and
// byte 3 (the job shown, 0 here) as AE intensity; it leaves the counter 0.
constexpr SettingCase kSettingCases[] = {
    {.Name = "same brightness", .Byte1 = 0, .Byte2 = 3, .Counter = 0, .Type = 0x400, .Value = 3,
     .CounterArgument = 0, .Sent = false, .SentByte1 = 0, .SentByte2 = 0, .SentCounter = 0},
    {.Name = "new brightness", .Byte1 = 0, .Byte2 = 1, .Counter = 0, .Type = 0x400, .Value = 7,
     .CounterArgument = 0, .Sent = true, .SentByte1 = 0, .SentByte2 = 7, .SentCounter = 0},
    {.Name = "brightness compared as a byte", .Byte1 = 0, .Byte2 = 2, .Counter = 0, .Type = 0x400, .Value = 0x102,
     .CounterArgument = 0, .Sent = false, .SentByte1 = 0, .SentByte2 = 0, .SentCounter = 0},
    {.Name = "counter", .Byte1 = 0, .Byte2 = 0, .Counter = 0, .Type = 0x1000000, .Value = 0,
     .CounterArgument = 1234, .Sent = true, .SentByte1 = 0, .SentByte2 = 0, .SentCounter = 1234},
    {.Name = "the common read sees no counter", .Byte1 = 0, .Byte2 = 0, .Counter = 1234, .Type = 0x1000000,
     .Value = 0, .CounterArgument = 0, .Sent = false, .SentByte1 = 0, .SentByte2 = 0, .SentCounter = 0},
    {.Name = "NP auto clears the others", .Byte1 = 0x01, .Byte2 = 0, .Counter = 5, .Type = 0x80, .Value = 1,
     .CounterArgument = 0, .Sent = true, .SentByte1 = 0x04, .SentByte2 = 0, .SentCounter = 0},
    {.Name = "zero for a set NP auto sends the page unchanged", .Byte1 = 0x04, .Byte2 = 0, .Counter = 0,
     .Type = 0x80, .Value = 0, .CounterArgument = 0, .Sent = true, .SentByte1 = 0x04, .SentByte2 = 0,
     .SentCounter = 0},
    {.Name = "AE off to on", .Byte1 = 0, .Byte2 = 0, .Counter = 0, .Type = 0x4, .Value = 9, .CounterArgument = 0,
     .Sent = true, .SentByte1 = 0x80, .SentByte2 = 0, .SentCounter = 0},
    {.Name = "unknown type", .Byte1 = 0, .Byte2 = 0, .Counter = 0, .Type = 0x2, .Value = 1, .CounterArgument = 0,
     .Sent = false, .SentByte1 = 0, .SentByte2 = 0, .SentCounter = 0},
};

// The call reads the page, changes one setting and sends the whole page back if it differs. With
// NP auto, the page held is 0x01, type 0x80 and value 1 give 0x04, so the other NP bits go. The
// seeded counter 5 is sent as 0 because the common read does not fill it.
TEST_F(PanelTest, ThePanelSettingSendsThePageOnlyWhenTheSettingChanges) {
  CommonReadDriver driver;
  Connect(driver);
  Start(driver);
  // The common read takes byte 3, the job shown, as AE intensity. Digit 0 keeps that byte 0 in the
  // pages compared.
  ASSERT_TRUE(Sim().SetJobDigit(0));
  for (const SettingCase& c : kSettingCases) {
    SCOPED_TRACE(c.Name);
    m_Clock.Advance(1000);  // the common read's copy is a second old
    SeedPanel(c.Byte1, c.Byte2, c.Counter);
    driver.SetPanelSetting(c.Type, c.Value, c.CounterArgument);
    const auto sends = PanelSends();
    if (!c.Sent) {
      EXPECT_THAT(sends, IsEmpty());
      continue;
    }
    ASSERT_EQ(sends.size(), 1u);
    // Starts as a zero page, so bytes that a case does not name are checked to be 0 as well.
    wire::PanelPage expected;
    expected.Bytes()[1] = c.SentByte1;
    expected.Bytes()[2] = c.SentByte2;
    expected.SetPanelCounter(c.SentCounter);
    EXPECT_EQ(sends[0], std::vector<uint8_t>(expected.Bytes().begin(), expected.Bytes().end()));
    EXPECT_THAT(Cdbs().back(), ElementsAre(0x2A, 0, 0x84, 0, 0, 0, 0, 0, 0x08, 0));
  }
  driver.EndDriver();
}

TEST_F(PanelTest, TheModelsPanelSettingCarriesNoBitItsReadDoesNotFill) {
  Start(Driver(), false);
  SeedPanel(0x07, 0x01, 42);
  Driver().SetPanelSetting(0x400, 7, 0);
  ASSERT_EQ(PanelSends().size(), 1u);
  // The seeded key and LED bits are dropped and only brightness 7 is new. The counter 42 survives,
  // because the model's read fills it, unlike the common read.
  EXPECT_THAT(PanelSends()[0], ElementsAre(0, 0, 7, 0, 0, 0, 0, 42));
  Driver().EndDriver();
}

TEST_F(PanelTest, TheKeyLockCommandsAreNeverSentWhileTheFlagIsClear) {
  CommonReadDriver driver;
  Connect(driver);
  Start(driver);
  driver.SetLockKey(0xFFFFFFFF);
  driver.SetUnlockKey(0xFFFFFFFF);
  // A real change of brightness, so the send takes place and its path past the lock commands is
  // covered too.
  driver.SetPanelSetting(0x400, 7, 0);
  for (uint8_t op : Opcodes()) EXPECT_TRUE(op != kOpLockKey && op != kOpUnlockKey);
  driver.EndDriver();
}

// Each argument flag and the key of the 2-byte mask it selects.
struct KeyBitCase {
  // Flags can be combined; their mask bits are joined by OR.
  uint32_t Flag;
  uint8_t Byte0;
  uint8_t Byte1;
};
// In the last row 0x1 gives 0xC0 in byte 0, while 0x4 and the seven flags from 0x20000 to 0x800000
// each add one bit of byte 1, together 0xFF. The flag 0x2 in it selects nothing. The row before
// shows that an empty mask is still sent.
constexpr KeyBitCase kKeyBits[] = {
    {.Flag = 0x1, .Byte0 = 0xC0, .Byte1 = 0x00},      {.Flag = 0x4, .Byte0 = 0, .Byte1 = 0x80},
    {.Flag = 0x20000, .Byte0 = 0, .Byte1 = 0x20},     {.Flag = 0x40000, .Byte0 = 0, .Byte1 = 0x10},
    {.Flag = 0x80000, .Byte0 = 0, .Byte1 = 0x08},     {.Flag = 0x100000, .Byte0 = 0, .Byte1 = 0x04},
    {.Flag = 0x200000, .Byte0 = 0, .Byte1 = 0x02},    {.Flag = 0x400000, .Byte0 = 0, .Byte1 = 0x01},
    {.Flag = 0x800000, .Byte0 = 0, .Byte1 = 0x40},    {.Flag = 0x2 | 0x8 | 0x10000, .Byte0 = 0, .Byte1 = 0},
    {.Flag = 0xFE0007, .Byte0 = 0xC0, .Byte1 = 0xFF},
};

TEST_F(PanelTest, TheKeyLockFlagsSelectTheirKeys) {
  CommonReadDriver driver;
  Connect(driver);
  Start(driver);
  // The lock commands go out only with this flag set. It is set after the start, so the start
  // itself runs without them.
  driver.Members()->m_Panel.m_KeyLock = true;
  for (const KeyBitCase& c : kKeyBits) {
    SCOPED_TRACE(c.Flag);
    Sim().ClearReceived();
    driver.SetLockKey(c.Flag);
    driver.SetUnlockKey(c.Flag);
    const auto received = Sim().Received();
    // Exactly one lock and one unlock, also for the flags that select no key. The size is asserted
    // first because the entries are then accessed by index.
    ASSERT_EQ(received->size(), 2u);
    EXPECT_THAT(received->at(0).cdb, ElementsAre(0xE2, 0, 0, 0, 0, 0, 0, 0, 2, 0));
    EXPECT_THAT(received->at(0).dataOut, ElementsAre(c.Byte0, c.Byte1));
    EXPECT_THAT(received->at(1).cdb, ElementsAre(0xE3, 0, 0, 0, 0, 0, 0, 0, 2, 0));
    EXPECT_THAT(received->at(1).dataOut, ElementsAre(c.Byte0, c.Byte1));
  }
  EXPECT_EQ(Sim().GetDevice().LockedPanelKeys(), 0);
  driver.EndDriver();
}

TEST_F(PanelTest, ThePanelSettingRunsBetweenTheKeyLockCommands) {
  CommonReadDriver driver;
  Connect(driver);
  Start(driver);
  driver.Members()->m_Panel.m_KeyLock = true;
  driver.SetPanelSetting(0x400, 7, 0);
  // Lock, read, send, unlock: the lock surrounds both transfers, so the page sent back is based on
  // a page read while the keys were held.
  EXPECT_THAT(Opcodes(), ElementsAre(0xE2, 0x28, 0x2A, 0xE3));
  EXPECT_EQ(Sim().GetDevice().LockedPanelKeys(), 0);
  driver.EndDriver();
}

// A common driver whose panel read fails, or whose device fails the SEND that follows the read.
class FailingPanelDriver final : public BrskDriverC {
 public:
  PanelKeyState GetReadPanel() override {
    // Thrown before the read is made, so of the commands between lock and unlock none reaches the
    // device.
    if (failRead) IsisThrow(kErrHardware);
    PanelKeyState state = OxaDriverC::GetReadPanel();
    // Injected after the read has succeeded, so that the error hits the next command, the SEND.
    // Injected earlier, it would fail the read instead.
    if (sim) sim->InjectSense(0x3, 0x8000);
    return state;
  }
  bool failRead = false;
  // Not owned; null means that no error is injected.
  m470sim::Simulator* sim = nullptr;
};

TEST_F(PanelTest, TheKeysAreUnlockedOnEveryPath) {
  for (const bool failRead : {true, false}) {
    SCOPED_TRACE(failRead ? "the read fails" : "the send fails");
    FailingPanelDriver driver;
    Connect(driver);
    Start(driver);
    driver.Members()->m_Panel.m_KeyLock = true;
    // Set only after the start, so that a panel read made by the start cannot fail.
    driver.failRead = failRead;
    driver.sim = &Sim();
    // The unlock must not hide the failure: the caller still gets the error of the read or of the
    // send.
    EXPECT_EQ(m470test::ThrownCode([&] { driver.SetPanelSetting(0x400, 7, 0); }),
              failRead ? kErrHardware : kErrPaperJam);
    ASSERT_FALSE(Opcodes().empty());
    EXPECT_EQ(Opcodes().back(), kOpUnlockKey);
    EXPECT_EQ(Sim().GetDevice().LockedPanelKeys(), 0) << "the device's keys stay locked";
    driver.EndDriver();
  }
}

TEST_F(PanelTest, AFailedUnlockIsSentOnceMoreAndOnlyTheSecondErrorCounts) {
  CommonReadDriver driver;
  Connect(driver);
  Start(driver);
  driver.Members()->m_Panel.m_KeyLock = true;
  driver.SetLockKey(0x1);
  // One injected error fails one command. The first unlock takes it, the repeat succeeds, and
  // SetUnlockKey returns without throwing.
  Sim().InjectSense(0x3, 0x8000);
  driver.SetUnlockKey(0x1);
  const auto ops = Opcodes();
  EXPECT_EQ(std::count(ops.begin(), ops.end(), kOpUnlockKey), 2);
  EXPECT_EQ(ops.back(), kOpUnlockKey);
  EXPECT_EQ(Sim().GetDevice().LockedPanelKeys(), 0);
  driver.EndDriver();
}

TEST_F(PanelTest, PaperCanBePositionedUnlessTheDeviceSaysThereIsNone) {
  LoadPaper(1);
  EXPECT_TRUE(Driver().CanPositionPaper());
  LoadPaper(0);
  EXPECT_FALSE(Driver().CanPositionPaper());
  Sim().InjectSense(0x3, 0x8000);  // a jam
  // Only the no-paper sense gives false. A jam gives true, so true does not prove that a sheet is
  // ready.
  EXPECT_TRUE(Driver().CanPositionPaper());
}

TEST_F(PanelTest, TheCounterAndTheJobDigitReadBack) {
  Start(Driver());
  ASSERT_TRUE(Sim().SetJobDigit(4));
  OperationPanelState state;
  state.PanelCounter = 777;
  state.MFKey = 5;
  Driver().SendOperationPanel(state);
  // 777 is 0x0309, so the last two bytes are 0x03 and 0x09, high byte first. MFKey 5 counts as
  // nonzero and becomes the single bit 0x04, which reads back as 1.
  EXPECT_THAT(PanelSends().at(0), ElementsAre(0, 0x04, 0, 0, 0, 0, 0x03, 0x09));
  OperationPanelState read;
  Driver().ReadOperationPanel(read);
  EXPECT_EQ(read.PanelCounter, 777);
  EXPECT_EQ(read.MFKey, 1);
  EXPECT_EQ(Sim().GetDevice().Status().jobDigit, 4) << "the driver's SEND leaves the operator's job";
  Driver().EndDriver();
}

}  // namespace
