// The wait for the operator in front of the panel, and the collection of the panel's changes.
#include "driver/core/OxaDriverC.h"
#include "driver/panel/OperatorPanel.h"
#include "driver/panel/VedAvaviC.h"
#include "platform/time/Clock.h"
#include "platform/ui/KeyState.h"

namespace {
constexpr int32_t kStateWaiting = 4;
constexpr int32_t kNotifyNextItem = 11;
constexpr int32_t kItemSkipped = -4523;
constexpr int32_t kItemsDone = -4407;
// A panel that never says it is done ends its collection after this many answers.
constexpr int32_t kMaxPanelAnswers = 4096;
// A key press already pending when the wait began counts only with this feature.
constexpr uint32_t kFeatureEarlyKeys = 0x40000;
}  // namespace

int32_t VedAvaviC::WaitOperation(PollFunction poll, void* context, int32_t state, int32_t period) {
  if (!m_Driver) return -1;
  if (m_CreateFlags & kPanelCreatePollWithoutWindow) {
    if (!poll) return -1;
  } else if (GetWindowHandle(1) == 0) {
    return -1;
  }
  const uint32_t features = m_Driver->Features().m_FeatureBits;
  const bool simulated = m_Driver->StiDevice().IsSimulated();
  m_Driver->ClearScanRequests();
  SetPanelState(kStateWaiting, true);

  bool quietPoll = false;
  uint32_t flags = 0;
  for (;;) {
    flags = GetPanelState(1);
    if (m_Driver->IsScanCancelRequested() || m_Driver->IsScanStopRequested()) flags |= kPanelKeyStop;
    if (poll) {
      const uint32_t r = poll(context);
      if ((r & (kPanelKeyStart | kPanelKeyStop)) == 0) {
        flags |= r;
        quietPoll = true;
      } else if (quietPoll || (features & kFeatureEarlyKeys)) {
        flags |= r;
      }
    }
    if (simulated) {
      if (platform::ui::GetAsyncKeyState(platform::ui::VK_SHIFT) < 0) {
        flags |= kPanelKeyStop;
      } else if (platform::ui::GetAsyncKeyState(platform::ui::VK_CONTROL) < 0) {
        flags |= kPanelKeyStart;
      }
    }
    if (flags & (kPanelKeyStart | kPanelKeyStop)) break;
    platform::GetClock().SleepMs(period);
  }
  if (flags & kPanelKeyStart) {
    if (!(m_CreateFlags & kPanelCreateNoCollectionAfterStart)) {
      CollectPanelChanges();
      Refresh();
    }
    SetPanelState(state, true);
  }
  return static_cast<int32_t>(flags & kPanelKeyMask);
}

int32_t VedAvaviC::CollectPanelChanges() {
  if (GetWindowHandle(1) == 0 || (m_CreateFlags & kPanelCreateNoCollection)) return 0;
  // Down again also when applying a change throws: the driver's pushes depend on it.
  struct CollectingScope {
    std::atomic<bool>& flag;
    ~CollectingScope() { flag = false; }
  } scope{m_Collecting};
  m_Collecting = true;
  int32_t result = 0;
  intptr_t pass = 0;
  for (int32_t answers = 0; answers < kMaxPanelAnswers; ++answers, pass = 1) {
    PanelItemRecord record;
    const int32_t answer = NotifyPanel(0, kNotifyNextItem, pass, reinterpret_cast<intptr_t>(&record));
    if (answer == kItemSkipped) continue;
    if (answer == kItemsDone) break;
    if (answer != 0) {
      result = answer;
      break;
    }
    ReceiveSettings(&record);
  }
  return result;
}
