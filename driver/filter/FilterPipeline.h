#pragma once
// What the filter thread asks of the driver's page filter pipeline, in the thread's own terms:
// images travel by unique_ptr, a null result means the stage ran out of memory. The driver's
// pipeline serves it on the filter thread; a test may put any other in its place.
//
// Order per stack: Begin once before the first piece of the first page; per piece Pre, then Block
// (band mode) or, after the last piece, Page on the assembled page (page mode); End once when the
// stack ends or fails. A JPEG page that the application wants uncompressed is decoded by
// ImageFromJpeg before it goes through Page; any other JPEG page goes whole through JpegPage.

#include <memory>

#include "driver/OxaClassLib/CImageInfo.h"
#include "driver/OxaClassLib/Tip.h"

class OxaDriverC;
class SDKMsgDataBaseC;
class SDKMsgDataListC;

class FilterPipelineC {
 public:
  virtual ~FilterPipelineC() = default;
  virtual void Begin(CTIP& tip) = 0;
  virtual void End() = 0;
  virtual std::unique_ptr<CImageInfo> Pre(std::unique_ptr<CImageInfo> image, CTIP& tip) = 0;
  virtual std::unique_ptr<CImageInfo> Block(std::unique_ptr<CImageInfo> band, CTIP& tip, void* multiScan) = 0;
  virtual std::unique_ptr<CImageInfo> Page(std::unique_ptr<CImageInfo> page, CTIP& tip, void* multiScan) = 0;
  // The page's JPEG stream as one image; null when it cannot be read.
  virtual std::unique_ptr<CImageInfo> ImageFromJpeg(SDKMsgDataListC& data, CTIP& tip) = 0;
  // The page's JPEG stream as the one message the application gets.
  virtual std::unique_ptr<SDKMsgDataBaseC> JpegPage(SDKMsgDataListC& data, CTIP& tip, void* multiScan) = 0;
};

// The driver's own pipeline.
class DriverFilterPipelineC final : public FilterPipelineC {
 public:
  explicit DriverFilterPipelineC(OxaDriverC& driver) : m_Driver(driver) {}
  void Begin(CTIP& tip) override;
  void End() override;
  std::unique_ptr<CImageInfo> Pre(std::unique_ptr<CImageInfo> image, CTIP& tip) override;
  std::unique_ptr<CImageInfo> Block(std::unique_ptr<CImageInfo> band, CTIP& tip, void* multiScan) override;
  std::unique_ptr<CImageInfo> Page(std::unique_ptr<CImageInfo> page, CTIP& tip, void* multiScan) override;
  std::unique_ptr<CImageInfo> ImageFromJpeg(SDKMsgDataListC& data, CTIP& tip) override;
  std::unique_ptr<SDKMsgDataBaseC> JpegPage(SDKMsgDataListC& data, CTIP& tip, void* multiScan) override;

 private:
  OxaDriverC& m_Driver;
};
