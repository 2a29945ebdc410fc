/*
 * Drives one stage: ExecuteProcess loops over DispatchMessage, which takes a message through
 * PopInput and lets HandleMessage pick the virtual handler by id. HandleMessage and Drain set
 * m_BatchDone, which ends the loop and tells UnknownErrorProcess whether input is left to discard.
 * Handlers pass messages on through Forward.
 */
#include "virtualscan/process/Process.h"

#include <exception>

#include "platform/registry/Registry.h"
#include "virtualscan/log/COxaLog.h"

namespace {

void Trace(const char* text) { COxaLog::GetInstance()->WriteLine(text); }

}  // namespace

uint32_t COxaProcess::ExecuteProcess() {
  uint32_t last = OXA_MSG_BATCH_DONE;
  try {
    // A new object starts with m_BatchDone true, so without this call the loop would not run once.
    Reset();
    while (!m_BatchDone) {
      last = DispatchMessage();
      // A failed pop reports BATCH_DONE without setting m_BatchDone, so the loop condition alone
      // would not stop here.
      if (last == OXA_MSG_BATCH_DONE) break;
    }
  } catch (const std::exception& e) {
    COxaLog::GetInstance()->Write("ExecuteProcess catched error %s", e.what());
    UnknownErrorProcess();
  } catch (...) {
    UnknownErrorProcess();
  }
  return last;
}

void COxaProcess::Reset() {
  m_Error = false;
  m_BatchDone = false;
}

bool COxaProcess::PopInput(OxaMsgPtr& msg) {
  if (m_Held) {
    msg = std::move(m_Held);
    return true;
  }
  // A pop that succeeds with an empty pointer counts as failed, because HandleMessage dereferences
  // the message unchecked.
  return m_PopQueue.Pop(msg, platform::INFINITE) && msg;
}

uint32_t COxaProcess::DispatchMessage() {
  OxaMsgPtr msg;
  if (!PopInput(msg)) return OXA_MSG_BATCH_DONE;
  return HandleMessage(std::move(msg));
}

uint32_t COxaProcess::HandleMessage(OxaMsgPtr msg) {
  // A message's settings come from one version of the store: one look at the file, not one a value.
  const platform::registry::OneVersionReads oneVersion;
  // Read before the switch: each case moves msg away, and the handler may have deleted the message
  // by the return.
  const uint32_t id = msg->GetID();
  switch (id) {
    case OXA_MSG_ABORT: OnAbort(std::move(msg)); break;
    case OXA_MSG_BATCH_START: OnBatchStart(std::move(msg)); break;
    case OXA_MSG_IMAGE_START:
      m_ImageDone = false;
      m_NextPage = false;
      OnImageStart(std::move(msg));
      break;
    case OXA_MSG_IMAGE: OnImageData(std::move(msg)); break;
    case OXA_MSG_IMAGE_DONE:
      m_ImageDone = true;
      OnImageDone(std::move(msg));
      break;
    case OXA_MSG_NEXT_INFORMATION: OnNextInformation(std::move(msg)); break;
    case OXA_MSG_NEXT_PAGE:
      m_NextPage = true;
      OnNextPage(std::move(msg));
      break;
    case OXA_MSG_BATCH_DONE:
      // Set before the handler runs, so that if OnBatchDone throws, UnknownErrorProcess does not
      // wait for a second BATCH_DONE.
      m_BatchDone = true;
      OnBatchDone(std::move(msg));
      break;
    case OXA_MSG_ERROR:
      m_Error = true;
      OnError(std::move(msg));
      break;
    case OXA_MSG_TAG_LONG: OnTagLong(std::move(msg)); break;
    case OXA_MSG_TAG_POINTER: OnPointer(std::move(msg)); break;
    case OXA_MSG_SEMAPHORE: OnSemaphore(std::move(msg)); break;
    default: Forward(std::move(msg)); break;
  }
  return id;
}

void COxaProcess::PopUntilBatchDone() { Drain(true); }

void COxaProcess::Drain(bool forward) {
  for (;;) {
    OxaMsgPtr msg;
    if (!PopInput(msg)) {
      Trace("PopUntilBatchDone !m_PopQueue.Pop(msg) || msg == NULL");
      return;
    }
    if (msg->GetID() != OXA_MSG_BATCH_DONE) continue;
    m_BatchDone = true;
    if (forward) OnBatchDone(std::move(msg));
    return;
  }
}

void COxaProcess::UnknownErrorProcess() {
  // What this stage was told before the failure decides whether the input still holds the rest of
  // the batch.
  const bool inputEnded = m_BatchDone;
  // ExecuteProcess calls this from its catch blocks, where a new exception would escape it.
  try {
    Trace("throw error: UnknownErrorProcess");
    if (OxaMsgPtr error = MakeUnknownErrorMsg()) Forward(std::move(error));
    if (!Forward(std::make_unique<COxaMsg>(OXA_MSG_BATCH_DONE))) Trace("COxaProcess::UnknownErrorProcess error");
    if (!inputEnded) Drain(false);
  } catch (...) {
    // Out of memory while reporting a failure: nothing more can be sent.
  }
}

void COxaProcess::OnImageStart(OxaMsgPtr msg) {
  m_Error = false;
  Forward(std::move(msg));
}

void COxaProcess::OnBatchDone(OxaMsgPtr msg) {
  m_BatchDone = true;
  Forward(std::move(msg));
}

void COxaProcess::OnAbort(OxaMsgPtr msg) {
  // Goes first, because the drain may block until the producer sends BATCH_DONE, and the ABORT
  // would be held back that long.
  Forward(std::move(msg));
  PopUntilBatchDone();
}

bool COxaProcess::Forward(OxaMsgPtr msg) { return m_PushQueue.Push(msg, platform::INFINITE); }
