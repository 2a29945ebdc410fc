#pragma once
// The edit stage: on the edit thread, for one batch, it takes the scan thread's messages, runs every
// raw piece through the batch filter, answers the device's measurement pages with the filter's own
// results, and passes filtered pieces and everything else on to the driver-side stage.
//
// No failure stops the stage: a failed step is logged, an ERROR (7/01/00) goes downstream and the
// message that met the failure still passes, so every page still ends.
//
// The filter's auto-size and slant answers need the device's paper size and margins of the same
// page, which the scan thread queues after them. The stage reads ahead for those pages, but only
// within the page: the first message that is not one of the page's result pages is put back for its
// turn, so nothing of the next page (or the batch's end) overtakes the answer.
//
// COxaEditComplexedImageProcess serves the device that sends both sides of a sheet interleaved in one
// stream: it splits every piece, passes the front on as it comes and the whole back as a page of its
// own after the front's results.

#include <cstdint>
#include <memory>

#include "virtualscan/cdb/ReadSendPages.h"
#include "virtualscan/process/Process.h"
#include "virtualscan/raster/ImageRaster.h"
#include "virtualscan/settings/OxaRegistry.h"

class COxaFilter;

class COxaEditImageProcess : public COxaProcess {
 public:
  COxaEditImageProcess(COxaQueue& scanImage, COxaQueue& editedImage);
  ~COxaEditImageProcess() override;

  COxaFilter* Filter() const { return m_FilterObject.get(); }

 protected:
  void OnImageStart(OxaMsgPtr msg) override;
  void OnImageData(OxaMsgPtr msg) override;
  void OnImageDone(OxaMsgPtr msg) override;
  void OnNextInformation(OxaMsgPtr msg) override;
  void OnPointer(OxaMsgPtr msg) override;
  void OnTagLong(OxaMsgPtr msg) override;

  virtual bool EditImage(COxaImageRaster& raster);
  virtual void OnScanSide(OxaMsgPtr msg);

  bool PushPieceImage(OxaMsgPtr& msg);
  void SendInnerError();
  // Pushes the filter's last lines of the side as an IMAGE; false (after SendInnerError) on failure.
  bool FlushSide(VSSide side, const char* failure);
  void OnAutoSizeResult(OxaMsgPtr msg);
  void OnDetectSlantResult(OxaMsgPtr msg);
  void OnDetectColorOrGrayResult(OxaMsgPtr msg);
  void OnDetectPaperSize(OxaMsgPtr msg);
  // Reads ahead for the page's paper size and margins (see the file's comment); true when both came
  // and the filter was told them.
  bool WaitForMeasurements();
  void ReleaseMeasurements();
  uint32_t DebugValue(const char* name) const { return m_GeneralKey.GetDWord(name, 0); }
  // Reads the debug switches the pieces obey: once a batch, as a registry read costs more than a
  // piece's work.
  void OnBatchStart(OxaMsgPtr msg) override;
  void AppendDebug(COxaImageRaster& target, COxaImageRaster& piece);
  void WriteDebug(COxaImageRaster& image, const char* pattern, const char* counter, bool advance);

  std::unique_ptr<COxaFilter> m_FilterObject;
  COxaRegistry m_GeneralKey;
  COxaImageRaster m_DebugFront, m_DebugBack, m_DebugPage;
  bool m_DebugImage = false;        // "DebugImage" was set when the batch started
  bool m_DebugDuplexImage = false;  // "DebugDuplexImage" was set when the batch started
  std::unique_ptr<COxaReadData> m_PaperSizeResult;
  std::unique_ptr<COxaReadData> m_MarginResult;
};

class COxaEditComplexedImageProcess : public COxaEditImageProcess {
 public:
  COxaEditComplexedImageProcess(COxaQueue& scanImage, COxaQueue& editedImage);

 protected:
  bool EditImage(COxaImageRaster& raster) override;
  void OnScanSide(OxaMsgPtr msg) override;
  void OnImageDone(OxaMsgPtr msg) override;

  void rawOnImageDone(OxaMsgPtr msg);
  bool PushBackImageAndInformation();

  COxaImageRaster m_BackImage;
};
