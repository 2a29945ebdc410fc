// The next-module table of the pipe, the stack-level messages and the status callback.
#include <cstring>

#include "framework/SDKErrors.h"
#include "framework/driver/SDKDriverBaseC.h"
#include "framework/driver/SDKMessage.h"
#include "framework/entry/SDKInstanceBlock.h"

namespace {

// The id bits a module's message function is not shown.
constexpr uint32_t kForwardMask = ~uint32_t{0xF000};

SDKPipeLink* LinkArgument(intptr_t arg) { return reinterpret_cast<SDKPipeLink*>(arg); }

}  // namespace

// Throws for a level outside the table, so the returned reference is always to a real entry.
const SDKPipeLink& SDKDriverBaseC::GetNextModule(int32_t level) const {
  if (level < 0 || level >= kPipeLevels) IsisThrow(ERR_BAD_ARGUMENT);
  return m_NextModules[level];
}

int32_t SDKDriverBaseC::ForwardMessage(uint32_t message, intptr_t arg1, intptr_t arg2) {
  const SDKPipeLink& next = m_NextModules[m_PipeLevel];
  // An empty link answers 0, so the end of the pipe counts as success and not as an error.
  if (!next.instance || !next.messageFunc) return 0;
  return next.messageFunc(next.instance, message & kForwardMask, arg1, arg2);
}

// The record is copied, so the caller's own may go away afterwards. A null record unlinks the
// module at the current level.
int32_t SDKDriverBaseC::OnSetNext(const SDKMessage& m) {
  if (const SDKPipeLink* record = LinkArgument(m.arg1)) {
    std::memcpy(&m_NextModules[m_PipeLevel], record, sizeof(SDKPipeLink));
  } else {
    m_NextModules[m_PipeLevel] = SDKPipeLink{};
  }
  return 0;
}

// The record to fill comes in arg2, while OnSetNext reads its record from arg1.
int32_t SDKDriverBaseC::OnGetNext(const SDKMessage& m) {
  SDKPipeLink* record = LinkArgument(m.arg2);
  if (!record) IsisThrow(ERR_BAD_ARGUMENT);
  std::memcpy(record, &m_NextModules[m_PipeLevel], sizeof(SDKPipeLink));
  return 0;
}

int32_t SDKDriverBaseC::OnStackStart(const SDKMessage& m) { return HandleStackStart(m.block, m.message, m.arg1, m.arg2); }

// The drain follows the whole of HandleStackEnd, and only for this one message id.
int32_t SDKDriverBaseC::OnStackEnd(const SDKMessage& m) {
  const int32_t result = HandleStackEnd(m.block, m.message, m.arg1, m.arg2);
  if (m.id == ZIZ_DRV_ESTACK) DrainScanAtStackEnd();
  return result;
}

int32_t SDKDriverBaseC::OnDataStart(const SDKMessage& m) { return HandleDataStart(m.block, m.message, m.arg1, m.arg2); }

int32_t SDKDriverBaseC::HandleStackStart(SDKInstanceBlock* block, uint32_t message, intptr_t arg1, intptr_t arg2) {
  SDKPipeLink* record = LinkArgument(arg2);
  if (!record) IsisThrow(ERR_BAD_ARGUMENT);
  // The table has kPipeLevels entries: a level beyond the last cannot be opened.
  if (m_PipeLevel + 1 >= kPipeLevels) IsisThrow(ZIZ_ERR_SOFTWARE);

  // Hands the caller this instance's own link. Without a block, the record is used as the caller
  // filled it.
  if (block) std::memcpy(record, &block->link, sizeof(SDKPipeLink));
  int32_t result = 0;
  if (record->messageFunc) result = record->messageFunc(record->instance, message + 16, 0, 0);
  // A refusal here leaves the pipe level as it was.
  if (result < 0) return result;
  // The level opens even when no module follows: its E message closes it again.
  result = ForwardMessage(message, arg1, reinterpret_cast<intptr_t>(&m_NextModules[m_PipeLevel + 1]));
  // ForwardMessage picks its target by m_PipeLevel, so the level rises only after the message went
  // out, and stays put when the next module refused it.
  if (result >= 0) ++m_PipeLevel;
  return result;
}

int32_t SDKDriverBaseC::HandleStackEnd(SDKInstanceBlock*, uint32_t message, intptr_t arg1, intptr_t arg2) {
  const int32_t state = m_ScanState;
  // States 0 and 1 need no abort; any other state is stopped before the following modules hear of
  // the end.
  if (state != 0 && state != 1) AbortScan();
  const int32_t result = ForwardMessage(message, arg1, arg2);
  // The slot is cleared only after forwarding, which still reads it. Level 0 is the base and keeps
  // its link. The level closes even when the next module reported an error.
  if (m_PipeLevel > 0) {
    m_NextModules[m_PipeLevel] = SDKPipeLink{};
    --m_PipeLevel;
  }
  return result;
}

int32_t SDKDriverBaseC::HandleDataStart(SDKInstanceBlock* block, uint32_t message, intptr_t arg1, intptr_t arg2) {
  // The modules further down start first; if one fails, the driver does not start its own data.
  const int32_t result = ForwardMessage(message, arg1, arg2);
  if (result < 0) return result;
  // Keeps the upper 16 bits of the message and replaces the lower 16 with the driver's own data
  // start.
  const uint32_t start = (message & 0xFFFF0000u) | ZIZ_DRV_SDATA;
  return HandleMessage(block, start, arg1, arg2);
}

// ---- Status callback ----

int32_t SDKDriverBaseC::OnStatusCallback(const SDKMessage& m) {
  RegisterStatusCallback(reinterpret_cast<IsisStatusCallback>(m.arg1), m.arg2);
  return 0;
}

void SDKDriverBaseC::RegisterStatusCallback(IsisStatusCallback callback, intptr_t user) {
  const IsisStatusCallback previous = m_StatusCallback;
  // The old callback gets its end notice with its own user value, before both fields are
  // overwritten. Registering the same callback again only changes the user value, with no end or
  // start notice.
  if (previous && previous != callback) previous(ISIS_STATUS_END, 0, m_StatusUser);
  m_StatusCallback = callback;
  m_StatusUser = user;
  // A negative answer to the start notice declines the registration, and the callback is dropped
  // without an end notice.
  if (callback && callback != previous && callback(ISIS_STATUS_START, 0, user) < 0) DropStatusCallback();
}

void SDKDriverBaseC::EndStatusCallback() {
  const IsisStatusCallback callback = m_StatusCallback;
  const intptr_t user = m_StatusUser;
  // The fields are cleared before the call, so a callback that comes back into the driver finds
  // none registered and the end notice is not sent twice.
  DropStatusCallback();
  if (callback) callback(ISIS_STATUS_END, 0, user);
}

void SDKDriverBaseC::DropStatusCallback() noexcept {
  m_StatusCallback = nullptr;
  m_StatusUser = 0;
}
