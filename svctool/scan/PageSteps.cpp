// The read thread's page steps (they take their orders from the request queue), the collection of
// a page from the image queue, and the captures built on them.

#include <cstring>
#include <vector>

#include "platform/ui/MessageBox.h"
#include "svctool/image/ImageQueue.h"
#include "svctool/image/MessageImage.h"
#include "svctool/scanner/Scanner.h"

namespace {

// 0x100000 is 1,048,576 bytes, the size of the buffer each ReadImage call is given.
constexpr size_t kImageBlockSize = 0x100000;

bool IsAdjustSide(int32_t side) { return side == 253 || (side >= 509 && side <= 511); }

// Throws a copy as CCmdError, so handlers for that type match and the error outlives the queued
// message it came in.
[[noreturn]] void ThrowCarried(const CMessage& message) { throw CCmdError(static_cast<const CCmdError&>(message)); }

std::unique_ptr<CMessageLong> Option(int32_t id, int32_t value) { return std::make_unique<CMessageLong>(id, value); }

}  // namespace

int CScanner::PostEnd(CMessageQueue& queue) {
  queue.Post(std::make_unique<CMessageEnd>());
  return 0;
}

// Takes orders until a start message, then sets up and starts one page. The result steers
// ScanThreadProc: 1 means a page is to be read, 0 ends the job.
int CScanner::StartPage(CMessageQueue& q) {
  while (!stopFlag) {
    std::unique_ptr<CMessage> request = m_RequestQueue.Get(true);
    if (!request) return 0;  // the job was cancelled
    const int type = request->GetType();
    if (type == kMsgStart) break;
    if (type == kMsgEnd) return 0;
    if (type == kMsgError) ThrowCarried(*request);
    // Steps are carried out here on the read thread and are not passed on.
    if (type == kMsgStep) {
      RunStep(static_cast<const CMessageStep&>(*request));
      continue;
    }
    // The option changes the scanner's own settings before DefineScanMode uses them, then travels
    // on in q so that the conversion thread's copy follows.
    if (type == kMsgLong) ApplyOption(static_cast<const CMessageLong&>(*request));
    q.Post(std::move(request));
  }
  if (!stopFlag) {
    DefineScanMode();
    SetWindow(0, nullptr);
    SetWindow(1, nullptr);
    if (IsAdjustSide(sideCode)) {
      WriteAdjustData(static_cast<const CSetting*>(nullptr));
      Scan(duplex != 0, static_cast<uint32_t>(sideCode));
      q.Post(Option(12, option12));
    } else {
      Scan(duplex != 0, static_cast<uint32_t>(sideCode));
    }
  }
  // The settings now in force are posted before any image block of the page, because the
  // conversion thread cuts the blocks into lines by its own copy of them.
  q.Post(Option(11, sideCode));
  q.Post(Option(2, xResolution));
  q.Post(Option(3, yResolution));
  q.Post(Option(4, width));
  q.Post(Option(5, length));
  q.Post(Option(8, bitsPerSample));
  q.Post(Option(9, samplesPerPixel));
  q.Post(Option(10, GetBytesPerLine(width)));
  q.Post(Option(53, GetModeOption()));
  return 1;
}

// Closes the page and waits for the next order: 1 for another page, 0 for the end, a cancelled
// queue or a set stopFlag.
int CScanner::EndPage(CMessageQueue& q) {
  try {
    // A failed size read is dropped, so the page end is still posted and the collector is not left
    // waiting.
    ReadSizeInfo();
  } catch (const CCmdError&) {
  }
  q.Post(std::make_unique<CMessagePageEnd>());
  while (!stopFlag) {
    std::unique_ptr<CMessage> request = m_RequestQueue.Get(true);
    if (!request) return 0;
    switch (request->GetType()) {
      case kMsgNextPage: return 1;
      case kMsgEnd: return 0;
      case kMsgError: ThrowCarried(*request);
      case kMsgStep: RunStep(static_cast<const CMessageStep&>(*request)); break;
      default: break;
    }
  }
  return 0;
}

std::unique_ptr<CMsgBuffer> CScanner::ReadImageBlock() {
  std::vector<uint8_t> bytes(kImageBlockSize);
  ReadImage(bytes);
  return std::make_unique<CMsgBuffer>(std::move(bytes));
}

// The end is asked for only after a block was read, so even the shortest page posts one block.
void CScanner::ReadPageToQueue(CMessageQueue& queue) {
  do {
    queue.Post(ReadImageBlock());
  } while (!IsEndOfPage());
}

// ';' shows a box and holds the calling thread until it is answered, '<' feeds paper. Other codes
// return their distance from '<' (60): '=' is 61 and gives 1. The page loops ignore the result.
int CScanner::RunStep(const CMessageStep& step) {
  if (step.GetCode() == ';') return platform::ui::MessageBoxA(nullptr, step.GetText().c_str(), "", step.GetStyle());
  if (step.GetCode() == '<') {
    FeedPaper();
    return 0;
  }
  return step.GetCode() - 60;
}

// Gathers one page from the image queue; nullptr means the job ended before a page came. An error
// is kept in `pending` and thrown when the end message arrives. A null message counts as that end.
std::unique_ptr<CMessageImage> CScanner::CollectImage(CSetting& setting) {
  std::unique_ptr<CMessage> message;
  std::unique_ptr<CCmdError> pending;
  // Up to the page's first block or its end.
  for (;;) {
    message = m_ImageQueue.Get(true);
    const int type = message ? message->GetType() : kMsgEnd;
    if (type == kMsgImage || type == kMsgPageEnd) break;
    if (type == kMsgEnd) {
      if (pending) throw CCmdError(*pending);
      return nullptr;
    }
    if (type == kMsgError) {
      // The error is moved out of the queue message, not copied: release() gives up ownership and
      // `pending` takes it.
      pending.reset(static_cast<CCmdError*>(message.release()));
    } else if (type == kMsgLong) {
      setting.ApplyOption(static_cast<const CMessageLong&>(*message));
    }
  }
  // The message that ended the first loop is still unhandled, so this loop looks at it before it
  // fetches another.
  CImageQueue blocks;
  for (;;) {
    const int type = message ? message->GetType() : kMsgEnd;
    if (type == kMsgImage) {
      if (!blocks.Append(static_cast<CMessageImage&>(*message))) {
        pending = std::make_unique<CCmdError>("Not enough memory.");
      }
    } else if (type == kMsgPageEnd) {
      break;
    } else if (type == kMsgError) {
      pending.reset(static_cast<CCmdError*>(message.release()));
    } else if (type == kMsgEnd) {
      if (pending) throw CCmdError(*pending);
      break;
    }
    message = m_ImageQueue.Get(true);
  }
  auto image = std::make_unique<CMessageImage>();
  if (!blocks.Join(*image)) throw CCmdError("Not enough memory.");
  return image;
}

// All orders are queued at once. StartPage uses them up to the start message, and EndPage then
// finds the end message, so exactly one page is scanned.
void CScanner::ScanGrayImage(CImage& image) {
  try {
    StartThreads();
    m_RequestQueue.Post(Option(11, 0));
    m_RequestQueue.Post(Option(2, xResolution));
    m_RequestQueue.Post(Option(3, yResolution));
    m_RequestQueue.Post(Option(4, -1));
    m_RequestQueue.Post(Option(5, -1));
    m_RequestQueue.Post(Option(6, 0));
    m_RequestQueue.Post(Option(7, 0));
    m_RequestQueue.Post(Option(8, 8));
    m_RequestQueue.Post(Option(9, 1));
    m_RequestQueue.Post(std::make_unique<CMessageStart>());
    m_RequestQueue.Post(std::make_unique<CMessageEnd>());
    // CollectImage applies the options it meets to this copy, which leaves the scanner's own
    // settings alone.
    CSetting copy(static_cast<const CSetting*>(this));
    if (std::unique_ptr<CMessageImage> page = CollectImage(copy)) image.TakeFrom(*page);
    ClearQueues();
  } catch (...) {
    ClearQueues();
    throw;
  }
}

void CScanner::MoveImprinterCartridge() {
  imprinterFlag = 1;
  DefineAddScanMode(false);
  ObjectPosition(1);
}
