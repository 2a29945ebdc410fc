// The filter thread's view of the driver's page filter pipeline.
#include "driver/filter/FilterPipeline.h"

#include "driver/OxaClassLib/CLargeBuffer.h"
#include "driver/core/OxaDriverC.h"
#include "driver/filter/MsgDataList.h"
#include "driver/pipeline/ShadingRecord.h"

void DriverFilterPipelineC::Begin(CTIP& tip) { m_Driver.BeginFilterProcess(&tip); }

void DriverFilterPipelineC::End() { m_Driver.EndFilterProcess(); }

std::unique_ptr<CImageInfo> DriverFilterPipelineC::Pre(std::unique_ptr<CImageInfo> image, CTIP& tip) {
  // Local to this call: whatever PageShading puts in it is gone once the stage returns.
  ShadingRecord view;
  return m_Driver.PreFilterProcess(std::move(image), &tip, PageShading(tip, view));
}

std::unique_ptr<CImageInfo> DriverFilterPipelineC::Block(std::unique_ptr<CImageInfo> band, CTIP& tip,
                                                         void* multiScan) {
  ShadingRecord view;
  // The cast holds only because the filter thread passes its own CMultiScanList as void*; the list
  // stays the thread's until the page ends.
  return m_Driver.BlockFilterProcess(std::move(band), &tip, PageShading(tip, view),
                                     static_cast<CMultiScanList*>(multiScan));
}

std::unique_ptr<CImageInfo> DriverFilterPipelineC::Page(std::unique_ptr<CImageInfo> page, CTIP& tip,
                                                        void* multiScan) {
  // Every piece was shaded as it came: the assembled page is not shaded again.
  return m_Driver.PageFilterProcess(std::move(page), &tip, nullptr, static_cast<CMultiScanList*>(multiScan));
}

// Empties the list in order into one buffer, freeing each message once it is copied. The caller
// turns a null result into ZIZ_ERR_NOMEM, whatever the cause; messages left after a failed write
// go when the page ends.
std::unique_ptr<CImageInfo> DriverFilterPipelineC::ImageFromJpeg(SDKMsgDataListC& data, CTIP& tip) {
  CLargeBuffer stream;
  while (std::unique_ptr<SDKMsgDataBaseC> message = data.GetBufferData()) {
    // An empty message is skipped, so it can't count as a failed write.
    if (message->GetSize() > 0 && !stream.Write(message->GetData(), message->GetSize())) return nullptr;
  }
  // Back to the start, since writing left the position at the end.
  stream.SetPointer(0, nullptr, 0);
  return m_Driver.CreateImageInfoFromBuffer(stream, &tip);
}

std::unique_ptr<SDKMsgDataBaseC> DriverFilterPipelineC::JpegPage(SDKMsgDataListC& data, CTIP& tip, void* multiScan) {
  ShadingRecord view;
  return m_Driver.JpegPageProcess(&data, &tip, PageShading(tip, view), static_cast<CMultiScanList*>(multiScan));
}
