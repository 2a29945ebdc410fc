// The driver's STI thread, which alone locks and unlocks the STI device, and the device lock the
// framework asks of the driver, which goes through that thread while it runs.
#include <memory>

#include "driver/core/OxaDriverC.h"
#include "driver/core/TraceLog.h"
#include "framework/device/ScsiIoTypeSTI.h"
#include "framework/SDKErrors.h"
#include "host/isis/IsisErrorBoundary.h"
#include "platform/sync/Event.h"
#include "platform/thread/MessageThread.h"

namespace {

constexpr platform::UINT OXA_WM_LOCKDEVICE = 0x8002;
constexpr platform::UINT OXA_WM_QUITSTI = 0x8003;
constexpr int64_t kReadyWaitMs = 5000;
constexpr int64_t kQuitWaitMs = 5000;
constexpr int32_t kLock = 1;
constexpr int32_t kUnlock = 0;

}  // namespace

// One lock or unlock request. Shared by the requester and the thread, so a requester that gave up
// waiting leaves nothing dangling behind. Whoever moves it out of Waiting first decides its fate: the
// thread (Done, the requester takes the result) or the requester (Abandoned, the thread undoes a lock
// it took, since nobody would ever unlock it).
struct LockRequestC final : platform::MessagePayload {
  enum State : int32_t { kWaiting, kDone, kAbandoned };
  explicit LockRequestC(int32_t op) : operation(op) {}
  void Discarded() override { Finish(ERR_DEVICE_LOCK); }
  // False when the requester had already gone.
  bool Finish(int32_t code) {
    result.store(code);
    int32_t expected = kWaiting;
    const bool answered = state.compare_exchange_strong(expected, kDone);
    done.Set();
    return answered;
  }
  // False when the thread had already answered.
  bool Abandon() {
    int32_t expected = kWaiting;
    return state.compare_exchange_strong(expected, kAbandoned);
  }

  const int32_t operation;
  platform::Event done{platform::EventReset::Manual};
  std::atomic<int32_t> result{0};
  std::atomic<int32_t> state{kWaiting};
};

bool OxaDriverC::StartStiThread() {
  platform::Event ready(platform::EventReset::Manual);
  WriteTraceLog("Create STI thread and wait...");
  auto thread = std::make_unique<platform::MessageThread>();
  const bool started = thread->Start([this, &ready](platform::MessageThread& self) -> platform::DWORD {
    return StiThread(self, ready);
  });
  if (!started) {
    WriteTraceLog("Fail to create STI thread");
    return false;
  }
  // The thread may still be starting after the wait: it then runs without anybody waiting on it.
  ready.Wait(kReadyWaitMs);
  WriteTraceLog("STI thread ready");
  m_StiThreadId.store(thread->ThreadId());
  m_StiThread = std::move(thread);
  return true;
}

platform::DWORD OxaDriverC::StiThread(platform::MessageThread& self, platform::Event& ready) {
  SetLogThreadName(kThreadTagSti);
  WriteTraceLog("StiThread start");
  WriteTraceLog("StiThread ready");
  ready.Set();
  platform::ThreadMessage message;
  platform::WPARAM last = 0;
  while (self.Get(message)) {
    last = message.wParam;
    if (message.message == OXA_WM_QUITSTI) break;
    if (message.message != OXA_WM_LOCKDEVICE) continue;
    auto request = message.PayloadAs<LockRequestC>();
    if (!request) {
      WriteTraceLog("OXA_WM_LOCKDEVICE  bad pointer");
      continue;
    }
    ScsiIoTypeSTI* const sti = StiDevice().GetSti();
    const bool heldBefore = sti && sti->IsLocked();
    int32_t result = 0;
    try {
      if (request->operation == kLock) StiDevice().PassThroughLock();
      else StiDevice().PassThroughUnlock();
    } catch (int32_t code) {
      result = code;
    } catch (...) {
      result = ERR_DEVICE_LOCK;
    }
    if (!request->Finish(result) && request->operation == kLock && result == 0 && !heldBefore) {
      WriteTraceLog("OXA_WM_LOCKDEVICE  requester gone: unlock");
      try {
        StiDevice().PassThroughUnlock();
      } catch (...) {
      }
    }
  }
  WriteTraceLog("StiThread end");
  ClearLogThreadName();
  return static_cast<platform::DWORD>(last);
}

void OxaDriverC::StopStiThread() {
  if (!m_StiThread) return;
  WriteTraceLog("Post OXA_WM_QUITSTI and wait...");
  m_StiThread->Post(OXA_WM_QUITSTI);
  if (!m_StiThread->Join(kQuitWaitMs)) {
    // A thread is never killed: it keeps the device, which no request may use any more.
    WriteTraceLog("timeout and terminate STI thread");
    m_StiUnusable.store(true);
    m_StuckStiThreads.push_back(std::move(m_StiThread));
  }
  m_StiThread.reset();
  m_StiThreadId.store(0);
  WriteTraceLog("complete STI thread and restart");
}

int32_t OxaDriverC::RequestLockOnStiThread(int32_t operation) {
  m_StiLockRequests.fetch_add(1, std::memory_order_relaxed);
  auto request = std::make_shared<LockRequestC>(operation);
  if (!m_StiThread || !m_StiThread->Post(OXA_WM_LOCKDEVICE, 0, request)) return ERR_DEVICE_LOCK;
  if (request->done.Wait(m_StiLockWaitMs) != platform::WAIT_OBJECT_0 && request->Abandon()) return ERR_DEVICE_LOCK;
  // Answered, possibly just as the wait ran out.
  request->done.Wait(platform::kInfinite);
  return request->result.load();
}

void OxaDriverC::DeviceLock() {
  WriteTraceLog("DoLockDeviceThrow");
  if (m_StiUnusable.load()) IsisThrow(ERR_DEVICE_LOCK);
  if (!m_StiThread) {
    if (StiDevice().GetRefCount() == 1) pM->m_LockedThroughThread = false;
    StiDevice().PassThroughLock();
    return;
  }
  // Another reference of this process already holds the device (the batch's, the page's): the thread
  // would find it locked and answer at once, so each command of a batch saves the hop there and back.
  // The count's section, held by the caller, keeps the last reference from unlocking meanwhile.
  if (StiDevice().GetRefCount() > 1) {
    ScsiIoTypeSTI* const sti = StiDevice().GetSti();
    if (sti && sti->IsLocked()) return;
  }
  const int32_t result = RequestLockOnStiThread(kLock);
  WriteTraceLogF("DoLockDeviceThrow end %d", result);
  if (result != 0) IsisThrow(result);
  if (StiDevice().GetRefCount() == 1) pM->m_LockedThroughThread = true;
}

void OxaDriverC::DeviceUnlock() {
  WriteTraceLog("DoUnlockDeviceThrow");
  if (m_StiThread && pM->m_LockedThroughThread) {
    if (StiDevice().GetRefCount() == 0) pM->m_LockedThroughThread = false;
    const int32_t result = RequestLockOnStiThread(kUnlock);
    WriteTraceLogF("DoUnlockDeviceThrow end %d", result);
    if (result != 0) IsisThrow(result);
    return;
  }
  StiDevice().PassThroughUnlock();
}

void OxaDriverC::OxaDeviceLock() {
  if (!IsDriverStarted() || !IsDeviceOpen()) return;
  CCritSecLock lock(pM->m_PageHoldSection);
  if (pM->m_PageHold) return;
  WriteTraceLog("OxaDeviceLock");
  pM->m_PageHold = true;
  try {
    StiDevice().AddRef();
  } catch (...) {
    pM->m_PageHold = false;
    throw;
  }
}

void OxaDriverC::OxaDeviceUnlock() {
  if (!IsDriverStarted() || !IsDeviceOpen()) return;
  CCritSecLock lock(pM->m_PageHoldSection);
  if (!pM->m_PageHold) return;
  WriteTraceLog("OxaDeviceUnlock");
  pM->m_PageHold = false;
  StiDevice().Release();
}

void OxaDriverC::HoldDeviceForBatch() {
  if (!IsDriverStarted() || !IsDeviceOpen() || pM->m_Ending.load()) return;
  CCritSecLock lock(pM->m_PageHoldSection);
  if (pM->m_BatchHold) return;
  try {
    StiDevice().AddRef();
  } catch (int32_t code) {
    // The scan's own reference holds the device meanwhile; its commands meet the failure.
    WriteTraceLogF("HoldDeviceForBatch throw %d", code);
    return;
  } catch (...) {
    WriteTraceLog("HoldDeviceForBatch failed");
    return;
  }
  WriteTraceLog("HoldDeviceForBatch");
  pM->m_BatchHold = true;
}

void OxaDriverC::ReleaseBatchHold() {
  CCritSecLock lock(pM->m_PageHoldSection);
  if (!pM->m_BatchHold) return;
  pM->m_BatchHold = false;
  WriteTraceLog("ReleaseBatchHold");
  try {
    StiDevice().Release();
  } catch (...) {
    // A device that cannot be unlocked any more is unlocked when it closes.
    WriteTraceLog("ReleaseBatchHold failed");
  }
}
