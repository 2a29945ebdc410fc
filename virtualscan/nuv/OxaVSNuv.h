#pragma once
// COxaVSNuv: the base family of emulated scanners. It keeps what the driver set (windows, units,
// scan-mode pages, gamma tables) beside what the device was given or reported, rewrites each window
// into the one the device scans (its full width, gray or colour, 8 bits), reads what the device knows
// about itself when the driver binds it, and answers the driver's page commands from the batch stage.
//
// INQUIRY is answered without the command lock, so the driver can ask while another command runs;
// the device's vital-product pages are asked once per page code and kept under a lock of their own.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "virtualscan/cdb/CdbData.h"
#include "virtualscan/frame/OxaVS.h"
#include "virtualscan/nuv/DriverProcess.h"
#include "virtualscan/settings/OxaSetting.h"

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

 private:
  // Keeps a DEFINE SCAN MODE page by its renewal bit and, when it is not a re-scan page, rewrites it
  // and sends it.
  int32_t DefineScanModePage(const VsCommand& c, std::array<COxaDefineScanModeData, kDirectionCount>& pages,
                             bool (COxaVSNuv::*change)(COxaDefineScanModeData&), const char* failure);
  int32_t AnswerInquiry(const VsCommand& c);
  // Sends each side's window again when its rewrite differs from what the device holds.
  int32_t SendChangedWindows();

  std::unique_ptr<COxaDriverProcess> m_DriverProcess;
  bool m_Unloading = false;

  std::mutex m_InquiryLock;
  std::map<uint8_t, COxaCdbData> m_InquiryData;  // vital-product answers by page code
};
