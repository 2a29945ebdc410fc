// The filter thread's view of the driver's page filter pipeline.
#include "driver/filter/FilterPipeline.h"

#include "driver/core/OxaDriverC.h"
#include "driver/filter/MsgDataList.h"

void DriverFilterPipelineC::Begin(CTIP&) {}

void DriverFilterPipelineC::End() {}

std::unique_ptr<CImageInfo> DriverFilterPipelineC::Pre(std::unique_ptr<CImageInfo> image, CTIP&) { return image; }

std::unique_ptr<CImageInfo> DriverFilterPipelineC::Block(std::unique_ptr<CImageInfo> band, CTIP&, void*) {
  return band;
}

std::unique_ptr<CImageInfo> DriverFilterPipelineC::Page(std::unique_ptr<CImageInfo> page, CTIP&, void*) {
  return page;
}

std::unique_ptr<CImageInfo> DriverFilterPipelineC::ImageFromJpeg(SDKMsgDataListC&, CTIP&) { return nullptr; }
