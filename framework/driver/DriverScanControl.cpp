// The application's side of scanning: the stack, page and data messages. A scan starts at the
// first page or feeder check; the scan thread fills the scan queue, filter stages may sit between
// it and the output queue, and this side takes pages from the output queue and copies their data
// into the application's buffers.
#include <algorithm>
#include <cstring>

#include "framework/SDKErrors.h"
#include "framework/driver/SDKDriverBaseC.h"
#include "framework/driver/SDKMessage.h"
#include "framework/tags/SDKTagBaseC.h"
#include "host/isis/runtime/Dv1.h"
#include "platform/time/Clock.h"

namespace {

// The wait in CheckFeeder and StartOrAwaitPage when the ISIS_TAG_NOPAGE_TIMEOUT tag is not
// declared; a declared tag wins, whatever its value.
constexpr int32_t kDefaultNopageTimeoutMs = 250;
// The engine's scan queue limits arrive as KB-free byte counts; 0 means no limit.
constexpr uint32_t ByteLimit(int64_t bytes) {
  // Negative limits count as none too. Larger ones are clamped before the cast, which would
  // otherwise wrap: 0x100000000 becomes 0xFFFFFFFE, not 0.
  return bytes <= 0 ? SDKMaxByteQueueC::kNoLimit : static_cast<uint32_t>(std::min<int64_t>(bytes, 0xFFFFFFFE));
}

// Messages to the next module for items that only announce something.
constexpr uint32_t kMessageBardataReady = 1585;
constexpr uint32_t kMessageEndorserStart = 1651;
constexpr uint32_t kMessageEndorserReady = 1652;
constexpr uint32_t kMessageColorMap = 881;

// These are the three types ApplyTagItem can store. A new tag item type has to be added in both
// places, and in the switches that hand tag items to it.
bool IsTagItem(int32_t type) {
  return type == SDK_MSG_TAG_LONG || type == SDK_MSG_TAG_ASCII || type == SDK_MSG_TAG_RAT;
}

// The items taken are destroyed at once. The loop ends only when the queue stays empty, so no
// producer may be running.
void DrainQueue(SDKQueueC& queue) {
  while (!queue.IsEmpty()) queue.Get(1, {}, 0);
}

}  // namespace

// ---- Messages ----

int32_t SDKDriverBaseC::OnStackLevelStart(const SDKMessage&) { return 0; }

int32_t SDKDriverBaseC::OnStartPage(const SDKMessage&) {
  // With a page already ready, its leading tags have been applied, and clearing the tag now would
  // wipe a separator they reported.
  if (m_ScanState != kSDKScanPageReady) SetTagLongIfDeclared(ISIS_TAG_JOB_SEP_DETECTED, 0);
  StartOrAwaitPage(true);
  return 0;
}

int32_t SDKDriverBaseC::OnData(const SDKMessage& m) {
  // A negative length is refused here; a length of 0 goes through and lets ReadPageData bring the
  // page up to its data without copying anything.
  const int32_t length = IsisDataLength(m.arg1);
  if (length < 0) IsisThrow(ERR_BAD_ARGUMENT);
  return ReadPageData(reinterpret_cast<void*>(m.arg2), length);
}

int32_t SDKDriverBaseC::OnForward(const SDKMessage& m) {
  // Waiting first means the tags that precede the page's data are applied and forwarded before
  // this message goes on. The call throws unless a page is ready.
  AwaitPageData();
  return ForwardMessage(m.message, m.arg1, m.arg2);
}

int32_t SDKDriverBaseC::OnStack(const SDKMessage& m) {
  auto* feeder = reinterpret_cast<int32_t*>(m.arg2);
  if (!feeder) IsisThrow(ERR_BAD_ARGUMENT);
  Dv1PassDown(m.block, m.message, m.arg1, m.arg2);  // its answer is not used
  // Cleared before the check, so that a separator reported by the tags the check applies is still
  // there when the application reads it.
  SetTagLongIfDeclared(ISIS_TAG_JOB_SEP_DETECTED, 0);
  *feeder = CheckFeeder(static_cast<int32_t>(m.arg1));
  return 0;
}

int32_t SDKDriverBaseC::OnScanAheadClear(const SDKMessage& m) {
  Dv1PassDown(m.block, m.message, m.arg1, m.arg2);
  return ClearScanAhead();
}

// ---- Tags read by number ----

int32_t SDKDriverBaseC::ReadTagLong(uint32_t number, int32_t missing) {
  SDKTagBaseC* tag = FindTag(number);
  return tag ? tag->GetLong(0) : missing;
}

// ---- Feeder check ----

int32_t SDKDriverBaseC::CheckFeeder(int32_t flags) {
  platform::Clock& clock = platform::GetClock();
  // The answer is 0 when the caller did not ask or no feeder is present, 1 for an empty feeder and
  // 2 for paper or a page ready. The loop goes round again only when a scan ended without giving a
  // page, leaving the state idle.
  for (;;) {
    SDKTagBaseC* feederTag = FindTag(ISIS_TAG_FEEDER);
    if (!feederTag) IsisThrow(ERR_TAG_NOT_FOUND);
    const uint32_t feeder = static_cast<uint32_t>(feederTag->GetLong(0));
    if (!(flags & 1) || !(feeder & kSDKFeederPresent)) return 0;

    const int32_t timeout = ReadTagLong(ISIS_TAG_NOPAGE_TIMEOUT, kDefaultNopageTimeoutMs);
    // An empty answer is repeated for a while without touching the feeder: with a timeout of 250,
    // a check 100 ticks after the last empty one returns 1 here, and one at 250 ticks looks again.
    // A negative timeout counts as 0.
    if (clock.TickCount() - m_EmptyFeederTick < static_cast<uint32_t>(std::max(timeout, 0))) return 1;

    const int32_t feedMode = ReadTagLong(kSDKTagFeedMode, 0);
    const int32_t feedCheck = ReadTagLong(kSDKTagFeedCheck, 0);
    const int32_t jobSep = ReadTagLong(ISIS_TAG_DETECT_JOB_SEP, 1);
    const bool separatorScan = jobSep == 2 || jobSep == 4 || jobSep == 5 || jobSep == 6;
    // An idle driver with plain feed settings can ask for paper without starting a scan. The other
    // cases have to start one and see whether a page arrives.
    if (m_ScanState == kSDKScanIdle && !(feeder & kSDKFeederNoStackCheck) && (feedMode == 0 || feedMode == 1) &&
        feedCheck == 0 && !separatorScan) {
      // The probe runs on this thread in place of the scan thread, so it needs the same copies and
      // thread id that StartScan sets up. The handler below does not rethrow, so both are undone
      // whether the probe works or fails.
      MakeScanCopyAll();
      SetScanThreadId(std::this_thread::get_id());
      bool paper = false;
      int32_t remembered = 0;
      try {
        paper = ScanPageLoaded(0);
      } catch (...) {
        const int32_t code = IsisCaughtCode();
        // No page is just the answer "empty". Other errors wait until the copies are freed and the
        // queue is emptied, so that nothing of the probe is left for the next scan.
        if (code != ZIZ_ERR_NOPAGE) remembered = code;
      }
      SetScanThreadId({});
      FreeScanCopyAll();
      // The probe's items are read straight from the scan queue, because the filter stages are set
      // up only by StartScan. Anything but a tag item is an error, since no page was started.
      while (!m_Scan.qScan.IsEmpty()) {
        std::unique_ptr<SDKMsgC> item = m_Scan.qScan.Get(1, {}, 0);
        if (!item) break;
        if (!IsTagItem(item->GetType())) {
          m_ScanState = kSDKScanIdle;
          IsisThrow(ZIZ_ERR_SOFTWARE);
        }
        ApplyTagItem(std::move(item), true);
      }
      if (remembered) IsisThrow(remembered);
      if (!paper) {
        m_EmptyFeederTick = clock.TickCount();
        return 1;
      }
      return 2;
    }

    // While a page's data is being delivered there is nothing to check, and the call ends in the
    // software error below.
    if (m_ScanState != kSDKScanIdle && m_ScanState != kSDKScanRunning) break;
    try {
      StartOrAwaitPage(false);
    } catch (int code) {
      // StartOrAwaitPage reports an empty feeder by throwing; the stack message wants it as an
      // answer.
      if (code == ZIZ_ERR_NOPAGE) return 1;
      throw;
    }
    if (m_ScanState != kSDKScanIdle) break;
  }
  if (m_ScanState == kSDKScanPageReady) return 2;
  IsisThrow(ZIZ_ERR_SOFTWARE);
}

// ---- Starting a scan and waiting for a page ----

void SDKDriverBaseC::StartScan(bool atPageStart) {
  SDKScanState& s = m_Scan;
  MakeScanCopyAll();
  s.scanning = true;
  // From here the scan thread reads the copies: what the application's thread sets meanwhile (its
  // settings, the tags of a page it takes, Window among them) does not reach the sheet being scanned.
  SetScanning(true);
  s.jobSepSeen = false;
  s.startMode = atPageStart ? kSDKStartAtPage : kSDKStartAtStack;
  SetScanThreadId(std::this_thread::get_id());
  try {
    // The panel is read on the application's thread, which carries the scan thread id meanwhile. A
    // failure undoes the steps above and leaves m_ScanState as it was.
    ScanReadPanel();
  } catch (...) {
    SetScanThreadId({});
    s.scanning = false;
    SetScanning(false);
    FreeScanCopyAll();
    throw;
  }
  SetScanThreadId({});

  // What an earlier scan torn down left behind goes now, before any producer runs.
  for (SDKQueueC* q : std::initializer_list<SDKQueueC*>{&s.qScan, &s.qFirstStage, &s.qSubPipe, &s.qSecondStage,
                                                         &s.qSpare, &s.qHeld}) {
    DrainQueue(*q);
  }
  for (SDKMaxByteQueueC* q : {static_cast<SDKMaxByteQueueC*>(&s.qScan), &s.qFirstStage, &s.qSubPipe,
                              &s.qSecondStage, &s.qSpare}) {
    // EndScanThreads leaves these queues with their producers aborted, so they must be opened
    // again before the new threads put anything.
    q->ResumeProducers();
  }
  const SDKFeaturesC& f = Features();
  s.qScan.SetMaxPages(f.m_PagesAhead);
  s.qScan.ResetPageCount();
  s.qScan.SetLimit(ByteLimit(f.m_ByteLimit));
  s.qSubPipe.SetLimit(ByteLimit(f.m_ByteLimit));
  // Only the scan queue and the sub pipe are held to the byte limit; the queues of the two stages
  // take whatever arrives.
  s.qFirstStage.SetLimit(SDKMaxByteQueueC::kNoLimit);
  s.qSecondStage.SetLimit(SDKMaxByteQueueC::kNoLimit);

  s.scanAhead = true;
  // One page is asked for unless the scan ahead tag is 1 and the maximum is declared: a maximum of
  // 5 gives 5, and 0 is passed on as -1. Any other value of the scan ahead tag keeps the 1 and
  // turns scanAhead off, while an undeclared tag keeps the 1 with scanAhead on.
  int32_t pages = 1;
  if (SDKTagBaseC* scanAhead = FindTag(ISIS_TAG_SCAN_AHEAD)) {
    if (scanAhead->GetLong(0) == 1) {
      if (SDKTagBaseC* maxPages = FindTag(ISIS_TAG_SCAN_AHEAD_MAX_PAGES)) {
        pages = maxPages->GetLong(0);
        if (pages == 0) pages = -1;
      }
    } else {
      s.scanAhead = false;
    }
  }
  s.pagesToScan = pages;
  s.cancelRequested = false;
  s.stopRequested = false;
  s.stopAsked = false;
  s.discardedPages = 0;

  try {
    SetUpFilterStages();
    StartScanThread();
  } catch (...) {
    // A filter stage may already be running when a later step fails, so the threads are ended
    // before the copies they read are freed.
    EndScanThreads();
    s.scanning = false;
    SetScanning(false);
    FreeScanCopyAll();
    throw;
  }
  // Set only once the threads are up, so a failed start never looks like a running scan.
  m_ScanState = kSDKScanRunning;
}

// Callers never get null: an item held by TakePageParameters comes first, which keeps the queue's
// order, and otherwise the call waits without a time limit. When the wait fails, the whole scan is
// aborted before the error goes on.
std::unique_ptr<SDKMsgC> SDKDriverBaseC::TakeOutputItem() {
  // A page ready may hold the item that followed its parameters.
  if (m_ScanState == kSDKScanPageReady && m_Scan.delivering) return std::move(m_Scan.delivering);
  try {
    std::unique_ptr<SDKMsgC> item = OutputQueue().Get(-1, m_AbortCallback, 0);
    if (!item) IsisThrow(ZIZ_ERR_SOFTWARE);
    return item;
  } catch (...) {
    AbortScan();
    throw;
  }
}

void SDKDriverBaseC::StartOrAwaitPage(bool atPageStart) {
  // A page start while a scan runs takes a page scanned ahead: an empty feeder it met may be
  // old news, and a finished scan is followed by a new one.
  const bool restart = atPageStart && m_ScanState != kSDKScanIdle;
  platform::Clock& clock = platform::GetClock();
  for (;;) {
    if (m_ScanState == kSDKScanPageReady) return;
    if (m_ScanState == kSDKScanIdle) StartScan(atPageStart);
    if (m_ScanState != kSDKScanRunning) IsisThrow(ZIZ_ERR_SOFTWARE);

    std::unique_ptr<SDKMsgC> item = TakeOutputItem();
    switch (item->GetType()) {
      case SDK_MSG_WINDOW_START:
        m_ScanState = kSDKScanPageReady;
        TakePageParameters();
        return;
      case SDK_MSG_TAG_LONG:
      case SDK_MSG_TAG_ASCII:
      case SDK_MSG_TAG_RAT: {
        const SDKMsgTagLongC* tag = SDKMsgAsTagLong(item.get());
        // Remembered for the error item that may follow, which is treated differently after a
        // separator when scanning ahead is off.
        if (tag && tag->GetTag() == kSDKTagJobSepSeen && tag->GetValue() != 0) m_Scan.jobSepSeen = true;
        ApplyTagItem(std::move(item), true);
        break;
      }
      case SDK_MSG_ERROR: {
        // Code, flag and tick are copied out first, because the item is freed before the threads
        // are ended.
        const SDKMsgErrorC* error = SDKMsgAsError(item.get());
        const int32_t code = error ? error->GetCode() : ZIZ_ERR_SOFTWARE;
        const int32_t flag = error ? error->GetFlag() : 0;
        const uint32_t tick = error ? error->GetTick() : 0;
        item.reset();
        // Without scan ahead, an empty feeder right after a separator is reported while the scan
        // stays up: the state remains running and the next call goes on with the same queue.
        // Clearing the mark makes this happen once per separator; other codes fall through and end
        // the scan.
        if (!m_Scan.scanAhead && m_Scan.jobSepSeen) {
          m_Scan.jobSepSeen = false;
          if (code == ZIZ_ERR_NOPAGE) IsisThrow(ZIZ_ERR_NOPAGE);
        }
        EndScanThreads();
        m_ScanState = kSDKScanIdle;
        ResetWindowAfterScan();
        if (code != ZIZ_ERR_NOPAGE) IsisThrow(code);
        // A stopped batch ends for the application however long it took over the pages before:
        // a new scan would feed the sheets the stop held back.
        if ((restart && flag == 1) || (!restart && flag == 0) || m_Scan.stopAsked.load()) {
          // The time noted here lets CheckFeeder answer "empty" until the timeout has passed,
          // without starting another scan.
          m_EmptyFeederTick = clock.TickCount();
          IsisThrow(ZIZ_ERR_NOPAGE);
        }
        const int32_t timeout = ReadTagLong(ISIS_TAG_NOPAGE_TIMEOUT, kDefaultNopageTimeoutMs);
        // The age of the error is measured against the application's last message. With a timeout
        // of 250 and a message at tick 1000, an error from tick 900 is still believed, while one
        // from tick 700 is too old and the loop starts a new scan. An error later than the message
        // gives a negative age and is believed too.
        if (static_cast<int32_t>(GetLastMessageTick() - tick) <= timeout) {
          m_EmptyFeederTick = clock.TickCount();
          IsisThrow(ZIZ_ERR_NOPAGE);
        }
        break;  // the feeder may have been refilled since: a new scan
      }
      case SDK_MSG_SCAN_DONE:
        item.reset();
        EndScanThreads();
        m_ScanState = kSDKScanIdle;
        ResetWindowAfterScan();
        // A caller that is not restarting gets back an idle driver and no page; CheckFeeder then
        // reads the feeder tag afresh.
        if (!restart) return;
        break;
      case SDK_MSG_NEXTPAGE:
        break;
      default:
        m_ScanState = kSDKScanIdle;
        IsisThrow(ZIZ_ERR_SOFTWARE);
    }
  }
}

// The application reads a page's size and format as soon as the page has started, and a page cut
// to its sheet is told only once the filter knows the sheet: the tags that follow the window start
// are applied now. The first item after them is held for the page's data.
void SDKDriverBaseC::TakePageParameters() {
  for (;;) {
    std::unique_ptr<SDKMsgC> item = TakeOutputItem();
    if (!IsTagItem(item->GetType())) {
      m_Scan.delivering = std::move(item);
      return;
    }
    ApplyTagItem(std::move(item), true);
  }
}

// ---- Page data ----

void SDKDriverBaseC::AwaitPageData() {
  // On return the state is delivering, with the first data or error item held, or running when the
  // page ended without data.
  if (m_ScanState != kSDKScanPageReady) IsisThrow(ZIZ_ERR_SOFTWARE);
  for (;;) {
    std::unique_ptr<SDKMsgC> item = TakeOutputItem();
    const int32_t type = item->GetType();
    switch (type) {
      case SDK_MSG_WINDOW_DONE:
        m_ScanState = kSDKScanRunning;
        // Each finished page must be reported to the scan queue, which counts the pages waiting
        // against its page limit.
        m_Scan.qScan.PageTaken();
        return;
      case SDK_MSG_TAG_LONG:
      case SDK_MSG_TAG_ASCII:
      case SDK_MSG_TAG_RAT:
        ApplyTagItem(std::move(item), true);
        break;
      case SDK_MSG_DATA:
        m_Scan.delivering = std::move(item);
        m_Scan.readPosition = 0;
        m_ScanState = kSDKScanDelivering;
        return;
      case SDK_MSG_ERROR:
        ResetWindowAfterScan();
        // The error is kept rather than thrown, so ReadPageData can report it through
        // EndPageWithError when the application asks for data.
        m_Scan.delivering = std::move(item);
        m_Scan.readPosition = 0;
        m_ScanState = kSDKScanDelivering;
        return;
      case SDK_MSG_ENDORSER_DATA_START:
      case SDK_MSG_ENDORSER_DATA_READY: {
        const uint32_t message = type == SDK_MSG_ENDORSER_DATA_START ? kMessageEndorserStart : kMessageEndorserReady;
        // A nonzero answer from the next module is thrown as the error code.
        if (const int32_t answer = ForwardMessage(message, 0, 0)) IsisThrow(answer);
        break;
      }
      default:
        m_ScanState = kSDKScanIdle;
        IsisThrow(ZIZ_ERR_SOFTWARE);
    }
  }
}

void SDKDriverBaseC::EndPageWithError(std::unique_ptr<SDKMsgC> item) {
  const SDKMsgErrorC* error = SDKMsgAsError(item.get());
  const int32_t code = error ? error->GetCode() : ZIZ_ERR_SOFTWARE;
  item.reset();
  // A batch separator ends only this page: the threads go on and the next page can be taken. Every
  // other code ends the scan. Either way the call finishes by throwing the code.
  if (code == ZIZ_ERR_BATCHSEP) {
    m_ScanState = kSDKScanRunning;
    m_Scan.qScan.PageTaken();
  } else {
    EndScanThreads();
    m_ScanState = kSDKScanIdle;
  }
  ResetWindowAfterScan();
  ScanPageToAppFinish(code);
  IsisThrow(code);
}

int32_t SDKDriverBaseC::ReadPageData(void* buffer, int32_t length) {
  if (m_ScanState == kSDKScanPageReady) AwaitPageData();
  // The page has already ended, either just now without data or in the call before, so the
  // application gets the end-of-page code.
  if (m_ScanState == kSDKScanRunning) {
    ScanPageToAppFinish(ZIZ_ERR_ENDZONE);
    IsisThrow(ZIZ_ERR_ENDZONE);
  }
  if (m_ScanState != kSDKScanDelivering) {
    ScanPageToAppFinish(ZIZ_ERR_SOFTWARE);
    IsisThrow(ZIZ_ERR_SOFTWARE);
  }
  if (length == 0) return 0;
  if (!buffer) IsisThrow(ERR_BAD_ARGUMENT);
  // The item may come from AwaitPageData or from an earlier call that had already copied bytes
  // when it met the error.
  if (m_Scan.delivering && m_Scan.delivering->GetType() == SDK_MSG_ERROR) {
    EndPageWithError(std::move(m_Scan.delivering));
  }

  auto* out = static_cast<uint8_t*>(buffer);
  int32_t copied = 0;
  bool pageEnded = false;
  // The loop ends with a full buffer or at the page's end, so an answer shorter than the length is
  // normal for the last part of a page.
  while (copied < length && !pageEnded) {
    if (!m_Scan.delivering) {
      // The chain may write converted lines straight into the application's buffer; they come
      // before the item it returns.
      SDKTakerBuffer rest{.data = out + copied, .room = static_cast<size_t>(length - copied)};
      try {
        m_Scan.delivering = OutputQueue().GetInto(rest, -1, m_AbortCallback, 0);
        // No item is fine as long as bytes were written. With 300 of 1000 bytes copied, the chain
        // has room for 700; if it fills them and returns no item, copied becomes 1000 and the loop
        // ends.
        if (!m_Scan.delivering && rest.filled == 0) IsisThrow(ZIZ_ERR_SOFTWARE);
      } catch (...) {
        AbortScan();
        ScanPageToAppFinish(0);
        throw;
      }
      copied += static_cast<int32_t>(rest.filled);
      // An item that arrives along with a filled buffer stays held, and the next call reads it
      // from its start.
      m_Scan.readPosition = 0;
      if (!m_Scan.delivering) continue;
    }
    SDKMsgC* item = m_Scan.delivering.get();
    const int32_t type = item->GetType();
    if (SDKMsgDataBaseC* data = SDKMsgAsData(item)) {
      // An item larger than the space left is split over calls: of 1000 bytes with a length of
      // 600, the first call copies 600 and keeps the item, the next copies the other 400 and frees
      // it. An empty item is freed without copying.
      const uint32_t left = data->GetSize() - m_Scan.readPosition;
      const uint32_t n = std::min<uint32_t>(left, static_cast<uint32_t>(length - copied));
      if (n) std::memcpy(out + copied, data->GetData() + m_Scan.readPosition, n);
      copied += static_cast<int32_t>(n);
      m_Scan.readPosition += n;
      if (m_Scan.readPosition >= data->GetSize()) m_Scan.delivering.reset();
      continue;
    }
    // Taken out of the holder first, or the next round would meet the same item again instead of
    // reading the queue.
    std::unique_ptr<SDKMsgC> taken = std::move(m_Scan.delivering);
    switch (type) {
      case SDK_MSG_WINDOW_DONE:
        m_ScanState = kSDKScanRunning;
        m_Scan.qScan.PageTaken();
        pageEnded = true;
        break;
      case SDK_MSG_TAG_LONG:
      case SDK_MSG_TAG_ASCII:
      case SDK_MSG_TAG_RAT:
        ApplyTagItem(std::move(taken), true);
        break;
      case SDK_MSG_ERROR:
        ResetWindowAfterScan();
        if (copied > 0) {
          // The bytes already copied go out with this message; the error comes with the next.
          m_Scan.delivering = std::move(taken);
          pageEnded = true;
          break;
        }
        EndPageWithError(std::move(taken));
        break;
      case SDK_MSG_BARDATAREADY:
      case SDK_MSG_ENDORSER_DATA_START:
      case SDK_MSG_ENDORSER_DATA_READY: {
        const uint32_t message = type == SDK_MSG_BARDATAREADY          ? kMessageBardataReady
                                 : type == SDK_MSG_ENDORSER_DATA_START ? kMessageEndorserStart
                                                                       : kMessageEndorserReady;
        if (const int32_t answer = ForwardMessage(message, 0, 0)) IsisThrow(answer);
        break;
      }
      default:
        m_ScanState = kSDKScanIdle;
        ScanPageToAppFinish(ZIZ_ERR_SOFTWARE);
        IsisThrow(ZIZ_ERR_SOFTWARE);
    }
  }

  // The length is above 0 here, so nothing copied means that the page ended first. This is the
  // usual end when the previous call's buffer was filled exactly by the last data.
  if (copied == 0) {
    ScanPageToAppFinish(ZIZ_ERR_ENDZONE);
    IsisThrow(ZIZ_ERR_ENDZONE);
  }
  // The next module sees the filled buffer before the application does. A negative answer is
  // returned in place of the byte count; other answers are ignored.
  const int32_t answer = ForwardMessage(ZIZ_DRV_DATA, copied, reinterpret_cast<intptr_t>(buffer));
  if (answer < 0) {
    ScanPageToAppFinish(answer);
    return answer;
  }
  return copied;
}

// ---- Tag items on the application's side ----

void SDKDriverBaseC::ApplyTagItem(std::unique_ptr<SDKMsgC> item, bool forward) {
  if (!item) return;
  const int32_t type = item->GetType();
  int32_t answer = 0;
  if (const SDKMsgTagLongC* tagLong = SDKMsgAsTagLong(item.get())) {
    const int32_t number = tagLong->GetTag();
    const int32_t value = static_cast<int32_t>(tagLong->GetValue());
    if (number == ISIS_TAG_COLOR_MAP) {
      // A colour map is built and sent in place of the value, forwarding or not.
      const int32_t bits = ReadTagLong(ISIS_TAG_BITS_PER_SAMPLE, 1);
      const bool eightBit = bits == 8;
      const int32_t n = eightBit ? 768 : 48;
      // Three tables of 16-bit values lie one after the other: 3 x 256 x 2 = 1536 bytes, or 3 x 16
      // x 2 = 96 for the small map.
      auto* map = static_cast<uint16_t*>(Dv1GlobalAlloc(eightBit ? 1536 : 96, 1));
      if (!map) IsisThrow(ZIZ_ERR_NOMEM);
      const int32_t entries = eightBit ? 256 : 16;
      uint16_t* red = map;
      uint16_t* green = map + entries;
      uint16_t* blue = map + 2 * entries;
      if (eightBit && ReadTagLong(ISIS_TAG_SCAN_BITS_PER_PIXEL, 0) == 6) {
        static constexpr uint16_t kLevels[4] = {0, 21845, 43690, 65535};
        // Four levels per colour make 64 entries, two bits each with red highest. Entry 27 gets
        // red level 1, green level 2 and blue level 3: 21845, 43690, 65535.
        for (int32_t i = 0; i < 64; ++i) {
          red[i] = kLevels[i / 16];
          green[i] = kLevels[(i % 16) / 4];
          blue[i] = kLevels[i % 4];
        }
      } else if (eightBit) {
        static constexpr uint16_t kLevels[6] = {0, 13107, 26214, 39321, 52428, 65535};
        // Six levels per colour make 6 x 6 x 6 = 216 entries. Entry 100 gets red level 2, green
        // level 4 and blue level 4: 26214, 52428, 52428. The loop does not write entries 216 to
        // 255.
        for (int32_t i = 0; i < 216; ++i) {
          red[i] = kLevels[i / 36];
          green[i] = kLevels[(i % 36) / 6];
          blue[i] = kLevels[i % 6];
        }
      } else {
        // One bit per colour: entry 6 has red and green full and no blue. The loop does not write
        // entries 8 to 15.
        for (int32_t i = 0; i < 8; ++i) {
          red[i] = (i & 4) ? 65535 : 0;
          green[i] = (i & 2) ? 65535 : 0;
          blue[i] = (i & 1) ? 65535 : 0;
        }
      }
      ForwardMessage(ZIZ_TAG_SET_LENGTH, ISIS_TAG_COLOR_MAP, n);
      // The tag number goes in the low half of the argument and the count of values, 768 or 48, in
      // the high half. The map is freed right after the call, so the pointer is good only while
      // the message is handled.
      answer = ForwardMessage(kMessageColorMap, ISIS_TAG_COLOR_MAP | (n << 16), reinterpret_cast<intptr_t>(map));
      Dv1GlobalFree(map);
    } else {
      // The answer is kept until the end, so the driver's own tag still takes the value when the
      // next module refuses it.
      if (forward) answer = ForwardMessage(ZIZ_TAG_SET_LONG, number, tagLong->GetValue());
      SDKTagBaseC* tag = FindTag(static_cast<uint32_t>(number));
      if (tag && tag->AcceptsScanValue()) tag->SetLong(0, value);
    }
  } else if (type == SDK_MSG_TAG_ASCII) {
    const auto* text = static_cast<const SDKMsgTagAsciiC*>(item.get());
    if (forward) answer = ForwardMessage(ZIZ_TAG_SET_ASCII, text->GetTag(), reinterpret_cast<intptr_t>(text->GetText()));
    SDKTagBaseC* tag = FindTag(static_cast<uint32_t>(text->GetTag()));
    if (tag && tag->AcceptsScanValue()) tag->SetAscii(text->GetText());
  } else if (type == SDK_MSG_TAG_RAT) {
    const auto* rat = static_cast<const SDKMsgTagRatC*>(item.get());
    IsisRational value{rat->GetNumerator(), rat->GetDenominator()};
    // The pointer is to a local value, good only for the length of this call.
    if (forward) answer = ForwardMessage(ZIZ_TAG_SET_RATIONAL, rat->GetTag(), reinterpret_cast<intptr_t>(&value));
    SDKTagBaseC* tag = FindTag(static_cast<uint32_t>(rat->GetTag()));
    if (tag && tag->AcceptsScanValue()) tag->SetRat(0, SDKRatC(rat->GetNumerator(), rat->GetDenominator()));
  }
  item.reset();
  if (answer != 0) IsisThrow(answer);
}

// ---- Ending and aborting ----

void SDKDriverBaseC::DrainUntilScanEnd(SDKQueueC& queue) {
  // The application's callback is put aside and restored on both ways out, so that it cannot
  // interrupt the drain.
  const SDKAbortCallback callback = std::exchange(m_AbortCallback, SDKAbortCallback{});
  m_Scan.discardedPages = 0;
  try {
    if (m_ScanState != kSDKScanIdle) SetScanCancel();
    for (;;) {
      std::unique_ptr<SDKMsgC> item = queue.Get(-1, {}, 0);
      if (!item) break;
      const int32_t type = item->GetType();
      if (type == SDK_MSG_SCAN_DONE || type == SDK_MSG_ERROR) {
        const SDKMsgErrorC* error = SDKMsgAsError(item.get());
        ResetWindowAfterScan();
        // A batch separator is not the last item of a scan, so reading goes on past it; stopping
        // there would leave the rest in the queue.
        if (!error || error->GetCode() != ZIZ_ERR_BATCHSEP) break;
      }
    }
  } catch (...) {
    m_AbortCallback = callback;
    throw;
  }
  m_AbortCallback = callback;
}

void SDKDriverBaseC::AbortScan() {
  // As in DrainUntilScanEnd, the callback must not cut short the waits that clear the scan away.
  const SDKAbortCallback callback = std::exchange(m_AbortCallback, SDKAbortCallback{});
  m_Scan.discardedPages = 0;
  // An item held for a ready page is the next one out of the queue.
  std::unique_ptr<SDKMsgC> held = m_ScanState == kSDKScanPageReady ? std::move(m_Scan.delivering) : nullptr;
  // The rest of a page being delivered is dropped; its end is still in the queue and is counted
  // below like that of a page never read.
  m_Scan.delivering.reset();
  try {
    if (m_Scan.scanning || m_Scan.scanThread.HasJob() || m_ScanState != kSDKScanIdle) {
      SetScanCancel();
      for (;;) {
        std::unique_ptr<SDKMsgC> item = held ? std::move(held) : OutputQueue().Get(-1, {}, 0);
        if (!item) break;
        const int32_t type = item->GetType();
        if (type == SDK_MSG_WINDOW_DONE) {
          ++m_Scan.discardedPages;
          // A scan thread waiting at the page limit can go on only when pages are taken, and it
          // has to reach its last item for this loop to end.
          m_Scan.qScan.PageTaken();
        } else if (type == SDK_MSG_SCAN_DONE || type == SDK_MSG_ERROR) {
          ResetWindowAfterScan();
          const SDKMsgErrorC* error = SDKMsgAsError(item.get());
          if (!error || error->GetCode() != ZIZ_ERR_BATCHSEP) break;
        }
      }
      m_ScanState = kSDKScanIdle;
    }
    EndScanThreads();
  } catch (...) {
    m_AbortCallback = callback;
    throw;
  }
  m_ScanState = kSDKScanIdle;
  m_AbortCallback = callback;
}

int32_t SDKDriverBaseC::ClearScanAhead() {
  const int32_t discarded = m_Scan.discardedPages;
  AbortScan();
  m_Scan.qScan.ResetPageCount();
  return discarded;
}

void SDKDriverBaseC::EndScanThreads() {
  SDKScanState& s = m_Scan;
  if (!s.stopRequested) SetScanCancel();
  // Producers blocked on a page or byte limit give up: nobody takes what they wait to put.
  for (SDKMaxByteQueueC* q : {static_cast<SDKMaxByteQueueC*>(&s.qScan), &s.qFirstStage, &s.qSubPipe,
                              &s.qSecondStage, &s.qSpare}) {
    // This has to come before the waits below: a thread blocked on a full queue would never
    // finish, and this side would wait for ever.
    q->AbortProducers(ZIZ_ERR_CANCEL);
  }
  s.filters.AbortProducers(ZIZ_ERR_CANCEL);
  s.scanThread.Wait();
  // A stage waits for its input's last item; the scan thread has put it, or the stage before.
  for (platform::KeptThread& worker : s.workers) worker.Wait();
  s.filters.Join();
  s.filters.ResumeProducers();
  // Withdrawn only after all the threads have finished, so none of them can miss the cancel.
  s.cancelRequested = false;
}

void SDKDriverBaseC::DrainScanAtStackEnd() {
  // Tags still reach the application's side and page ends are counted, but a window start or a
  // data item is not expected here and gives the software error.
  while (m_ScanState != kSDKScanIdle) {
    std::unique_ptr<SDKMsgC> item = TakeOutputItem();
    switch (item->GetType()) {
      case SDK_MSG_TAG_LONG:
      case SDK_MSG_TAG_ASCII:
      case SDK_MSG_TAG_RAT:
        ApplyTagItem(std::move(item), true);
        break;
      case SDK_MSG_ERROR: {
        const int32_t code = SDKMsgAsError(item.get())->GetCode();
        // The scan goes on after a batch separator, so the drain does too; other errors end the
        // threads first and are then thrown.
        if (code == ZIZ_ERR_BATCHSEP) {
          m_ScanState = kSDKScanRunning;
          break;
        }
        item.reset();
        EndScanThreads();
        m_ScanState = kSDKScanIdle;
        ResetWindowAfterScan();
        IsisThrow(code);
      }
      case SDK_MSG_SCAN_DONE:
        item.reset();
        EndScanThreads();
        m_ScanState = kSDKScanIdle;
        ResetWindowAfterScan();
        return;
      case SDK_MSG_NEXTPAGE:
        // The scan is left running with its threads up, so the next page start takes its page from
        // the same queue.
        m_ScanState = kSDKScanRunning;
        return;
      case SDK_MSG_WINDOW_DONE:
        m_Scan.qScan.PageTaken();
        break;
      default:
        m_ScanState = kSDKScanIdle;
        IsisThrow(ZIZ_ERR_SOFTWARE);
    }
  }
}

void SDKDriverBaseC::ResetWindowAfterScan() {
  // The tags of a page may have moved Window on the application's side, so it goes back to 0
  // whenever a scan or a page ends with an error or the scan is done. A driver that does not
  // declare it is left alone.
  if (SDKTagBaseC* window = FindTag(SDK_TAG_WINDOW)) window->SetLong(0, 0);
  SetTagLongIfDeclared(5955, 0);
}
