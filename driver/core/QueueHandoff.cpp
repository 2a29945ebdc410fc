// Queue hand-off of the common driver: every item that crosses its threads is traced in one
// format, a producer stops at once when its consumer is gone, and the checks between sheets for
// the operator's stop and separation requests.
#include <cinttypes>
#include <cstdio>
#include <string>

#include "driver/core/OxaDriverC.h"
#include "driver/core/OxaMsgPointerC.h"
#include "driver/core/TraceLog.h"
#include "framework/SDKErrors.h"
#include "framework/tags/SDKTagBaseC.h"
#include "platform/time/Clock.h"

namespace {

constexpr int32_t kTagVornDriverPointer = 2169;
constexpr uint32_t kPanelStopKey = 0x20000;
constexpr uint32_t kPanelStartKey = 0x10000;
constexpr uint32_t kPanelNewFile = 0x40000;
// The longest single wait for the filter thread; after it the drain loop looks at m_qExtra again.
constexpr int64_t kFilterThreadWaitMs = 1000;

// Text beyond 511 characters is cut off, not an error. The arguments go straight to snprintf, so
// strings must be passed as char pointers.
std::string Format(const char* format, auto... args) {
  char text[512];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

// " : " and the bytes: up to 20 all, else the first 10, "... " and the last 10.
std::string HexDump(const uint8_t* bytes, uint32_t size) {
  std::string out = " : ";
  auto add = [&](uint32_t from, uint32_t to) {
    for (uint32_t i = from; i < to; ++i) out += Format("%02X ", bytes[i]);
  };
  if (size <= 20) {
    add(0, size);
  } else {
    add(0, 10);
    out += "... ";
    // The size is above 20 here, so the subtraction cannot wrap and the two parts do not overlap.
    // Of 21 bytes just the middle one is left out.
    add(size - 10, size);
  }
  return out;
}

}  // namespace

// ---- Trace ----

const char* OxaDriverC::QueueTraceName(const SDKQueueC* queue) const {
  if (!queue) return "(null)";
  if (queue == &const_cast<OxaDriverC*>(this)->ScanQueue()) return "pM->m_qScan.";
  if (queue == &m_qExtra) return "pM->m_qExtra.";
  if (queue == &m_qExtInfo) return "pM->m_qExtInfo.";
  return "Unknown.";
}

// Only reads the item and does not take it over. A null item is allowed, since GetBuffer also
// traces a wait that brought nothing.
std::string OxaDriverC::DescribeQueueItem(const SDKMsgC* item) {
  if (!item) return "(null)";
  auto tagName = [&](int32_t number) {
    char name[256] = "";
    // A failed lookup and an empty name both fall back to the tag number in hex.
    if (GetTagName(static_cast<uint32_t>(number), name, sizeof name, 0) < 0 || !name[0]) {
      std::snprintf(name, sizeof name, "%X", static_cast<unsigned>(number));
    }
    return std::string(name);
  };
  switch (item->GetType()) {
    case SDK_MSG_WINDOW_START:
      return Format("SDKMsgWindowStartC(bStarted = %s)",
                    static_cast<const SDKMsgWindowStartC*>(item)->GetValue() ? "TRUE" : "FALSE");
    case SDK_MSG_WINDOW_DONE: return "SDKMsgWindowDoneC";
    case SDK_MSG_TAG_LONG: {
      const SDKMsgTagLongC* tag = SDKMsgAsTagLong(item);
      if (!tag) return "Unknown";
      // The value is the address of a wrapped message, so that message is described in turn. It
      // must still be alive, which is why PutBuffer traces before it hands the item over.
      if (tag->GetTag() == TAG_VORN_DRIVER_MSGPTR) {
        const auto* carried = reinterpret_cast<const SDKMsgC*>(tag->GetValue());
        return "OxaMsgPointerC(" + DescribeQueueItem(carried) + ")";
      }
      // The value is cut to 32 bits for the trace, so a record's address may show only its low
      // half; the suffix below marks such a value as an address.
      std::string text = Format("SDKMsgTagLongC(%s(%#x), %d)", tagName(tag->GetTag()).c_str(),
                                static_cast<unsigned>(tag->GetTag()), static_cast<int32_t>(tag->GetValue()));
      if (tag->GetTag() == kTagVornDriverPointer) text += " (record)";
      return text;
    }
    case SDK_MSG_DATA: {
      const SDKMsgDataBaseC* data = SDKMsgAsData(item);
      if (!data) return "Unknown";
      std::string text = Format("SDKMsgDataC(Size = %d)", static_cast<int32_t>(data->GetSize()));
      if (data->GetSize() > 0) text += HexDump(data->GetData(), data->GetSize());
      return text;
    }
    case SDK_MSG_ERROR: {
      const SDKMsgErrorC* error = SDKMsgAsError(item);
      char errorText[256] = "";
      GetErrorText(error->GetCode(), errorText, sizeof errorText);
      return Format("SDKMsgErrorC(%s(%d))", errorText, error->GetCode());
    }
    case SDK_MSG_SCAN_DONE: return "SDKMsgScanDoneC";
    case SDK_MSG_TAG_ASCII: {
      const auto* text = static_cast<const SDKMsgTagAsciiC*>(item);
      // The text is limited to 127 characters so that a long one cannot crowd out the rest of the
      // line.
      return Format("SDKMsgTagAsciiC(%s(%#x), \"%.127s\")", tagName(text->GetTag()).c_str(),
                    static_cast<unsigned>(text->GetTag()), text->GetText());
    }
    case SDK_MSG_TAG_RAT: {
      const auto* rat = static_cast<const SDKMsgTagRatC*>(item);
      return Format("SDKMsgTagRatC(%s(%#x), %d/%d)", tagName(rat->GetTag()).c_str(),
                    static_cast<unsigned>(rat->GetTag()), rat->GetNumerator(), rat->GetDenominator());
    }
    case SDK_MSG_BARDATAREADY: return "SDKMsgBardataReadyC";
    case SDK_MSG_NEXTPAGE: return "SDKMsgNextPageC";
    default: return "Unknown";
  }
}

// ---- Hand-off ----

std::unique_ptr<SDKMsgC> OxaDriverC::GetBuffer(SDKQueueC* queue, int32_t timeoutMs, SDKAbortCallback abort,
                                               int32_t reserved) {
  if (!queue) IsisThrow(ERR_BAD_ARGUMENT);
  // The result may be null; it is traced and returned like any other.
  std::unique_ptr<SDKMsgC> item = queue->Get(timeoutMs, abort, reserved);
  if (IsTraceLogOn()) {
    WriteTraceLogF("%sGetBuffer(%d, %08x, %08x) return %s", QueueTraceName(queue), timeoutMs,
                   static_cast<unsigned>(reinterpret_cast<uintptr_t>(abort.proc)), static_cast<unsigned>(reserved),
                   DescribeQueueItem(item.get()).c_str());
  }
  return item;
}

// The item is taken by reference and moved only at the Put. If a check throws before that, the
// caller still owns it.
void OxaDriverC::PutBuffer(SDKQueueC* queue, std::unique_ptr<SDKMsgC>& item) {
  if (!queue || !item) IsisThrow(ERR_BAD_ARGUMENT);
  // Traced before the Put, because afterwards the item belongs to the queue and the consumer may
  // already have freed it.
  if (IsTraceLogOn()) {
    WriteTraceLogF("%sPutBuffer(new %s)", QueueTraceName(queue), DescribeQueueItem(item.get()).c_str());
  }
  // Only the scan queue has this check. Its consumer is the filter thread, and without the check
  // the scan thread would go on feeding a queue that nobody empties.
  if (queue == &ScanQueue()) {
    if (m_FilterThreadTerminated.load()) {
      WriteTraceLog("Filter thread is terminated unexpectedly.  Abort scan thread.");
      IsisThrow(ZIZ_ERR_CANCEL);
    }
    if (m_DriverTerminated.load()) {
      WriteTraceLog("Driver is terminated.  Abort scan thread.");
      IsisThrow(ZIZ_ERR_CANCEL);
    }
  }
  const bool extra = queue == &m_qExtra;
  // The fill level is that before the Put. If no "PutBuffer done" follows it in the trace, the Put
  // has not returned.
  if (extra && IsTraceLogOn()) {
    WriteTraceLogF("m_qExtra.m_maxBytes: m_dwCount=%d, m_dwMaxCount=%d", static_cast<int32_t>(m_qExtra.GetBytesHeld()),
                   static_cast<int32_t>(m_qExtra.GetLimit()));
  }
  queue->Put(std::move(item));
  if (extra) WriteTraceLog("PutBuffer done");
}

void OxaDriverC::QueueScanItem(std::unique_ptr<SDKMsgC> item) { PutBuffer(&ScanQueue(), item); }

// Routes a tag message by the calling thread. Null means that the message was queued, or that
// there was none; a message that comes back was not queued, and the caller has to deal with it.
std::unique_ptr<SDKMsgC> OxaDriverC::ForwardTagMessage(std::unique_ptr<SDKMsgC> item) {
  if (!item) return nullptr;
  const std::thread::id self = std::this_thread::get_id();
  if (self == GetScanThreadId()) {
    // On the scan thread the message travels wrapped through the scan queue, so it keeps its place
    // among the page items. The filter thread puts it unwrapped into m_qExtInfo.
    std::unique_ptr<SDKMsgC> wrapper = std::make_unique<OxaMsgPointerC>(std::move(item));
    PutBuffer(&ScanQueue(), wrapper);
    return nullptr;
  }
  if (self == m_FilterThreadId.load()) {
    PutBuffer(&m_qExtInfo, item);
    return nullptr;
  }
  return item;
}

// An empty id stands for no filter thread and sets the event, so a waiter is not held up. Either
// way the terminated mark of an earlier run is cleared, or PutBuffer would cancel the new one.
void OxaDriverC::SetFilterThread(std::thread::id id) {
  m_FilterThreadId = id;
  m_FilterThreadTerminated = false;
  // Serves as a running mark of 0 or 1, not as a real handle.
  pM->m_hFilterThread = id == std::thread::id{} ? 0 : 1;
  if (id == std::thread::id{}) {
    m_FilterThreadGone.Set();
  } else {
    m_FilterThreadGone.Reset();
  }
}

void OxaDriverC::FilterThreadEnded(bool unexpectedly) {
  // Only an unexpected end makes PutBuffer abort the scan thread; a normal end leaves the mark
  // alone.
  if (unexpectedly) m_FilterThreadTerminated = true;
  m_FilterThreadId = std::thread::id{};
  pM->m_hFilterThread = 0;
  // Set last, so that a waiter that wakes up already finds m_hFilterThread at 0.
  m_FilterThreadGone.Set();
}

// Empties m_qExtra until the filter thread has ended and nothing is left. Both conditions are
// needed, since the thread can still add items while it winds down.
void OxaDriverC::EndDriverScanWaitProc() {
  WriteTraceLog("EndDriverScanWaitProc start");
  bool flushed = false;
  int32_t lastError = 0;
  while (pM->m_hFilterThread.load() != 0 || !m_qExtra.IsEmpty()) {
    if (!m_qExtra.IsEmpty()) {
      WriteTraceLog("Flush m_qExtra");
      while (!m_qExtra.IsEmpty()) {
        std::unique_ptr<SDKMsgC> item = GetBuffer(&m_qExtra, -1, {}, 64);
        // The flushed items are freed, but the code of the last error among them is kept for the
        // reader.
        if (const SDKMsgErrorC* error = SDKMsgAsError(item.get())) lastError = error->GetCode();
        flushed = true;
      }
    }
    if (pM->m_hFilterThread.load() != 0) {
      WriteTraceLog("WaitForSingleObject(pM->m_hFilterThread)");
      // The wait is limited so that items put in the meantime are flushed on the next round, and
      // the thread does not stall on a full queue.
      m_FilterThreadGone.Wait(kFilterThreadWaitMs);
    }
  }
  // The flush may have swallowed the closing items, so they are put back, the error before the
  // scan-done item. If nothing was flushed, nothing is added.
  if (flushed) {
    WriteTraceLog("Put SDKMsgErrorC and SDKMsgScanDoneC");
    if (lastError) {
      std::unique_ptr<SDKMsgC> error = std::make_unique<SDKMsgErrorC>(lastError);
      PutBuffer(&m_qExtra, error);
    }
    std::unique_ptr<SDKMsgC> done = std::make_unique<SDKMsgScanDoneC>();
    PutBuffer(&m_qExtra, done);
  }
  WriteTraceLog("EndDriverScanWaitProc end");
}

// ---- Cancel and stop ----

void OxaDriverC::ScanCancelCommon() {
  WriteTraceLog("ScanCancelCommon Start");
  WriteTraceLog("ScanCancelCommon InitializeScanner");
  // A scanner that fails to initialise must not keep the variables and the panel from being reset,
  // so the error is only traced.
  try {
    InitializeScanner();
  } catch (...) {
    WriteTraceLog("ScanCancelCommon InitializeScanner error");
  }
  WriteTraceLog("ScanCancelCommon InitializeVariable");
  InitializeVariables();
  NotifyPanelScanEnd(0);
  SetPanelState(1, 0);
  SendSettingsToPanel(0, 4);
  WriteTraceLog("ScanCancelCommon End");
}

// Collects stop requests in m_StopAfterPage and acts on them when the phase allows. In an ordinary
// run a stop key seen in phase 5 returns 0 and stays latched; the next call with phase 2 clears it
// and throws ZIZ_ERR_NOPAGE. The result 1 comes only from a continuous run.
uint8_t OxaDriverC::CheckStopRequest(int32_t phase) {
  const SideFlagsC& pending = pM->m_PendingSides;
  const bool continuous = m_ContinuousRun.load();
  // In the middle of a duplex sheet (one side pending) the operator is asked after the other side.
  if (continuous || !pending.Any() || pending.Both()) {
    if (GetPanelState(1) & kPanelStopKey) m_StopAfterPage = true;
    const uint32_t button = CheckButton(0);
    if (button & kPanelStartKey) m_StartLatch = true;
    if (button & kPanelStopKey) m_StopAfterPage = true;
  }
  if (!m_StopAfterPage.load()) return 0;
  if (continuous) {
    // Cleared before anything can throw, so the same request does not stop the next run.
    m_StopAfterPage = false;
    // A cancel outranks a stop: it ends the run by exception and ScanStop is not called.
    if (IsScanCancelRequested()) IsisThrow(ZIZ_ERR_CANCEL);
    ScanStop(m_StopArgument.load());
    return IsScanStopRequested() ? 1 : 0;
  }
  if (phase == 2) {
    m_StopAfterPage = false;
    IsisThrow(ZIZ_ERR_NOPAGE);
  }
  return 0;
}

// Looks only at the panel state, not at the button, and does not wait for the second side of a
// duplex sheet. An ordinary run stops here only in phase 2; in other phases the request stays
// latched.
void OxaDriverC::CheckStopBeforeFeed(int32_t phase) {
  if (GetPanelState(1) & kPanelStopKey) m_StopAfterPage = true;
  if (!m_StopAfterPage.load()) return;
  if (m_ContinuousRun.load()) {
    m_StopAfterPage = false;
    ScanStop(m_StopArgument.load());
  } else if (phase == 2) {
    m_StopAfterPage = false;
    IsisThrow(ZIZ_ERR_NOPAGE);
  }
}

// A cancel is only latched here and takes effect at the next stop check. Phase 2 is left out.
void OxaDriverC::NoteCancelRequest(int32_t phase) {
  if (phase != 2 && IsScanCancelRequested()) m_StopAfterPage = true;
}

// Returns true only if job separation is allowed. The page mark and the tick are set for a
// separation even when it is not, so the return value alone does not tell whether one was seen.
bool OxaDriverC::CheckJobSeparation(uint32_t* flags) {
  SDKTagBaseC* detect = FindTag(ISIS_TAG_DETECT_JOB_SEP);
  // In TWAIN mode with m_bTwainExecBatchSep set, the tag is overruled and separation is not
  // reported.
  const bool allowed = detect && detect->GetLong(0) != 0 && !(IsTwainMode() && pM->m_bTwainExecBatchSep.load());
  platform::Clock& clock = platform::GetClock();
  bool separated = false;
  SDKTagBaseC* partition = FindTagByName("TagBatchPartition");
  // A partition value of 1 decides at once: the panel is not read, no stop check is made and
  // *flags stays unchanged.
  if (partition && partition->GetLong(0) == 1) {
    pM->m_ScannerSeparation.SetThisPage();
    if (allowed) {
      m_SeparationKind = 2;
      separated = true;
    }
    m_SeparationTick = clock.TickCount();
    return separated;
  }
  // The caller's flags are joined with the panel's, so a new-file request from either one counts.
  // A null pointer counts as no flags.
  uint32_t value = (flags ? *flags : 0) | GetPanelState(0);
  if (value & kPanelNewFile) {
    NotifyPanelScanEnd(0);
    pM->m_ScannerSeparation.SetThisPage();
    if (allowed) {
      m_SeparationKind = 1;
      separated = true;
      // The next page is marked only for an allowed separation, while this page is marked in both
      // cases.
      pM->m_ScannerSeparation.SetNextPage();
    }
    m_SeparationTick = clock.TickCount();
  }
  // Phase 5 cannot throw ZIZ_ERR_NOPAGE, so in an ordinary run a stop only stays latched. In a
  // continuous run a cancel can throw from here, and *flags is then not written.
  CheckStopRequest(5);
  if (flags) *flags = value;
  return separated;
}
