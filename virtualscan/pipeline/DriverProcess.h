#pragma once
// The driver-side stage: it turns the edited-image queue into answers to the driver's READ of page
// data and results, OBJECT POSITION, RESCAN and DISCARD. It has no thread: the handler of a command
// (on the driver's thread, inside the command lock) calls one answer, which pumps messages from the
// queue one at a time until what the command needs has arrived, and answers from what it collected.
//
// A page is read in READs of the driver's choosing; the first short answer ends it with a check
// condition: ILI set and the bytes not delivered as the residue (kVsSenseForDriver, the sense in the
// scanner's DRIVER sense page). After the batch's end a READ answers "command sequence error" and a
// result READ "medium not present". Every kVsSenseForDriver and kVsNoFurtherPage is also given to the
// scanner's error notification.
//
// Abandon drains the queue to the batch's own end (BATCH_DONE), also after an error, so that neither
// the next batch sees messages of this one nor a producer stays blocked on a full queue.
//
// COxaBriskoDriverProcess adds the M-470's slant and paper-size results.

#include <array>
#include <cstdint>
#include <memory>

#include "virtualscan/cdb/ReadSendPages.h"
#include "virtualscan/frame/OxaVSBase.h"
#include "virtualscan/process/Process.h"
#include "virtualscan/raster/StoreImage.h"
#include "virtualscan/settings/OxaRegistry.h"
#include "virtualscan/settings/OxaSetting.h"

class COxaFilter;

namespace vsdetail {
// Holds the stage's sink before the process base is built over it.
struct NullQueueHolder {
  COxaMsgNullQueue m_NullQueue;
};
}  // namespace vsdetail

class COxaDriverProcess : private vsdetail::NullQueueHolder, public COxaProcess {
 public:
  // The queue and the scanner outlive the stage; the stage owns the re-sampling filter (may be null).
  COxaDriverProcess(COxaSetting& setting, COxaVSBase& scanner, COxaQueue& editedImage,
                    std::unique_ptr<COxaFilter> resamplingFilter);
  ~COxaDriverProcess() override;

  // ---- answers ----
  int32_t ReadImage(uint8_t* data, uint32_t len);
  int32_t ReadAutoSize(uint8_t* data, uint32_t len);
  int32_t ReadMargin(uint8_t* data, uint32_t len);
  int32_t ReadColorOrGray(uint8_t* data, uint32_t len);
  int32_t WaitNextPage();
  int32_t MakeResampledImage();
  int32_t Discard(const uint8_t* data, uint32_t len);
  // Drops what is left of the batch (see the file's comment); the stage is then at rest.
  virtual void Abort();

  bool IsPageReady(uint32_t side) const;
  // Empties the page before a re-scan builds it again; false when that fails.
  bool ClearPage() { return m_ImageRaster.SetSize(0); }

 protected:
  void OnImageStart(OxaMsgPtr msg) override;
  void OnImageData(OxaMsgPtr msg) override;
  void OnImageDone(OxaMsgPtr msg) override;
  void OnBatchDone(OxaMsgPtr msg) override;
  void OnError(OxaMsgPtr msg) override;
  void OnNextInformation(OxaMsgPtr) override {}
  void OnPointer(OxaMsgPtr msg) override;
  void OnTagLong(OxaMsgPtr msg) override;

  // The side an answer is for.
  uint32_t AnswerSide() const;
  // Sets the DRIVER sense page and notifies; the code.
  int32_t Report(int32_t code);
  int32_t ReportSense(bool (COxaRequestSenseData::*preset)());
  // The batch's error: the code of a failure without sense, else the sense for the driver.
  int32_t ReportError();
  int32_t raw_ReadImage(uint8_t* data, uint32_t len);
  // Pumps until has() holds or the stage ends.
  template <class Has>
  void PumpUntil(Has has) {
    while (!has() && !IsEnd()) DispatchMessage();
  }
  static int32_t CopyPage(const COxaReadData& page, uint8_t* data, uint32_t len);
  int32_t ReceiveResamplingImage(uint32_t side);

  COxaSetting& m_ScanSetting;
  COxaVSBase& m_Scanner;
  COxaRegistry m_FilterKey;
  // "DebugVSRawBinary", read once: the process lives for one batch, and its READs read no registry.
  bool m_DumpReads = false;
  COxaStoreImage m_ImageRaster;
  std::array<COxaStoreImage, 2> m_ResamplingImageRaster;
  std::array<COxaImageRaster, 2> m_ImageBuffer;
  std::unique_ptr<COxaFilter> m_ResamplingFilter;
  std::array<std::unique_ptr<COxaReadData>, 2> m_AutoSizeResult;
  std::unique_ptr<COxaReadData> m_MarginResult;
  std::array<std::unique_ptr<COxaReadData>, 2> m_ColorOrGrayResult;
  // Once-per-page marks of the pages above: their offsets were applied.
  std::array<bool, 2> m_AutoSizeMoved{};
  VSImageStatus m_ResamplingStatus = FIRST_IMAGE;
};

class COxaBriskoDriverProcess : public COxaDriverProcess {
 public:
  using COxaDriverProcess::COxaDriverProcess;

  int32_t ReadDeskewResult(uint8_t* data, uint32_t len);
  int32_t ReadPaperSize(uint8_t* data, uint32_t len);
  void Abort() override;

 protected:
  void OnImageStart(OxaMsgPtr msg) override;
  void OnImageData(OxaMsgPtr msg) override;
  void OnImageDone(OxaMsgPtr msg) override;
  void OnPointer(OxaMsgPtr msg) override;

  std::array<std::unique_ptr<COxaReadData>, 2> m_SlantResult;
  std::array<bool, 2> m_SlantMoved{};
  std::unique_ptr<COxaReadData> m_PaperSizeResult;
  uint32_t m_TotalLength = 0;
};
