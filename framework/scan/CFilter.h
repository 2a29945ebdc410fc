#pragma once
// The filter framework: stages that each run on a thread of their own and pass queue items from
// an input queue to an output queue. Stages share nothing but their queues.
//
// A stage promises: it takes items until a null item, an error other than a batch separator, or
// the scan done, and whatever way it ends (a handler's answer, a thrown code), the last item it
// puts into its output is an error or the scan done, so that the stage after it never waits for
// ever. A stage started twice keeps its first thread and refuses the second start.

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "framework/queue/SDKMaxByteQueueC.h"
#include "framework/queue/SDKMsgC.h"

class CBaseFilter {
 public:
  CBaseFilter() = default;
  virtual ~CBaseFilter();
  CBaseFilter(const CBaseFilter&) = delete;
  CBaseFilter& operator=(const CBaseFilter&) = delete;

  // The thread body.
  virtual void Run() = 0;
  // Starts the thread; false (and a trace box "Filter thread already started") when it runs.
  virtual bool Start();
  // Waits for the thread without time-out.
  virtual void Join();
  bool IsStarted() const { return m_Thread.joinable(); }
  // The next input item (null without input queue).
  virtual std::unique_ptr<SDKMsgC> Get(int32_t timeoutMs, SDKAbortCallback abort, int32_t reserved);
  // Into the output queue (deleted without one).
  virtual void Put(std::unique_ptr<SDKMsgC> item);
  virtual void SetInput(SDKQueueC* queue) { m_Input = queue; }
  virtual void SetOutput(SDKQueueC* queue) { m_Output = queue; }
  SDKQueueC* GetInput() const { return m_Input; }
  SDKQueueC* GetOutput() const { return m_Output; }

 protected:
  // Runs Run and puts an error item with the code into the output when it ends by a throw.
  void ThreadBody();

 private:
  SDKQueueC* m_Input = nullptr;
  SDKQueueC* m_Output = nullptr;
  std::thread m_Thread;
};

// Answers of the item handlers.
enum : int32_t {
  kFilterGoOn = 0,
  kFilterSkipPage = -1,  // take and delete items up to the end of the scan
  kFilterEnd = -2,
};

// A stage whose handlers pass every item on; the scan done ends it, and so does an error other
// than a batch separator.
class CFilter : public CBaseFilter {
 public:
  void Run() override;
  virtual int32_t Dispatch(std::unique_ptr<SDKMsgC> item);

  virtual int32_t OnTagLong(std::unique_ptr<SDKMsgC> item) { return PassOn(std::move(item)); }
  virtual int32_t OnTagRat(std::unique_ptr<SDKMsgC> item) { return PassOn(std::move(item)); }
  virtual int32_t OnTagText(std::unique_ptr<SDKMsgC> item) { return PassOn(std::move(item)); }
  virtual int32_t OnBardataReady(std::unique_ptr<SDKMsgC> item) { return PassOn(std::move(item)); }
  virtual int32_t OnEndorserDataStart(std::unique_ptr<SDKMsgC> item) { return PassOn(std::move(item)); }
  virtual int32_t OnEndorserDataReady(std::unique_ptr<SDKMsgC> item) { return PassOn(std::move(item)); }
  virtual int32_t OnData(std::unique_ptr<SDKMsgC> item) { return PassOn(std::move(item)); }
  virtual int32_t OnWindowStart(std::unique_ptr<SDKMsgC> item) { return PassOn(std::move(item)); }
  virtual int32_t OnWindowDone(std::unique_ptr<SDKMsgC> item) { return PassOn(std::move(item)); }
  virtual int32_t OnNextPage(std::unique_ptr<SDKMsgC> item) { return PassOn(std::move(item)); }
  virtual int32_t OnScanDone(std::unique_ptr<SDKMsgC> item);
  virtual int32_t OnError(std::unique_ptr<SDKMsgC> item);

 protected:
  int32_t PassOn(std::unique_ptr<SDKMsgC> item) {
    Put(std::move(item));
    return kFilterGoOn;
  }
};

// A filter in the manager's chain, with the queue it writes.
struct CFilterNode {
  explicit CFilterNode(std::unique_ptr<CBaseFilter> f);
  // Joins the filter, deletes the items left in its queue, then the filter.
  ~CFilterNode();

  std::unique_ptr<CBaseFilter> filter;
  SDKMaxByteQueueC queue;
};

class CFilterManager {
 public:
  CFilterManager() = default;
  virtual ~CFilterManager();
  CFilterManager(const CFilterManager&) = delete;
  CFilterManager& operator=(const CFilterManager&) = delete;

  // Appends a stage: its input is the previous stage's queue (the source for the first).
  virtual void AddFilter(std::unique_ptr<CBaseFilter> filter);
  // Registers the manager with the runtime and starts every stage's thread.
  virtual void Start();
  virtual void Join();
  // Join, then deletes every stage.
  virtual void Clear();
  // The last stage's queue, or the source without stages.
  virtual SDKQueueC* GetOutput() const;
  // The queue the first stage reads (also for a stage added before).
  virtual void SetSource(SDKQueueC* queue);
  virtual int32_t Count() const { return static_cast<int32_t>(m_Nodes.size()); }
  virtual void SetOption(int32_t value) { m_Option = value; }
  virtual int32_t GetOption() const { return m_Option; }
  // Ends every producer wait of the stages' queues (a torn-down scan), and undoes it.
  void AbortProducers(int32_t code);
  void ResumeProducers();

 private:
  std::vector<std::unique_ptr<CFilterNode>> m_Nodes;
  SDKQueueC* m_Source = nullptr;
  int32_t m_Option = 0;
};
