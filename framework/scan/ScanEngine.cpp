// The scan engine: runs a batch on the scan thread through the driver's scan hooks and puts what
// they read into the scan queue, page by page: window start, the page's image tags, its data,
// window done, the window tag of the next side, the held tag items at the end of each sheet,
// a next page item while more follow. Separators, empty feeders, cancel and stop end a page or
// the batch as the hooks' codes say; the scan thread turns the engine's end into the queue's
// last item.
#include <algorithm>

#include "framework/SDKErrors.h"
#include "framework/driver/SDKDriverBaseC.h"
#include "framework/tags/SDKTagBaseC.h"

namespace {

// ScanType values.
enum : int32_t {
  kScanAutomatic = 0,
  kScanFlatbed = 2,
  kScanFeeder = 3,
  kScanDuplex = 4,
  kScanBackThenFront = 5,
  kScanBackOnly = 6,
};

// Image tags that ScanForwardTags sends with every page and that the ISIS header does not name.
enum : uint32_t {
  kTagT6Options = 292,
  kTagFourBit = 30779,
  kTagDriverValue = 41055,
};

// Thrown inside the engine when a batch must start again without paper (never leaves it).
constexpr int32_t kNoPaperRestart = 1;

// A code the hook threw or returned.
template <class Hook>
int32_t CodeOf(Hook&& hook) {
  try {
    return hook();
  } catch (...) {
    return IsisCaughtCode();
  }
}

}  // namespace

// ---- Requests ----

void SDKDriverBaseC::SetScanCancel() { m_Scan.cancelRequested = true; }

void SDKDriverBaseC::SetScanStop() {
  m_Scan.stopRequested = true;
  m_Scan.stopAsked = true;
}

// A driver that does not override the read hooks delivers pages without data: the first read
// already ends the page.
int32_t SDKDriverBaseC::ScanReadDataFirst(std::unique_ptr<SDKMsgC>&, int32_t) { return ZIZ_ERR_ENDZONE; }

int32_t SDKDriverBaseC::ScanReadData(std::unique_ptr<SDKMsgC>&, int32_t) { return ZIZ_ERR_ENDZONE; }

void SDKDriverBaseC::QueueScanItem(std::unique_ptr<SDKMsgC> item) { m_Scan.qScan.Put(std::move(item)); }

// ---- The batch ----

void SDKDriverBaseC::ScanPages(int32_t pages, int32_t startMode) {
  SDKScanState& s = m_Scan;
  const bool stopCapable = (static_cast<uint32_t>(ReadTagLong(ISIS_TAG_FEEDER, 0)) & kSDKFeederCanStop) != 0;
  s.endAfterPage = false;
  s.skipWindowStart = false;
  while (!s.qHeld.IsEmpty()) s.qHeld.Get(1, {}, 0);
  s.pagesToScan = pages;

  bool paperKnown = false;
  bool resolve = true;
  bool moreThanOneSheet = false;
  for (;;) {
    if (resolve) {
      DisableTagCaches();
      ResolveScanType(startMode, &paperKnown);
      // -1 is no limit. ResolveScanType has already rounded the count, so 3 pages two-sided are 4
      // and exceed one sheet's 2, while 2 do not.
      moreThanOneSheet = s.pagesToScan == -1 || s.pagesToScan > 1 + (s.twoSided ? 1 : 0);
      s.jobSepMode = ReadTagLong(ISIS_TAG_DETECT_JOB_SEP, 0);
    }
    resolve = false;

    int32_t error = 0;
    bool batchStarted = false;
    bool pageFinishPending = false;
    bool noPaperRestart = false;
    try {
      for (;;) {
        EnableTagCaches();
        const int32_t code = CodeOf([&] {
          ScanBatchStart(startMode);
          return 0;
        });
        DisableTagCaches();
        if (code == ZIZ_ERR_BATCHSEP) continue;
        // paperKnown means the feeder was picked without asking for paper; finding none now leads
        // to a new choice by ResolveScanType instead of an error.
        if (code == ZIZ_ERR_NOPAGE && paperKnown) {
          noPaperRestart = true;
          break;
        }
        if (code) IsisThrow(code);
        batchStarted = true;
        break;
      }
      if (batchStarted) {
        s.feeding = true;
        RunPageLoop(startMode, stopCapable, &pageFinishPending, &paperKnown);
      }
    } catch (int code) {
      if (code == kNoPaperRestart) {
        noPaperRestart = true;
      } else {
        error = code < 0 ? code : ZIZ_ERR_SOFTWARE;
      }
    } catch (...) {
      error = IsisCaughtCode();
    }

    // Set when a page was begun and not finished, so the driver's page finish runs before its
    // batch finish even after a failure.
    if (pageFinishPending) {
      try {
        ScanPageFinish(startMode);
      } catch (...) {
        // The page already failed; its finish cannot add to that.
      }
    }
    if (batchStarted) {
      try {
        ScanBatchFinish(startMode);
      } catch (...) {
        // Ending a batch never fails the scan.
      }
    }
    if (noPaperRestart) {
      // The feeder was chosen without asking for paper: the batch starts again on the flatbed
      // (or ends with no paper at a feeder check).
      resolve = true;
      continue;
    }
    // The cancel is looked at before the error, so a hook that failed because of it still ends the
    // scan as cancelled.
    if (s.cancelRequested) {
      // A loop that ended at the sheet's end still tells the driver of the cancel, once.
      if (!s.cancelServed && batchStarted) {
        try {
          ScanCancel(startMode);
        } catch (...) {
          // The scan ends with the cancel either way.
        }
      }
      IsisThrow(ZIZ_ERR_CANCEL);
    }
    if (s.endAfterPage) {
      // The no-paper end goes into the queue here, so the engine itself ends with code 0; an error
      // from the page loop is not looked at.
      QueueScanItem(std::make_unique<SDKMsgErrorC>(ZIZ_ERR_NOPAGE, 1));
      IsisThrow(0);
    }
    // A stop that left pages unscanned ends like an empty feeder. With the count at 0 the batch
    // was complete anyway.
    if (s.stopRequested && s.pagesToScan != 0 && error == 0) IsisThrow(ZIZ_ERR_NOPAGE);
    if (error) IsisThrow(error);
    // The next page consumes skipWindowStart, so it is still set here when no page followed. The
    // batch then runs again without a new choice of scan type, and the flag keeps the repeated
    // page's window start out of the queue.
    if (!s.skipWindowStart || moreThanOneSheet) return;
    // A single sheet that was fed without its window start: scan it again.
    s.pagesToScan = s.twoSided ? 2 : 1;
  }
}

void SDKDriverBaseC::ServeScanRequests(int32_t startMode, bool stopCapable, bool inReadLoop, bool paperKnown) {
  SDKScanState& s = m_Scan;
  if (s.cancelRequested) {
    // Set before the hook runs, so that ScanPages does not call ScanCancel again after the throw
    // below.
    s.cancelServed = true;
    const int32_t code = CodeOf([&] {
      ScanCancel(startMode);
      return 0;
    });
    if (code < 0) IsisThrow(code);
    // Nothing more is read for an application that cancelled.
    IsisThrow(ZIZ_ERR_CANCEL);
  }
  // Runs at most once in a batch. For a feeder that cannot stop nothing is done here; RunPageLoop
  // leaves at the end of the sheet instead.
  if (s.stopRequested && stopCapable && !s.stopServed) {
    s.stopServed = true;
    const int32_t code = CodeOf([&] {
      ScanStop(startMode);
      return 0;
    });
    if (!inReadLoop || code >= 0) return;
    if (code == ZIZ_ERR_NOPAGE) IsisThrow(paperKnown ? ZIZ_ERR_SOFTWARE : ZIZ_ERR_NOPAGE);
    IsisThrow(code);
  }
}

void SDKDriverBaseC::RunPageLoop(int32_t startMode, bool stopCapable, bool* pageFinishPending, bool* paperKnown) {
  SDKScanState& s = m_Scan;
  s.stopServed = false;
  s.cancelServed = false;
  // A count of -1 is not lowered by finished pages or separators, so such a batch runs until a
  // hook, a request or a flag ends it.
  while (s.feeding && s.pagesToScan != 0) {
    s.reading = true;
    s.endWindowAfterPage = false;
    ServeScanRequests(startMode, stopCapable, false, *paperKnown);

    EnableTagCaches();
    // Taken and cleared in one step before the hooks run, because CheckFeedMode may set it anew
    // for the page after this one.
    const bool skip = s.skipWindowStart.exchange(false);
    *pageFinishPending = true;
    if (const int32_t code = CodeOf([&] {
          ScanPageStart(startMode);
          return 0;
        })) {
      if (code == ZIZ_ERR_BATCHSEP) IsisThrow(ZIZ_ERR_SOFTWARE);
      if (code == ZIZ_ERR_NOPAGE && *paperKnown) IsisThrow(kNoPaperRestart);
      IsisThrow(code);
    }
    int32_t tagsCode = 0;
    {
      // The page's start and its tags reach the filter stage in one wake, not one each.
      const SDKMaxByteQueueC::TakerWakeHold tagRun(s.qScan);
      if (!skip) QueueScanItem(std::make_unique<SDKMsgWindowStartC>(1));
      tagsCode = CodeOf([&] {
        ScanForwardTags(startMode);
        return 0;
      });
    }
    if (const int32_t code = tagsCode) {
      // The window start may be queued by now, so no paper does not lead to a restart as it does
      // at ScanPageStart; it becomes a software error, as in ServeScanRequests.
      if (code == ZIZ_ERR_NOPAGE && *paperKnown) IsisThrow(ZIZ_ERR_SOFTWARE);
      IsisThrow(code);
    }

    bool separator = false;
    if (s.endWindowAfterPage) {
      s.reading = false;
      if (!s.skipWindowStart) {
        QueueScanItem(std::make_unique<SDKMsgErrorC>(ZIZ_ERR_BATCHSEP));
        separator = true;
      }
    }

    bool first = true;
    while (s.reading) {
      ServeScanRequests(startMode, stopCapable, true, *paperKnown);
      std::unique_ptr<SDKMsgC> item;
      const int32_t code =
          CodeOf([&] { return first ? ScanReadDataFirst(item, startMode) : ScanReadData(item, startMode); });
      first = false;
      // Queued before the code is judged: the last data may come together with the end of the
      // page.
      if (item) QueueScanItem(std::move(item));
      if (code == 0) continue;
      if (code == ZIZ_ERR_ENDZONE) break;
      if (code == ZIZ_ERR_BATCHSEP) {
        QueueScanItem(std::make_unique<SDKMsgErrorC>(ZIZ_ERR_BATCHSEP));
        separator = true;
        break;
      }
      IsisThrow(code);
    }

    *pageFinishPending = false;
    // The pending flag is already cleared, so a finish that throws is not called a second time by
    // ScanPages.
    ScanPageFinish(startMode);
    *paperKnown = false;
    DisableTagCaches();

    // A separator page gets no window done and no side item. The window stays as it is, and the
    // count drops by a whole sheet.
    if (separator) {
      LowerPagesForSeparator();
    } else {
      QueueScanItem(std::make_unique<SDKMsgWindowDoneC>());
      NextWindow();
    }
    // This is the coming side, NextWindow having moved on. Duplex with one window a side goes 1,
    // -1, 1, so held items leave after the back and not between the sides.
    const int32_t window = s.currentWindow;
    if (window == 0 || window == 1) {
      MoveHeldTagItems();
      s.twoSided = ReadTagLong(ISIS_TAG_SCAN_TYPE, kScanFeeder) == kScanDuplex;
    }
    if (!s.skipWindowStart) {
      // With endAfterPage the next page item goes out although no page may follow; the no-paper
      // error that ScanPages queues comes after it.
      const bool more = s.feeding && s.pagesToScan != 0;
      if (more || s.endAfterPage) QueueScanItem(std::make_unique<SDKMsgNextPageC>());
    }
    try {
      ScanPageQueued(startMode);
    } catch (...) {
      // Told for information only.
    }

    const int32_t scanType = ReadTagLong(ISIS_TAG_SCAN_TYPE, kScanFeeder);
    const bool newSheet = window == 0 || window == 1 ||
                          (window == -1 && (scanType == kScanBackThenFront || scanType == kScanBackOnly));
    if (newSheet) {
      if (s.endAfterPage) break;
      if ((s.cancelRequested || s.stopRequested) && !stopCapable) break;
    }
  }
}

void SDKDriverBaseC::LowerPagesForSeparator() {
  SDKScanState& s = m_Scan;
  const int32_t pages = s.pagesToScan;
  // A separator uses up a whole sheet. Two-sided with 1 page left, 1 - 2 would give -1, which
  // means no limit, hence the floor of 0.
  if (pages > 0) s.pagesToScan = std::max(0, pages - (s.twoSided ? 2 : 1));
}

// ---- Scan type and windows ----

void SDKDriverBaseC::ResolveScanType(int32_t startMode, bool* paperKnown) {
  SDKScanState& s = m_Scan;
  SDKTagBaseC* scanTypeTag = FindTag(ISIS_TAG_SCAN_TYPE);
  int32_t type = scanTypeTag ? scanTypeTag->GetLong(0) : kScanFeeder;
  const uint32_t feeder = static_cast<uint32_t>(ReadTagLong(ISIS_TAG_FEEDER, kSDKFeederPresent));
  auto onePage = [&] { s.pagesToScan = 1; };
  if (type == kScanFeeder) {
    // The second pass, after a feeder chosen without asking came up empty. The first pass wrote
    // the feeder type into the tag, which leads to this branch.
    if (*paperKnown) {
      if (startMode == kSDKStartAtStack) IsisThrow(ZIZ_ERR_NOPAGE);
      type = kScanFlatbed;
      onePage();
    }
  } else if (type == kScanFlatbed) {
    onePage();
  } else if (type == kScanAutomatic) {
    // Without a feeder the flatbed is used if there is one; a feeder alone is used as it is. With
    // both but no paper sensor the type stays automatic and one page is scanned. With a sensor the
    // feeder is either assumed loaded or asked through ScanPageLoaded.
    if (!(feeder & kSDKFeederPresent)) {
      if (feeder & kSDKFlatbedPresent) {
        type = kScanFlatbed;
        onePage();
      }
    } else if (!(feeder & kSDKFlatbedPresent)) {
      type = kScanFeeder;
    } else if (!(feeder & kSDKFeederSensesPaper)) {
      onePage();
    } else if (feeder & kSDKFeederNoStackCheck) {
      *paperKnown = true;
      type = kScanFeeder;
    } else {
      bool paper = false;
      try {
        paper = ScanPageLoaded(startMode);
      } catch (int code) {
        if (code != ZIZ_ERR_NOPAGE) throw;
      }
      if (paper) {
        type = kScanFeeder;
      } else {
        if (startMode == kSDKStartAtStack) IsisThrow(ZIZ_ERR_NOPAGE);
        type = kScanFlatbed;
        onePage();
      }
    }
  }
  // NextWindow and RunPageLoop read the type from the tag, so the choice made here has to be
  // written back.
  if (scanTypeTag && scanTypeTag->GetLong(0) != type) scanTypeTag->SetLong(0, type);
  s.twoSided = type == kScanDuplex || type == kScanBackThenFront;
  s.frontFirst = type != kScanBackThenFront && type != kScanBackOnly;
  int32_t window = 0;
  // Fronts count up from 1, backs down from -1; 0 stands for a driver without several windows.
  if (HasSeveralWindows()) window = s.frontFirst ? 1 : -1;
  if (SDKTagBaseC* windowTag = FindTag(SDK_TAG_WINDOW); windowTag && HasSeveralWindows()) {
    windowTag->SetLong(0, window);
  }
  s.currentWindow = window;
  const int32_t pages = s.pagesToScan;
  // A sheet has two sides: 3 pages become 4.
  if (s.twoSided && pages > 0 && (pages & 1)) s.pagesToScan = pages + 1;
}

// Moves to the next window and lowers the page count after the last window of a side, not after
// each window. Duplex with 2 front windows and 1 back goes 1, 2, -1, 1 and uses one page after 2
// and one after -1.
void SDKDriverBaseC::NextWindow() {
  SDKScanState& s = m_Scan;
  DisableTagCaches();
  const int32_t scanType = ReadTagLong(ISIS_TAG_SCAN_TYPE, kScanFeeder);
  s.twoSided = scanType == kScanDuplex || scanType == kScanBackThenFront;
  auto usePage = [&] {
    const int32_t pages = s.pagesToScan;
    if (pages > 0) s.pagesToScan = pages - 1;
  };
  int32_t w = s.currentWindow;
  if (w >= 1) {
    ++w;
    if (w > ReadTagLong(ISIS_TAG_WINDOW_COUNT_FRONT, 1)) {
      usePage();
      w = s.twoSided ? -1 : 1;
    }
  } else if (w <= -1) {
    --w;
    if (w < -ReadTagLong(ISIS_TAG_WINDOW_COUNT_BACK, 1)) {
      usePage();
      w = s.twoSided ? 1 : -1;
    }
  } else {
    usePage();
  }
  s.frontFirst = w >= 0;
  if (!HasSeveralWindows()) w = 0;
  if (SDKTagBaseC* windowTag = FindTag(SDK_TAG_WINDOW); windowTag && HasSeveralWindows()) windowTag->SetLong(0, w);
  s.currentWindow = w;
  // The first front window is sent as 0, the others by number: 1 becomes 0, while 2 and -1 stay.
  QueueScanItem(std::make_unique<SDKMsgTagLongC>(kSDKTagSideWindow, w == 1 ? 0 : w));
}

void SDKDriverBaseC::MoveHeldTagItems() {
  SDKQueueC& held = m_Scan.qHeld;
  while (!held.IsEmpty()) {
    // A time-out of 0 would wait for ever, so 1 ms is asked, after IsEmpty has shown an item.
    std::unique_ptr<SDKMsgC> item = held.Get(1, {}, 0);
    if (!item) break;
    if (const SDKMsgTagLongC* tagLong = SDKMsgAsTagLong(item.get())) {
      if (SDKTagBaseC* tag = FindTag(static_cast<uint32_t>(tagLong->GetTag()))) {
        tag->SetLong(0, static_cast<int32_t>(tagLong->GetValue()));
      }
    } else if (item->GetType() == SDK_MSG_TAG_ASCII) {
      const auto* text = static_cast<const SDKMsgTagAsciiC*>(item.get());
      if (SDKTagBaseC* tag = FindTag(static_cast<uint32_t>(text->GetTag()))) tag->SetAscii(text->GetText());
    } else if (item->GetType() == SDK_MSG_TAG_RAT) {
      const auto* rat = static_cast<const SDKMsgTagRatC*>(item.get());
      if (SDKTagBaseC* tag = FindTag(static_cast<uint32_t>(rat->GetTag()))) {
        tag->SetRat(0, SDKRatC(rat->GetNumerator(), rat->GetDenominator()));
      }
    }
    QueueScanItem(std::move(item));
  }
}

// ---- Image tags of a page ----

void SDKDriverBaseC::ScanForwardTags(int32_t) {
  auto queueLong = [&](uint32_t number, int32_t value) {
    QueueScanItem(std::make_unique<SDKMsgTagLongC>(static_cast<int32_t>(number), value));
  };
  auto forwardOwn = [&](uint32_t number) {
    if (SDKTagBaseC* tag = FindTag(number)) queueLong(number, tag->GetLong(0));
  };
  const int32_t samples = ReadTagLong(ISIS_TAG_SAMPLES_PER_PIXEL, 1);
  const int32_t bits = ReadTagLong(ISIS_TAG_BITS_PER_SAMPLE, 1);
  forwardOwn(ISIS_TAG_SAMPLES_PER_PIXEL);
  forwardOwn(ISIS_TAG_BITS_PER_SAMPLE);
  if (SDKTagBaseC* compression = FindTag(ISIS_TAG_COMPRESSION)) {
    if (compression->GetLongRaw(0) == 1 && compression->GetLong(0) != 1) queueLong(kSDKTagRawCompression, 1);
    queueLong(ISIS_TAG_COMPRESSION, compression->GetLong(0));
  }
  forwardOwn(kTagT6Options);
  forwardOwn(ISIS_TAG_PHOTOMETRIC);
  if (samples == 3) forwardOwn(ISIS_TAG_PLANAR_CONFIGURATION);
  forwardOwn(ISIS_TAG_FILL_ORDER);
  forwardOwn(kTagDriverValue);
  forwardOwn(ISIS_TAG_IMAGE_WIDTH);
  forwardOwn(ISIS_TAG_IMAGE_LENGTH);
  for (uint32_t number : {ISIS_TAG_XRESOLUTION, ISIS_TAG_YRESOLUTION}) {
    if (SDKTagBaseC* tag = FindTag(number)) {
      const SDKRatC value = tag->GetRat(0);
      QueueScanItem(std::make_unique<SDKMsgTagRatC>(static_cast<int32_t>(number), value.m_Num, value.m_Den));
    }
  }
  const int32_t photometric = ReadTagLong(ISIS_TAG_PHOTOMETRIC, 0);
  const bool palette = samples == 1 && (bits == 8 || bits == 4) && photometric == 3;
  // Outside the palette case the method is sent as 0 and not left out, so the page does not depend
  // on a value sent with an earlier one.
  queueLong(ISIS_TAG_COLOR_REDUCT_METHOD, palette ? ReadTagLong(ISIS_TAG_COLOR_REDUCT_METHOD, 3) : 0);
  queueLong(kTagFourBit, 0);
}

// ---- Job separators and feed modes ----

void SDKDriverBaseC::OnJobSeparator() {
  SDKScanState& s = m_Scan;
  const int32_t mode = s.jobSepMode;
  if (mode < 1 || mode > 6) return;
  auto item = std::make_unique<SDKMsgTagLongC>(ISIS_TAG_JOB_SEP_DETECTED, 1);
  const bool backSide = ReadTagLong(SDK_TAG_WINDOW, 0) < 0;
  // Modes 1 and 3 send the mark at once from a back side and hold it on a front; the others do the
  // reverse.
  const bool queueNow = (mode == 1 || mode == 3) ? backSide : !backSide;
  if (queueNow) {
    QueueScanItem(std::move(item));
  } else {
    s.qHeld.Put(std::move(item));
  }
  switch (mode) {
    // endWindowAfterPage, set from a page start or tag hook, makes RunPageLoop skip the reads and
    // queue a separator; endAfterPage lets the sheet finish and then ends the batch.
    case 2: s.endWindowAfterPage = true; break;
    case 3: s.endAfterPage = true; break;
    case 4:
      s.endWindowAfterPage = true;
      s.endAfterPage = true;
      break;
    case 5: IsisThrow(ZIZ_ERR_BATCHSEP);
    case 6:
      // Clearing feeding ends the page loop, endAfterPage gives the batch its no-paper end, and
      // the throw, when it leaves a read hook, closes the page as a separator.
      s.feeding = false;
      s.endAfterPage = true;
      IsisThrow(ZIZ_ERR_BATCHSEP);
    default: break;
  }
}

void SDKDriverBaseC::CheckFeedMode() {
  SDKScanState& s = m_Scan;
  switch (ReadTagLong(kSDKTagFeedMode, 1)) {
    case 2:
      s.reading = false;
      s.endWindowAfterPage = true;
      s.skipWindowStart = true;
      break;
    case 3: s.endAfterPage = true; break;
    case 4:
      // The throw below bypasses MoveHeldTagItems, and ScanPages empties qHeld when it starts, so
      // held items are sent now or lost.
      while (!s.qHeld.IsEmpty()) {
        std::unique_ptr<SDKMsgC> item = s.qHeld.Get(1, {}, 0);
        if (item) QueueScanItem(std::move(item));
      }
      IsisThrow(ZIZ_ERR_NOPAGE);
    default: break;
  }
}

void SDKDriverBaseC::QueueSeparatorPage() {
  SDKScanState& s = m_Scan;
  const bool duplex = ReadTagLong(ISIS_TAG_SCAN_TYPE, kScanFeeder) == kScanDuplex;
  // On the last sheet no page follows that needs separating. A count of -1 does not match, so a
  // batch without limit gets the separator page.
  if (s.pagesToScan == (duplex ? 2 : 1)) return;
  QueueScanItem(std::make_unique<SDKMsgWindowStartC>(1));
  QueueScanItem(std::make_unique<SDKMsgTagLongC>(ISIS_TAG_JOB_SEP_DETECTED, 1));
  QueueScanItem(std::make_unique<SDKMsgErrorC>(ZIZ_ERR_BATCHSEP));
  QueueScanItem(std::make_unique<SDKMsgNextPageC>());
}
