#pragma once
// What the scan engine keeps inside the driver object: the queues between the scan thread, the
// filter stages and the application, the threads, and the flags the two sides share.
//
// The application's thread starts and ends a scan and reads the output queue; the scan thread
// fills the scan queue; filter stages sit in between. Every flag that one thread writes and
// another reads is atomic. Every job handed to a thread here is waited for by EndScanThreads.

#include <atomic>
#include <cstdint>
#include <memory>

#include "framework/datapath/SDKFixJPEGQueueC.h"
#include "framework/queue/SDKMaxByteQueueC.h"
#include "framework/queue/SDKQueueC.h"
#include "framework/scan/CFilter.h"
#include "platform/sync/Event.h"
#include "platform/thread/KeptThread.h"

// Start modes of a scan.
inline constexpr int32_t kSDKStartAtStack = 4096;
inline constexpr int32_t kSDKStartAtPage = 8192;

// Scan states of the application's side.
enum : int32_t {
  kSDKScanIdle = 0,
  kSDKScanRunning = 1,     // the engine runs, no page is open
  kSDKScanPageReady = 2,   // a window start was taken
  kSDKScanDelivering = 3,  // a data or error item is being handed out
};

// Tags the engine reads and writes by number.
enum : uint16_t {
  kSDKTagJobSepSeen = 5925,     // a long item with a non-zero value: a job separator was seen
  kSDKTagFeedMode = 4192,
  kSDKTagFeedCheck = 4193,
  kSDKTagSideWindow = 1690,     // the Window tag, and the item that follows each page's side
  kSDKTagSeparatorData = 30785,
  kSDKTagRawCompression = 30788,
};

// Feeder tag bits.
enum : uint32_t {
  kSDKFeederPresent = 1u << 0,
  kSDKFlatbedPresent = 1u << 1,
  kSDKFeederSensesPaper = 1u << 16,
  kSDKFeederNoStackCheck = 1u << 18,
  kSDKFeederCanStop = 1u << 27,
};

// Options of a driver class (all off in the framework).
struct SDKScanOptions {
  bool firstCustomStage = false;
  bool secondCustomStage = false;
  bool directOutput = false;  // the application reads the scan queue itself
  bool noScanThread = false;
};

struct SDKScanState {
  SDKScanState() {
    qSpare.SetLimit(SDKMaxByteQueueC::kNoLimit);
  }
  // The driver ends its scan first (EndDriver); this only keeps a thread from outliving its queues.
  ~SDKScanState() {
    cancelRequested = true;
    for (SDKMaxByteQueueC* q : {static_cast<SDKMaxByteQueueC*>(&qScan), &qFirstStage, &qSubPipe, &qSecondStage}) {
      q->AbortProducers(-4526);
    }
    scanThread.Wait();
    for (platform::KeptThread& worker : workers) worker.Wait();
  }
  SDKScanState(const SDKScanState&) = delete;
  SDKScanState& operator=(const SDKScanState&) = delete;

  // ---- Queues ----
  SDKFixJPEGQueueC qScan;           // the scan queue and its data path
  SDKMaxByteQueueC qFirstStage;     // output of the first custom stage
  SDKMaxByteQueueC qSubPipe;        // output of the sub-pipe
  SDKMaxByteQueueC qSecondStage;    // output of the second custom stage
  SDKMaxByteQueueC qSpare;          // source of the stages without a scan thread
  SDKQueueC qHeld;                  // tag items that travel with the end of the sheet
  std::atomic<SDKQueueC*> qOutput{&qScan};  // what the application reads
  // Inputs and outputs of the worker stages; null when the stage is not used.
  SDKQueueC* firstIn = nullptr;
  SDKQueueC* subPipeIn = nullptr;
  SDKQueueC* secondIn = nullptr;
  SDKQueueC* subPipeOut = nullptr;

  // ---- Delivering ----
  std::unique_ptr<SDKMsgC> delivering;
  uint32_t readPosition = 0;

  // ---- Threads ----
  // Kept from sheet to sheet: a job per scan, not a thread per scan.
  platform::KeptThread scanThread;
  platform::KeptThread workers[3];  // sub-pipe, first custom stage, second custom stage
  std::unique_ptr<platform::Event> subPipeStart;
  std::unique_ptr<platform::Event> subPipeDone;
  CFilterManager filters;
  bool filterThreadsStarted = false;

  // ---- Batch ----
  std::atomic<int32_t> pagesToScan{-1};
  std::atomic<int32_t> startMode{kSDKStartAtStack};
  std::atomic<bool> twoSided{false};
  std::atomic<bool> frontFirst{true};
  std::atomic<int32_t> currentWindow{0};
  std::atomic<int32_t> jobSepMode{0};
  std::atomic<int32_t> discardedPages{0};

  // ---- Flags ----
  std::atomic<bool> scanning{false};
  std::atomic<bool> feeding{false};
  std::atomic<bool> reading{false};
  std::atomic<bool> endWindowAfterPage{false};
  std::atomic<bool> endAfterPage{false};
  std::atomic<bool> skipWindowStart{false};
  std::atomic<bool> scanAhead{false};
  std::atomic<bool> jobSepSeen{false};
  std::atomic<bool> cancelRequested{false};
  std::atomic<bool> stopRequested{false};
  // A stop was asked for this scan; unlike the request, the driver's batch finish leaves it.
  std::atomic<bool> stopAsked{false};
  std::atomic<bool> subPipeRunning{false};
  bool stopServed = false;    // the scan thread's own: ScanStop was called for this batch
  bool cancelServed = false;  // and ScanCancel
};
