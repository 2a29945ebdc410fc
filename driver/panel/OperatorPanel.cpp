// The model's operator panel: the button read with its rate limit, the operation-panel read and
// write, the poll of the feeding wait, the start LED and the panel's status hooks.
#include "driver/panel/OperatorPanel.h"

#include <mutex>

#include "driver/commands/CommandCore.h"
#include "driver/commands/SenseTable.h"
#include "driver/core/BrskDriverC.h"
#include "driver/core/DriverTagValues.h"
#include "driver/core/TraceLog.h"
#include "driver/panel/PanelBlocks.h"
#include "driver/panel/VedAvaviC.h"
#include "platform/time/Clock.h"
#include "platform/ui/KeyState.h"

namespace {

constexpr const char kUnit[] = "OperatorPanel";
constexpr int32_t kPositionLoad = 1;
constexpr int32_t kManualFeedNone = 0;
constexpr int32_t kManualFeedPosition = 1;
constexpr int32_t kManualFeedPaperTime = 3;
constexpr int32_t kButtonReadAll = 256;
constexpr int32_t kNotifyScanEnd = 16;
constexpr int32_t kPanelStateIdle = 1;
constexpr int32_t kReasonScanEnd = 4;
constexpr int32_t kErrPrescanCancel = -4526;

// Folds any nonzero field value to 1, so 0x80 and 5 both give 1.
int32_t Bit(uint32_t value) { return value != 0 ? 1 : 0; }

}  // namespace

// ---- The button read ----

uint32_t BrskDriverC::CheckButton(int32_t argument) {
  PanelStateC& p = pM->m_Panel;
  {
    std::lock_guard lock(p.m_TimedLock);
    // While the last read is still valid the device is left alone. The 0 then means nothing new
    // was read, not that no key is down; the latches stay set for a later call.
    if (p.m_ButtonRead.IsValid()) return 0;
  }
  ReadPanelCDB cdb;
  ButtonPanelData data;
  if (argument == kButtonReadAll) cdb.Set(ReadPanelCDB::TransferIdentification, 0x0100);
  try {
    // The command runs with m_TimedLock released; the lock guards only the check above and the
    // store at the end.
    ExecRead(&cdb, &data, 0);
  } catch (int code) {
    if (code != kErrNoPaper) TraceAndThrow(kUnit, __LINE__, code);
    // An empty feeder is no failure of a key read: the page counts as all zero, and latched keys
    // are still reported below.
    data = ButtonPanelData{};
  }
  ScanSpineC& s = pM->m_Spine;
  uint32_t flags = 0;
  // A latch is consumed by the read that reports it.
  if (s.m_StartKeyLatch.exchange(false) || data.Get(ButtonPanelData::StartKey)) flags |= kPanelKeyStart;
  if (s.m_StopKeyLatch[0].exchange(false) || data.Get(ButtonPanelData::StopKey)) flags |= kPanelKeyStop;
  if (data.Get(ButtonPanelData::NewFileKey)) flags |= kPanelKeyNewFile;
  if (SDKTagBaseC* tag = FindTagByName("NotSeparateButton")) {
    SetLongForWindows(tag, 0, Bit(data.Get(ButtonPanelData::MFKey)), kAllWindows);
  }
  std::lock_guard lock(p.m_TimedLock);
  // Starts the rate limit anew. A read that ended in an exception never gets here and so does not
  // hold back the next one.
  p.m_ButtonRead.Set(static_cast<int32_t>(flags));
  return flags;
}

// ---- The operation panel ----

void BrskDriverC::ReadOperationPanel(OperationPanelState& state) {
  // The caller's record stays as it was, defaults included.
  if (!IsDriverStarted()) return;
  ReadPanelCDB cdb;
  OperationPanelReadData data;
  ExecRead(&cdb, &data, 0);
  using D = OperationPanelReadData;
  state.PanelCounter = static_cast<int32_t>(data.Get(D::PanelCounter));
  state.StartLED = Bit(data.Get(D::StartLED));
  state.StartKey = Bit(data.Get(D::StartKey));
  state.StopKey = Bit(data.Get(D::StopKey));
  state.SeparationKey = Bit(data.Get(D::NewFileKey));
  state.CountOnlyKey = Bit(data.Get(D::CountOnlyKey));
  state.MFKey = Bit(data.Get(D::MFKey));
  // On a simulated device the Home key plays the MF key; a negative result means the key is down
  // now.
  if (StiDevice().IsSimulated() && platform::ui::GetAsyncKeyState(platform::ui::VK_HOME) < 0) state.MFKey = 1;
  // Every read of this page can pick up a key press, even one made just to change the LED.
  // Latching it lets a later CheckButton report it.
  if (state.StartKey) {
    WriteTraceLog("ReadOperationPanel StartKey Check  StartKey ON");
    LatchStartKey();
  }
  if (state.StopKey) {
    WriteTraceLog("ReadOperationPanel StopKey Check  StopKey ON");
    LatchStopKey();
  }
}

// Writes the whole page, so a caller that means to change one field must fill the others from a
// read first. StartKey and StopKey are not sent.
void BrskDriverC::SendOperationPanel(const OperationPanelState& state) {
  SendPanelCDB cdb;
  OperationPanelSendData data;
  // Unlike the READ block, the SEND block has 0 as its default data type.
  cdb.Set(SendPanelCDB::DataTypeCode, wire::kDataTypePanel);
  using D = OperationPanelSendData;
  data.Set(D::NewFileKey, Bit(static_cast<uint32_t>(state.SeparationKey)));
  data.Set(D::CountOnlyKey, Bit(static_cast<uint32_t>(state.CountOnlyKey)));
  data.Set(D::MFKey, Bit(static_cast<uint32_t>(state.MFKey)));
  data.Set(D::StartLED, Bit(static_cast<uint32_t>(state.StartLED)));
  data.Set(D::PanelCounter, static_cast<uint32_t>(state.PanelCounter));
  ExecWrite(&cdb, &data, 0);
}

// ---- The start LED ----

int32_t OxaDriverC::SetStartLED(int32_t value) {
  OperationPanelState state;
  {
    // Held over both the read and the write: the write carries the counter and key settings just
    // read, and would undo a change made in between.
    CCritSecLock lock(pM->m_PanelSection);
    ReadOperationPanel(state);
    const int32_t previous = state.StartLED;
    state.StartLED = value;
    SendOperationPanel(state);
    return previous;
  }
}

StartLEDScopeC::StartLEDScopeC(OxaDriverC& driver, int32_t value) : m_Driver(driver) {
  try {
    m_Previous = driver.SetStartLED(value);
    m_Kept = true;
  } catch (int) {
  }
}

StartLEDScopeC::~StartLEDScopeC() {
  if (!m_Kept) return;
  // Destructors are noexcept by default, so a device error that left this one would end the
  // process.
  try {
    m_Driver.SetStartLED(m_Previous);
  } catch (int) {
  }
}

// ---- The feeding wait ----

uint32_t BrskDriverC::PollPanelOperation() {
  PanelStateC& p = pM->m_Panel;
  const uint32_t start = platform::GetClock().TickCount();
  // Seconds to clock ticks, a negative setting counting as 0: 5 gives 5000.
  const uint32_t limit = static_cast<uint32_t>(std::max(0, TagLong(*this, "TagScanWait"))) * 1000u;
  uint32_t flags = 0;
  try {
    flags = CheckButton(0);
  } catch (int) {
    flags = 0;
  }
  int32_t mode = TagLong(*this, "ManualFeedEx");
  if (mode == kManualFeedNone) {
    // The panel's wait means the operator may simply lay paper in.
    if (SDKTagBaseC* tag = FindTagByName("ManualFeedEx")) SetLongForWindows(tag, 0, kManualFeedPaperTime, kAllWindows);
    mode = kManualFeedPaperTime;
  }
  // The first poll of a wait reports only CheckButton's keys and a driver shutdown; paper already
  // lying there does not start it.
  if (!p.m_FirstPoll.load()) {
    ScanSpineC& s = pM->m_Spine;
    // Assigned, not added: Stop displaces a Start found in the same poll. Latch 0 can still be set
    // here when the rate limit made CheckButton return early.
    if (s.m_StopKeyLatch[0].exchange(false) || s.m_StopKeyLatch[1].exchange(false)) flags = kPanelKeyStop;
    if (flags & kPanelKeyStart) {
      try {
        ObjectPosition(kPositionLoad);
      } catch (int code) {
        // Start without a sheet is dropped, so the wait goes on; any other error leaves Start set.
        if (code == kErrNoPaper) flags &= ~kPanelKeyStart;
      }
    }
    if (!(flags & (kPanelKeyStart | kPanelKeyStop))) {
      if (mode == kManualFeedPosition) {
        if (CanPositionPaper()) flags |= kPanelKeyStart;
      } else if (mode == kManualFeedPaperTime) {
        bool paper = false;
        try {
          paper = GetReadPaperCheck();
        } catch (int code) {
          const int32_t filtered = FilterJamlessError(code);
          if (filtered != kErrNoPaper) TraceAndThrow(kUnit, __LINE__, filtered);
        }
        // Paper must stay in place longer than the limit. With a limit of 2000 and paper first
        // seen at tick 10000, a poll at 12000 still waits and one at 12001 loads; a poll without
        // paper restarts the count.
        if (!paper) {
          p.m_PaperSeen.store(false);
        } else if (!p.m_PaperSeen.load()) {
          p.m_PaperSeenTick.store(start);
          p.m_PaperSeen.store(true);
        } else if (start - p.m_PaperSeenTick.load() > limit) {
          // Cleared before loading, so after a failed load the full time runs again.
          p.m_PaperSeen.store(false);
          try {
            ObjectPosition(kPositionLoad);
            flags |= kPanelKeyStart;
          } catch (int) {
          }
        }
      }
    }
  }
  p.m_FirstPoll.store(false);
  if (IsDriverTerminated()) flags |= kPanelKeyStop;
  return flags;
}

// Also true once PollPanelOperation has replaced a ManualFeedEx of 0 by 3.
bool BrskDriverC::IsAutoStartFeeding() { return TagLong(*this, "ManualFeedEx") == kManualFeedPaperTime; }

// Returns 0 with the keys in flags, the cancel code with Stop set, or a device error with flags
// cleared. A unit that is not ready takes the same catch as a failed button read.
int32_t BrskDriverC::CheckPanelKeysDuringPrescan(uint32_t& flags) {
  if (IsDriverTerminated() || IsScanCancelRequested()) {
    flags = kPanelKeyStop;
    return kErrPrescanCancel;
  }
  try {
    flags = CheckButton(0);
    const int32_t ready = TestUnitReady();
    if (ready != 0) IsisThrow(ready);
  } catch (int code) {
    flags = 0;
    return code;
  }
  return 0;
}

int32_t OxaDriverC::RequestPanelRead() {
  if (!pM->m_Panel.m_PreviewInProgress.load()) ScanReadPanel();
  return 0;
}

// ---- The panel's status ----

bool BrskDriverC::ReadPanelForScanStart(PanelKeyState& state) {
  state = GetReadPanel();
  return true;
}

uint32_t BrskDriverC::GetPanelState(int32_t item) {
  VedAvaviC* panel = Panel();
  return panel ? panel->GetPanelState(item) : 0;
}

void BrskDriverC::NotifyPanelScanEnd(int32_t value) {
  if (VedAvaviC* panel = Panel()) panel->NotifyPanel(0, kNotifyScanEnd, value, 0);
  SetPanelState(kPanelStateIdle, 0);
  SendSettingsToPanel(0, kReasonScanEnd);
}

bool BrskDriverC::HasScanPanel() {
  VedAvaviC* panel = Panel();
  if (!panel) return false;
  // A panel without a window still counts if it was created for polling only, the same test
  // WaitPanelFeeding makes before it waits.
  return panel->GetWindowHandle(1) != 0 || (panel->CreateFlags() & kPanelCreatePollWithoutWindow);
}
