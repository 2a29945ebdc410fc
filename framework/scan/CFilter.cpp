/*
 * Runs a scan's stages as a chain: the manager gives each filter the queue of the node before it
 * as input, and a CFilter's thread takes items, hands them by type to a handler and puts results
 * into its own node's queue. The links are made while filters are added, so the chain has to be
 * complete before Start. It ends by its items: a scan done or a final error passes from stage to
 * stage and ends the threads Join waits for.
 */
#include "framework/scan/CFilter.h"

#include "framework/SDKErrors.h"
#include "host/isis/runtime/Dv1.h"
#include "platform/ui/MessageBox.h"

CBaseFilter::~CBaseFilter() {
  // A derived filter joins in its own destructor when its Run uses its members; this is the
  // last line of defence against a thread outliving its object.
  if (m_Thread.joinable()) m_Thread.join();
}

bool CBaseFilter::Start() {
  // joinable stays true after Run has returned, until Join; a stage that has ended must be joined
  // before it can start again.
  if (m_Thread.joinable()) {
    // A second thread on the same queues would take every other item; the first one stays.
    platform::ui::MessageBoxA(nullptr, "Filter thread already started", "Error", 0);
    return false;
  }
  m_Thread = std::thread([this] { ThreadBody(); });
  return true;
}

void CBaseFilter::Join() {
  if (m_Thread.joinable()) m_Thread.join();
}

void CBaseFilter::ThreadBody() {
  int32_t code = 0;
  // An exception that left the thread's function would end the process, so a throw becomes an
  // error item for the next stage.
  try {
    Run();
    return;
  } catch (...) {
    code = IsisCaughtCode();
  }
  if (!m_Output) return;
  try {
    m_Output->Put(std::make_unique<SDKMsgErrorC>(code));
  } catch (...) {
    // An aborted output queue keeps the item and throws: the stage after this one has it.
  }
}

std::unique_ptr<SDKMsgC> CBaseFilter::Get(int32_t timeoutMs, SDKAbortCallback abort, int32_t reserved) {
  if (!m_Input) return nullptr;
  return m_Input->Get(timeoutMs, abort, reserved);
}

void CBaseFilter::Put(std::unique_ptr<SDKMsgC> item) {
  if (m_Output) m_Output->Put(std::move(item));
}

void CFilter::Run() {
  for (;;) {
    // -1 waits without limit, so null is no time-out here; it comes when the filter has no input
    // queue.
    std::unique_ptr<SDKMsgC> item = Get(-1, {}, 0);
    if (!item) return;
    const int32_t answer = Dispatch(std::move(item));
    if (answer == kFilterEnd) return;
    if (answer != kFilterSkipPage) continue;
    for (;;) {
      std::unique_ptr<SDKMsgC> skipped = Get(-1, {}, 0);
      if (!skipped) return;
      // Handlers are not asked here, so a batch separator ends the stage too, unlike in OnError.
      const int32_t type = skipped->GetType();
      if (type == SDK_MSG_SCAN_DONE || type == SDK_MSG_ERROR) {
        // The end of the scan still reaches the stages after this one.
        Put(std::move(skipped));
        return;
      }
    }
  }
}

int32_t CFilter::Dispatch(std::unique_ptr<SDKMsgC> item) {
  switch (item->GetType()) {
    case SDK_MSG_WINDOW_START: return OnWindowStart(std::move(item));
    case SDK_MSG_WINDOW_DONE: return OnWindowDone(std::move(item));
    case SDK_MSG_TAG_LONG: return OnTagLong(std::move(item));
    case SDK_MSG_DATA: return OnData(std::move(item));
    case SDK_MSG_ERROR: return OnError(std::move(item));
    case SDK_MSG_SCAN_DONE: return OnScanDone(std::move(item));
    case SDK_MSG_TAG_ASCII: return OnTagText(std::move(item));
    case SDK_MSG_TAG_RAT: return OnTagRat(std::move(item));
    case SDK_MSG_BARDATAREADY: return OnBardataReady(std::move(item));
    case SDK_MSG_NEXTPAGE: return OnNextPage(std::move(item));
    case SDK_MSG_ENDORSER_DATA_START: return OnEndorserDataStart(std::move(item));
    case SDK_MSG_ENDORSER_DATA_READY: return OnEndorserDataReady(std::move(item));
    default: return PassOn(std::move(item));
  }
}

int32_t CFilter::OnScanDone(std::unique_ptr<SDKMsgC> item) {
  Put(std::move(item));
  return kFilterEnd;
}

int32_t CFilter::OnError(std::unique_ptr<SDKMsgC> item) {
  const SDKMsgErrorC* error = SDKMsgAsError(item.get());
  const bool separator = error && error->GetCode() == ZIZ_ERR_BATCHSEP;
  Put(std::move(item));
  return separator ? kFilterGoOn : kFilterEnd;
}

CFilterNode::CFilterNode(std::unique_ptr<CBaseFilter> f) : filter(std::move(f)) {
  queue.SetLimit(SDKMaxByteQueueC::kNoLimit);
}

CFilterNode::~CFilterNode() {
  // The thread writes into queue, which is destroyed before filter, so it has to end first.
  if (filter) filter->Join();
  // The queue deletes the items still in it.
}

CFilterManager::~CFilterManager() { Clear(); }

void CFilterManager::AddFilter(std::unique_ptr<CBaseFilter> filter) {
  if (!filter) IsisThrow(ERR_BAD_ARGUMENT);
  // Asked before the node is appended; afterwards GetOutput would name the new node's own queue
  // and the stage would read what it writes.
  SDKQueueC* input = GetOutput();
  auto node = std::make_unique<CFilterNode>(std::move(filter));
  node->filter->SetInput(input);
  node->filter->SetOutput(&node->queue);
  m_Nodes.push_back(std::move(node));
}

void CFilterManager::Start() {
  Dv1RegisterFilterManager(this);
  for (auto& node : m_Nodes) node->filter->Start();
}

void CFilterManager::Join() {
  for (auto& node : m_Nodes) node->filter->Join();
}

void CFilterManager::Clear() {
  // A stage reads the queue inside the node before it, and a node's destructor joins just its own
  // filter, so all threads must end before the first node goes.
  Join();
  m_Nodes.clear();
}

void CFilterManager::SetSource(SDKQueueC* queue) {
  m_Source = queue;
  // Later stages read the queue of the node before them; the first took m_Source, perhaps still
  // null, when it was added.
  if (!m_Nodes.empty()) m_Nodes.front()->filter->SetInput(queue);
}

SDKQueueC* CFilterManager::GetOutput() const { return m_Nodes.empty() ? m_Source : &m_Nodes.back()->queue; }

void CFilterManager::AbortProducers(int32_t code) {
  for (auto& node : m_Nodes) node->queue.AbortProducers(code);
}

void CFilterManager::ResumeProducers() {
  for (auto& node : m_Nodes) node->queue.ResumeProducers();
}
