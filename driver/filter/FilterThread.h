#pragma once
// The driver's filter thread: between the scan queue and the application's output queue it takes
// each page's image tags into the page's TIP, runs the page's data through the filter pipeline
// band by band or as a whole page, and sends the result with its parameter tags in data messages.
// Pages the scan flow did not mark for processing (tag 2099) pass through untouched; the gray of
// those it processes comes as the device sent it (tag 30790) and is inverted only when sent.
// In band mode the lines stay in the data item they came in wherever the item has room for the
// piece's spare line: the band then goes out in items that share those bytes, not in copies.
//
// Ending: the end of the stack (scan done, or an error other than a batch separator) goes on to the
// output last. On an error the thread marks itself failed (so that the scan thread's next put is
// refused), drains the scan queue until the scan thread has ended, and then puts exactly one error
// item with the code and a scan done into the output.

#include <cstdint>
#include <memory>
#include <vector>

#include "driver/OxaClassLib/CImageInfo.h"
#include "driver/OxaClassLib/Tip.h"
#include "driver/filter/FilterPipeline.h"
#include "driver/filter/MultiScanList.h"
#include "driver/filter/MsgDataList.h"
#include "driver/filter/PageCollector.h"
#include "driver/filter/SendImage.h"

class OxaDriverC;
class SDKQueueC;
class SDKMsgC;
class SDKMsgBufferC;
class SDKMsgDataBaseC;

// Whether the page needs a whole-page stage, so that it is processed whole.
bool NeedsWholePage(const CTIP& tip);

class FilterThreadC {
 public:
  FilterThreadC(OxaDriverC& driver, SDKQueueC& in, SDKQueueC& out, FilterPipelineC& pipeline);
  FilterThreadC(const FilterThreadC&) = delete;
  FilterThreadC& operator=(const FilterThreadC&) = delete;

  // The thread body, on the thread that runs it; returns when the stack has ended. Never throws.
  void Run();

 private:
  std::unique_ptr<SDKMsgC> Loop();
  // True when the item was consumed.
  bool TakeItem(std::unique_ptr<SDKMsgC>& item);
  void StartPageData();
  void OnData(std::unique_ptr<SDKMsgC> item);
  // `item`, when given, holds the lines: the piece may keep them there instead of copying them.
  void ProcessLines(const uint8_t* bytes, uint32_t size, std::unique_ptr<SDKMsgDataBaseC> item = nullptr);
  // `shared`: the memory the band's lines may lie in, which the items sent for them may share.
  void SendBand(std::unique_ptr<CImageInfo> band, SDKMsgBufferC* shared = nullptr);
  void FinishPage();
  void EndPage();
  void ThreadProcessInitialize();
  void PutExtraQueueFromExtInfoQueue();
  void FlushExtInfoQueue();
  void ForwardExtInfo(std::unique_ptr<SDKMsgC> item);
  void FreePointerRecord(std::unique_ptr<SDKMsgC> item);
  void ErrorPath(int32_t code);
  void DrainInput();
  void ThreadEnd(std::unique_ptr<SDKMsgC> last);
  static std::unique_ptr<CMultiScanList> TakeMultiScanList(std::unique_ptr<SDKMsgC> item);
  // Frees what an item left untaken carries.
  void Discard(std::unique_ptr<SDKMsgC> item);
  void* MultiScanList() const;
  int32_t LinesOwed() const;

  OxaDriverC& m_Driver;
  SDKQueueC& m_In;
  FilterOutputC m_Out;
  FilterPipelineC& m_Pipeline;
  CTIP m_Tip;
  // The page: JPEG data as it came, the lines collected for whole-page processing or held back
  // for a bottom-up page, and the start of a line split between two data messages.
  SDKMsgDataListC m_JpegData;
  PageCollectorC m_Collector;
  std::vector<uint8_t> m_Partial;
  std::unique_ptr<CMultiScanList> m_MultiScan;  // the page's multi-scan list, from its tag 2159
  bool m_PartitionEnd = false;
  bool m_InPage = false;
  bool m_WindowOpen = false;  // the window of the page in progress has started
  bool m_PageData = false;
  bool m_ParametersSent = false;
  bool m_WholePage = false;
  bool m_JpegPage = false;
  bool m_PipelineBegun = false;
  // The data path left the window's gray as the device sent it, the inverse of its photometric:
  // the pipeline takes it so, and sending the page turns it once.
  bool m_DataInverted = false;
  int32_t m_Windows = 0;
  int64_t m_BytesSent = 0;
};
