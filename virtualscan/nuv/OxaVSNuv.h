#pragma once
// COxaVSNuv: the base family of emulated scanners. It keeps what the driver set (windows, units,
// scan-mode pages, gamma tables) beside what the device was given or reported, rewrites each window
// into the one the device scans (its full width, gray or colour, 8 bits), reads what the device knows
// about itself when the driver binds it, and answers the driver's page commands from the batch stage.
//
// INQUIRY is answered without the command lock, so the driver can ask while another command runs;
// the device's vital-product pages are asked once per page code and kept under a lock of their own.
//
// SCAN starts the batch's scan thread (it reads the pages from the device piece by piece and queues
// them, ScanThread.cpp) and its edit thread (the edit stage); the driver-side stage answers the
// driver's READs from the edited pages. A page semaphore bounds how far the device runs ahead of the
// driver. Flags that the driver's thread and the scan thread share are atomics.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "virtualscan/cdb/CdbData.h"
#include "virtualscan/frame/OxaVS.h"
#include "virtualscan/pipeline/DriverProcess.h"
#include "virtualscan/settings/OxaSetting.h"

class COxaFilter;
class COxaImageRaster;
class COxaReadCDB;
namespace platform {
class Semaphore;
}

class COxaVSNuv : public COxaVS, public COxaSetting {
 public:
  // The vendor page the family reads of the device.
  static constexpr uint32_t kInquiryExLength = 30;
  static constexpr uint32_t kStandardInquiryLength = 36;
  static constexpr uint32_t kServiceDataLength = 128;

  COxaVSNuv();
  ~COxaVSNuv() override;

  bool CreateDriverProcess() override;
  int32_t OnCommand(const VsCommand& command) override;

  virtual int32_t PrepareScanSettings();
  // Reads the vendor inquiry page and the service data when they are missing.
  int32_t CheckScanSettings();
  virtual int32_t PrepareBatch();
  virtual bool ReadInquiryEx();
  virtual bool ReadScanMode();
  bool ReadInquiry();

  virtual bool ChangeSetWindow(COxaWindowData& window);
  virtual bool ChangeReadControlData(COxaDefineScanModeData&) { return true; }
  virtual bool ChangeFilterControlData(COxaDefineScanModeData&) { return true; }
  virtual bool ChangeAddOnData(COxaDefineScanModeData& page);
  virtual bool IsBatchProcessing();

  bool HasDriverProcess() const { return m_DriverProcess != nullptr; }
  COxaDriverProcess* DriverProcess() const { return m_DriverProcess.get(); }

  // ---- the batch's scan thread (pipeline/ScanThread.cpp) ----
  // Default of "ScannerNextReadyTimeLimit", and the spacing of the readiness polls.
  static constexpr uint32_t kNextReadyLimitMs = 120000;
  static constexpr uint32_t kNextReadyPollMs = 100;
  // Pages the device may scan ahead of the driver, unless colour above 300 dpi limits it.
  static constexpr uint32_t kPagesAhead = 100;

  void ScanPage();
  void ReadImageProcess();
  // The readiness poll after a page: the device is ready, stayed not ready for the time limit, the
  // driver unloads the sheet, or a poll failed (`failure` then holds its result).
  enum class NextRead { kReady, kNotReady, kUnloading, kFailed };
  NextRead IsScannerReadyToNextRead(int32_t& failure);
  // A raster of one transfer; unless `cleared` its bytes are left for the READ to write.
  virtual std::unique_ptr<COxaImageRaster> CreateImageRasterObject(bool cleared = true);
  bool ImageDataStart();
  bool ImageData(bool& first, std::unique_ptr<COxaImageRaster>& raster);
  bool ImageDataEnd(uint64_t total, std::unique_ptr<COxaImageRaster>& raster);
  virtual bool AddBlankSpace(uint64_t completed);
  bool ScannerError();
  // A failed device command: the device's sense when it came with the failure, else the failure's
  // own code for the driver.
  void DeviceFailure(int32_t result);
  void SendNotReadyError();
  void SendMemoryError();
  bool AbortScan();
  virtual int32_t PushScannerResults();
  int32_t PushAutoSizeResult();
  int32_t PushMarginResult();
  // Reads a result page of the READ into a new message with the tag; 0, -4996 or the device's error.
  int32_t PushReadResult(COxaReadCDB& cdb, uint32_t tag, const char* who);
  OxaMsgPtr CreateFilterObjectMsg();
  virtual std::unique_ptr<COxaFilter> CreateFilterObject();
  virtual std::unique_ptr<COxaFilter> CreateResamplingFilter();
  virtual uint32_t GetPageSemaphoreCount();
  bool IsBatchEnd();
  bool PushPageResults();
  bool ControlScanPagesEnd();
  void DumpRawScannerBinary(COxaImageRaster& raster);
  // Pushes into the scan-image queue, waiting for ever; false when the queue refused.
  bool PushScan(OxaMsgPtr msg);
  // Ends the batch now: the scan thread stops at its next piece and the stage drops what is left.
  void AbandonBatch();

  bool IsScanning() const { return m_Scanning.load(std::memory_order_acquire); }
  bool IsUnloading() const { return m_Unloading.load(std::memory_order_acquire); }

  int32_t OnSetWindow(const VsCommand& c) override;
  int32_t OnModeSelect(const VsCommand& c) override;
  int32_t OnDefineReadControl(const VsCommand& c) override;
  int32_t OnDefineFilterControl(const VsCommand& c) override;
  int32_t OnDefineAddOn(const VsCommand& c) override;
  int32_t OnScan(const VsCommand& c) override;
  int32_t OnRescan(const VsCommand& c) override;
  int32_t OnDiscard(const VsCommand& c) override;
  int32_t OnUnloadObject(const VsCommand& c) override;
  int32_t OnLoadObject(const VsCommand& c) override;
  int32_t OnSendGammaData(const VsCommand& c) override;
  int32_t OnReadImage(const VsCommand& c) override;
  int32_t OnReadAutoSizeResult(const VsCommand& c) override;
  int32_t OnReadMarginResult(const VsCommand& c) override;
  int32_t OnReadServiceData(const VsCommand& c) override;
  int32_t OnInquiry(const VsCommand& c) override;

 protected:
  void ScanImageThread() override;
  void EditImageThread() override;

  std::unique_ptr<COxaDriverProcess> m_DriverProcess;
  std::atomic<bool> m_ScanErrorFlag{false};
  std::atomic<bool> m_Scanning{false};
  std::atomic<uint32_t> m_PageCounter{1};
  std::shared_ptr<platform::Semaphore> m_PageSemaphore;

 private:
  // Keeps a DEFINE SCAN MODE page by its renewal bit and, when it is not a re-scan page, rewrites it
  // and sends it.
  int32_t DefineScanModePage(const VsCommand& c, std::array<COxaDefineScanModeData, kDirectionCount>& pages,
                             bool (COxaVSNuv::*change)(COxaDefineScanModeData&), const char* failure);
  int32_t AnswerInquiry(const VsCommand& c);
  // Sends each side's window again when its rewrite differs from what the device holds.
  int32_t SendChangedWindows();

  std::atomic<bool> m_Unloading{false};
  // The scan thread's: the device stayed not ready after the last page it read (also across batches).
  bool m_NotReadyForNextRead = false;
  // The scan thread's "\General" values, read when a batch starts: a registry read costs more than
  // a piece's work, so no piece reads one.
  struct BatchValues {
    bool rawScannerBinary = false;  // "DebugScannerRawBinary"
    bool rawScanImage = false;      // "RawScanImage"
    uint32_t nextReadyLimitMs = 0;  // "ScannerNextReadyTimeLimit"
  };
  BatchValues m_BatchValues;

  std::mutex m_InquiryLock;
  std::map<uint8_t, COxaCdbData> m_InquiryData;  // vital-product answers by page code
};
