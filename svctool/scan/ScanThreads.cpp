// The scanner's two scan threads: the read thread drives the device page by page and posts the raw
// data; the conversion thread cuts it into image blocks of whole lines.

#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

#include "svctool/image/MessageImage.h"
#include "svctool/scanner/Scanner.h"

namespace {

// Sets a flag false when the thread body returns, however it returns.
struct RunningFlag {
  std::atomic<bool>& flag;
  ~RunningFlag() { flag.store(false); }
};

// What a failure of the read thread becomes in the queue.
CCmdError AsCommandError(const std::exception& e) { return CCmdError(std::string(e.what())); }

}  // namespace

void CScanner::StartThreads() {
  if (IsScanRunning()) throw std::logic_error("a scan is still running");
  WaitForThreads();
  // The scopes are taken here, before either thread runs, so that a reader of the image queue
  // never sees it closed by the previous scan.
  auto imageScope = std::make_unique<CMessageQueue::ProducerScope>(m_ImageQueue);
  auto dataScope = std::make_unique<CMessageQueue::ProducerScope>(m_DataQueue);
  CSetting copy(static_cast<const CSetting*>(this));
  m_ImageThreadRunning.store(true);
  m_ImageThread = std::thread([this, copy, scope = std::move(imageScope)]() mutable {
    RunningFlag running{m_ImageThreadRunning};
    ImageThreadProc(copy);
    scope.reset();
  });
  m_ScanThreadRunning.store(true);
  m_ScanThread = std::thread([this, scope = std::move(dataScope)]() mutable {
    RunningFlag running{m_ScanThreadRunning};
    ScanThreadProc();
    scope.reset();
  });
  m_ScanStarted = true;
}

void CScanner::ScanThreadProc() {
  try {
    while (StartPage(m_DataQueue)) {
      ReadPageToQueue(m_DataQueue);
      if (!EndPage(m_DataQueue)) break;
    }
    PostEnd(m_DataQueue);
  } catch (const CCmdError& error) {
    m_DataQueue.Post(std::make_unique<CCmdError>(error));
    PostEnd(m_DataQueue);
  } catch (const std::bad_alloc&) {
    m_DataQueue.Post(std::make_unique<CCmdError>("Not enough memory."));
    PostEnd(m_DataQueue);
  } catch (const std::exception& e) {
    m_DataQueue.Post(std::make_unique<CCmdError>(AsCommandError(e)));
    PostEnd(m_DataQueue);
  }
}

void CScanner::ImageThreadProc(CSetting setting) {
  CMsgBuffer rest;  // fewer than one line, waiting for the next block
  bool announce = true;
  for (;;) {
    std::unique_ptr<CMessage> message = m_DataQueue.Get(true);
    if (!message) {
      // The read thread is gone without its end: end the job as it would have.
      m_ImageQueue.Post(std::make_unique<CMessageEnd>());
      return;
    }
    switch (message->GetType()) {
      case kMsgBuffer: {
        auto& block = static_cast<CMsgBuffer&>(*message);
        std::vector<uint8_t> bytes;
        if (rest.GetSize() == 0) {
          bytes = block.TakeBytes();
        } else {
          rest.Append(block);
          bytes = rest.TakeBytes();
        }
        message.reset();
        const int32_t lineBytes = setting.bytesPerLine;
        if (lineBytes <= 0) {
          m_ImageQueue.Post(std::make_unique<CCmdError>("The scan has no bytes per line."));
          break;
        }
        const size_t lines = bytes.size() / size_t(lineBytes);
        const size_t whole = lines * size_t(lineBytes);
        if (whole < bytes.size()) rest.SetData(bytes.data() + whole, bytes.size() - whole);
        if (lines == 0) break;
        bytes.resize(whole);
        if (announce) {
          m_ImageQueue.Post(std::make_unique<CMessageLong>(8, setting.bitsPerSample));
          m_ImageQueue.Post(std::make_unique<CMessageLong>(10, lineBytes));
          announce = false;
        }
        const int32_t width = setting.duplex ? 2 * setting.width : setting.width;
        // The block's planes lie one after the other in each line: its bytes per line are a
        // plane's, its lines the setting's whole lines.
        const uint32_t planes = setting.samplesPerPixel != 0 ? setting.samplesPerPixel : 1;
        auto image = std::make_unique<CMessageImage>(static_cast<uint32_t>(width), uint32_t(lineBytes) / planes,
                                                     static_cast<uint32_t>(lines), setting.bitsPerSample, planes, 1);
        if (uint32_t(lineBytes) % planes != 0 || !image->IsAllocated() || image->GetLinePitch() != lineBytes ||
            image->Memory().GetSize() < whole) {
          m_ImageQueue.Post(std::make_unique<CCmdError>("Not enough memory."));
          break;
        }
        std::memcpy(image->Memory().GetData(), bytes.data(), whole);
        m_ImageQueue.Post(std::move(image));
        break;
      }
      case kMsgPageEnd:
        // A part line at the page end belongs to no line: it is dropped, never put in front of
        // the next page, and reported.
        if (rest.GetSize() != 0) {
          char text[64];
          std::snprintf(text, sizeof text, "pData->GetSize() = %zu", rest.GetSize());
          ReportStatus(text);
          rest.SetSize(0);
        }
        m_ImageQueue.Post(std::move(message));
        break;
      case kMsgEnd:
        m_ImageQueue.Post(std::move(message));
        return;
      case kMsgLong: {
        const auto& option = static_cast<const CMessageLong&>(*message);
        try {
          setting.ApplyOption(option);
        } catch (const CSettingError& e) {
          m_ImageQueue.Post(std::make_unique<CCmdError>(std::string(e.what())));
        }
        if (option.GetId() == 8 || option.GetId() == 10) {
          announce = true;
        } else {
          m_ImageQueue.Post(std::move(message));
        }
        break;
      }
      default:
        m_ImageQueue.Post(std::move(message));
        break;
    }
  }
}
