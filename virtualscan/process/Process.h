#pragma once
// COxaProcess: one stage of the message pipeline. It pops messages from its input queue, hands each
// to the handler of its id, and forwards to its output queue what the handler does not consume.
// The edit stage runs ExecuteProcess on its own thread for a whole batch; the driver-side stage pumps
// single messages with DispatchMessage from inside the driver's READ answers.
//
// Contract of every stage:
// - A handler receives its message and owns it: it deletes it, keeps it, or forwards it.
// - Nothing thrown leaves ExecuteProcess: after a failure the output receives an ERROR (sense
//   7/01/00) and one BATCH_DONE, and the input is drained to its BATCH_DONE so that the producer is
//   never left blocked on a full queue. The batch's own BATCH_DONE then ends the drain unforwarded,
//   so the next batch does not find a stale one.
// - ABORT is forwarded and then discards everything up to the end of the batch; that BATCH_DONE is
//   forwarded as usual.

#include <cstdint>
#include <memory>

#include "virtualscan/VsTypes.h"
#include "virtualscan/process/Queue.h"

class COxaProcess {
 public:
  // Neither queue is owned; both must outlive the process.
  COxaProcess(COxaQueue& popQueue, COxaQueue& pushQueue) : m_PopQueue(popQueue), m_PushQueue(pushQueue) {}
  COxaProcess(const COxaProcess&) = delete;
  COxaProcess& operator=(const COxaProcess&) = delete;
  virtual ~COxaProcess() = default;

  // Runs the batch loop until a BATCH_DONE (or a failed pop); the id of the last message handled.
  virtual uint32_t ExecuteProcess();
  // Clears the error and batch-done flags.
  virtual void Reset();

  // Pops one message (waiting for ever) and hands it to its handler; its id. A failed pop or an
  // empty message gives OXA_MSG_BATCH_DONE and handles nothing. A message put back is taken first.
  uint32_t DispatchMessage();
  // Hands one message to its handler; its id.
  uint32_t HandleMessage(OxaMsgPtr msg);
  // Discards the input up to its BATCH_DONE, which goes to OnBatchDone.
  void PopUntilBatchDone();
  // The stage's last word after an unexpected failure (see the contract above).
  void UnknownErrorProcess();

  bool IsEnd() const { return m_Error || m_BatchDone; }
  bool IsError() const { return m_Error; }
  bool IsBatchDone() const { return m_BatchDone; }
  bool IsImageDone() const { return m_ImageDone; }
  bool IsNextPage() const { return m_NextPage; }
  VSSide GetSide() const { return m_Side; }

 protected:
  virtual void OnBatchStart(OxaMsgPtr msg) { Forward(std::move(msg)); }
  virtual void OnImageStart(OxaMsgPtr msg);
  virtual void OnImageData(OxaMsgPtr msg) { Forward(std::move(msg)); }
  virtual void OnImageDone(OxaMsgPtr msg) { Forward(std::move(msg)); }
  virtual void OnBatchDone(OxaMsgPtr msg);
  virtual void OnError(OxaMsgPtr msg) { Forward(std::move(msg)); }
  virtual void OnNextInformation(OxaMsgPtr msg) { Forward(std::move(msg)); }
  virtual void OnNextPage(OxaMsgPtr msg) { Forward(std::move(msg)); }
  virtual void OnPointer(OxaMsgPtr msg) { Forward(std::move(msg)); }
  virtual void OnTagLong(OxaMsgPtr msg) { Forward(std::move(msg)); }
  virtual void OnAbort(OxaMsgPtr msg);
  virtual void OnSemaphore(OxaMsgPtr msg) { Forward(std::move(msg)); }

  // Pushes to the output queue, waiting for ever; false when the queue refused the message (it is
  // then deleted here).
  bool Forward(OxaMsgPtr msg);
  // The next input message, the one put back first; false when the queue fails.
  bool PopInput(OxaMsgPtr& msg);
  // A message popped ahead of its turn, handled by the next DispatchMessage.
  void PutBack(OxaMsgPtr msg) { m_Held = std::move(msg); }

  COxaQueue& m_PopQueue;
  COxaQueue& m_PushQueue;
  VSSide m_Side = FRONT;
  VSImageStatus m_ImageStatus = FIRST_IMAGE;
  bool m_Error = false;
  bool m_BatchDone = true;
  bool m_ImageDone = false;
  bool m_NextPage = false;
  OxaMsgPtr m_Held;

 private:
  // Pops up to the BATCH_DONE; it goes to OnBatchDone when forward is set, else it is only noted.
  void Drain(bool forward);
};
