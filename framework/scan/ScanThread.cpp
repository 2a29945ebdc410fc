// The scan thread and the filter stages around it: which stages a scan uses, their threads, and
// the thread that runs the engine. Every job handed to a thread here ends with its queue's last
// item and is waited for by EndScanThreads; the threads stay for the next scan.
#include <functional>
#include <system_error>

#include "framework/SDKErrors.h"
#include "framework/device/SDKDevC.h"
#include "framework/driver/SDKDriverBaseC.h"

namespace {

// The filter framework's stage that runs the driver's sub-pipe on the manager's thread.
class CMainFilter final : public CFilter {
 public:
  explicit CMainFilter(SDKDriverBaseC* driver) : m_Driver(driver) {}
  ~CMainFilter() override { Join(); }
  void Run() override { m_Driver->FilterThreadProc(); }

 private:
  SDKDriverBaseC* m_Driver;
};

// Runs a stage body; when it ends by a throw, its output still gets a last item.
template <class Body>
void RunStage(SDKQueueC& out, Body body) {
  int32_t code = 0;
  try {
    body();
    return;
  } catch (...) {
    code = IsisCaughtCode();
  }
  try {
    out.Put(std::make_unique<SDKMsgErrorC>(code));
  } catch (...) {
    // An aborted queue keeps the item: it is there.
  }
}

// Hands a job to a kept thread; fails as starting a thread for it would have.
void RunOnKept(platform::KeptThread& thread, std::function<void()> job) {
  if (!thread.Run(std::move(job))) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

}  // namespace

bool SDKDriverBaseC::IsScanIdle() const noexcept {
  const SDKScanState& s = m_Scan;
  if (s.scanThread.HasJob()) return false;
  for (const platform::KeptThread& worker : s.workers) {
    if (worker.HasJob()) return false;
  }
  return true;
}

void SDKDriverBaseC::AddFilter(std::unique_ptr<CBaseFilter> filter) { m_Scan.filters.AddFilter(std::move(filter)); }

void SDKDriverBaseC::StartFilterThreads() {
  SDKScanState& s = m_Scan;
  s.subPipeIn = s.filters.GetOutput();
  s.filters.AddFilter(std::make_unique<CMainFilter>(this));
  s.subPipeOut = s.filters.GetOutput();
  s.subPipeStart = std::make_unique<platform::Event>(platform::EventReset::Manual);
  s.subPipeDone = std::make_unique<platform::Event>(platform::EventReset::Manual);
  s.filterThreadsStarted = true;
}

void SDKDriverBaseC::SetUpFilterStages() {
  SDKScanState& s = m_Scan;
  s.firstIn = s.subPipeIn = s.secondIn = s.subPipeOut = nullptr;
  s.subPipeStart.reset();
  s.subPipeDone.reset();
  s.filterThreadsStarted = false;
  if (m_ScanOptions.directOutput) {
    s.qOutput = &s.qScan;
    return;
  }
  SDKQueueC* const source = m_ScanOptions.noScanThread ? static_cast<SDKQueueC*>(&s.qSpare) : &s.qScan;
  s.filters.Clear();
  s.filters.SetSource(source);
  OnFilterChainSetup();

  const bool subPipe = !GetFilterPipeSpec().empty();
  const bool hasFilters = s.filters.Count() > 0;
  SDKQueueC* current = source;
  if (m_ScanOptions.firstCustomStage) {
    s.firstIn = current;
    current = &s.qFirstStage;
  }
  if (subPipe && !hasFilters) {
    s.subPipeIn = current;
    s.subPipeOut = &s.qSubPipe;
    current = &s.qSubPipe;
    s.subPipeStart = std::make_unique<platform::Event>(platform::EventReset::Manual);
    s.subPipeDone = std::make_unique<platform::Event>(platform::EventReset::Manual);
  }
  if (m_ScanOptions.secondCustomStage) {
    s.secondIn = current;
    current = &s.qSecondStage;
  }
  if (hasFilters) {
    // The driver's filters come last; they were added before the chain in front was known.
    s.filters.SetSource(current);
    if (subPipe) StartFilterThreads();
    current = s.filters.GetOutput();
  }
  s.qOutput = current;

  if (s.subPipeOut == &s.qSubPipe) {
    RunOnKept(s.workers[0], [this] { RunStage(m_Scan.qSubPipe, [this] { FilterThreadProc(); }); });
  }
  if (s.firstIn) {
    RunOnKept(s.workers[1], [this] {
      RunStage(m_Scan.qFirstStage, [this] { CustomFilterPages(*m_Scan.firstIn, m_Scan.qFirstStage); });
    });
  }
  if (s.secondIn) {
    RunOnKept(s.workers[2], [this] {
      RunStage(m_Scan.qSecondStage, [this] { CustomFilterPagesBack(*m_Scan.secondIn, m_Scan.qSecondStage); });
    });
  }
  if (hasFilters) s.filters.Start();
}

void SDKDriverBaseC::StartScanThread() {
  SDKScanState& s = m_Scan;
  if (m_ScanOptions.noScanThread) {
    s.scanning = false;
    SetScanning(false);
    if (s.subPipeStart) s.subPipeStart->Set();
    return;
  }
  RunOnKept(s.scanThread, [this] { ScanThreadProc(); });
}

void SDKDriverBaseC::OnScanThreadStart() {
  if (m_Scan.subPipeStart) m_Scan.subPipeStart->Set();
}

void SDKDriverBaseC::ScanThreadProc() {
  SDKScanState& s = m_Scan;
  SetScanThreadId(std::this_thread::get_id());
  std::unique_ptr<SDKMsgC> last;
  bool deviceTaken = false;
  try {
    OnScanThreadStart();
    GetDevice().SetScanActive(1);
    GetDevice().AddRef();
    deviceTaken = true;
    ScanPages(s.pagesToScan, s.startMode);
    last = std::make_unique<SDKMsgScanDoneC>();
  } catch (int code) {
    if (code != 0) last = std::make_unique<SDKMsgErrorC>(code < 0 ? code : ZIZ_ERR_SOFTWARE);
  } catch (...) {
    last = std::make_unique<SDKMsgErrorC>(IsisCaughtCode());
  }
  if (last) {
    try {
      // Straight into the queue: the end of the scan must reach the application.
      s.qScan.Put(std::move(last));
    } catch (...) {
      // An aborted queue keeps the item.
    }
  }
  if (s.subPipeStart) s.subPipeStart->Set();  // a sub-pipe that never saw the start runs now
  if (s.subPipeDone) s.subPipeDone->Wait();
  s.scanning = false;
  SetScanning(false);
  try {
    OnScanThreadEnd();
  } catch (...) {
    // The batch is over; its end hook cannot change that.
  }
  SetScanThreadId({});
  FreeScanCopyAll();
  try {
    GetDevice().SetScanActive(0);
    if (deviceTaken) GetDevice().Release();
  } catch (...) {
    // The device part's own failure at the end is not the scan's.
  }
}

void SDKDriverBaseC::CustomFilterPages(SDKQueueC& in, SDKQueueC& out) {
  bool inPage = false;
  for (;;) {
    std::unique_ptr<SDKMsgC> item = in.Get(-1, {}, 0);
    if (!item) IsisThrow(ZIZ_ERR_SOFTWARE);
    const int32_t type = item->GetType();
    if (type == SDK_MSG_SCAN_DONE || (type == SDK_MSG_ERROR && SDKMsgAsError(item.get())->GetCode() != ZIZ_ERR_BATCHSEP)) {
      out.Put(std::move(item));
      return;
    }
    if (type == SDK_MSG_WINDOW_START) inPage = true;
    if ((type == SDK_MSG_DATA || type == SDK_MSG_WINDOW_DONE) && !inPage) IsisThrow(ZIZ_ERR_SOFTWARE);
    if (type == SDK_MSG_WINDOW_DONE || type == SDK_MSG_ERROR) inPage = false;
    out.Put(std::move(item));
  }
}

void SDKDriverBaseC::CustomFilterPagesBack(SDKQueueC& in, SDKQueueC& out) { CustomFilterPages(in, out); }
