#pragma once
// COxaVS: the command frame of the virtual scanner. Every command block the driver hands in goes
// through OnCommand, under the command lock, to one handler picked by its operation code from a table;
// READ, SEND, DEFINE SCAN MODE, OBJECT POSITION and SERVICE pick a second handler by a field of the
// block or page. Every handler here sends its command on to the device unchanged through the wrapper
// of its direction; the family and device-model classes replace the handlers they emulate.
//
// Results: 0, a device callback's code unchanged, or the frame's own codes of VsError.h. A code thrown
// by a handler (a page too short for a field, a zero divisor) is the command's result; any other
// exception becomes kVsUnexpected and the object stays usable.
//
// The device wrappers are the one road to the device: a missing callback is notified and answered
// kVsRefused, null pointers kVsNullPointer, and a read buffer is pre-marked with 0x6A so a trace of
// it shows what the device did not deliver.

#include <cstdint>
#include <memory>

#include "platform/thread/KeptThread.h"
#include "virtualscan/frame/OxaVSBase.h"
#include "virtualscan/process/Queue.h"
#include "virtualscan/settings/OxaRegistry.h"

class COxaImageRaster;

// One command as the driver handed it in.
struct VsCommand {
  const uint8_t* cdb = nullptr;
  uint32_t cdbLength = 0;       // the driver's length for a command without data, else 0
  const uint8_t* data = nullptr;  // data out, or the driver's buffer
  uint8_t* buffer = nullptr;      // where data in goes: null when the driver gave no writable buffer
  uint32_t length = 0;
};

class COxaVS : public COxaVSBase {
 public:
  using Handler = int32_t (COxaVS::*)(const VsCommand&);

  // A row of the operation code table: the name the trace log prints, the length of the command
  // block, and the handler.
  struct Opcode {
    uint8_t code;
    const char* name;
    uint8_t cdbLength;
    Handler handler;
  };
  // The row of a code, or null for a code the virtual scanner refuses.
  static const Opcode* FindOpcode(uint8_t code);

  // The pattern byte of a read buffer, and its spacing.
  static constexpr uint8_t kGuardByte = 0x6A;
  static constexpr uint32_t kGuardSpacing = 512;
  static constexpr uint32_t kGuardFirst = 256;

  COxaVS();
  ~COxaVS() override;

  // Opens the "\General" settings key (a failure is no error) and makes the two image queues.
  virtual bool Initialize();
  // The steps of SetDriverInformation after Initialize: keep the record, bring the device to its
  // ready state, read what the device knows about itself.
  bool SetDriverInformation(const VSDriverInformation& information);

  int32_t ExecWrite(const uint8_t* cdb, const uint8_t* data, uint32_t length);
  int32_t ExecRead(const uint8_t* cdb, uint8_t* buffer, uint32_t length);
  int32_t ExecNone(const uint8_t* cdb, uint32_t cdbLength);

  virtual bool SetScannerReady();
  virtual bool ReserveScanner() { return true; }
  virtual bool ReleaseScanner() { return true; }
  virtual bool CreateDriverProcess() { return true; }

  virtual int32_t OnCommand(const VsCommand& command);

  int32_t DeviceWrite(const uint8_t* cdb, const uint8_t* data, uint32_t length);
  int32_t DeviceRead(const uint8_t* cdb, uint8_t* buffer, uint32_t length);
  int32_t DeviceNone(const uint8_t* cdb, uint32_t cdbLength);
  int32_t DeviceWrite(const COxaCdbData& cdb, const COxaCdbData& data);
  // Reads data.GetSize() bytes into data.
  int32_t DeviceRead(const COxaCdbData& cdb, COxaCdbData& data);
  int32_t DeviceNone(const COxaCdbData& cdb);
  // Whether the last device command of the calling thread failed with the device's sense. A failure
  // without one leaves the SCANNER sense page an older command's: it says nothing of this failure.
  static bool LastFailureHadSense();

  // Fills the raster from the device's image data in pieces of at most the maximum transfer.
  int32_t ExecReadImage(COxaImageRaster& raster);
  int32_t SendTestUnitReady();
  int32_t SendObjectPosition();
  int32_t SendReserveUnit();
  int32_t SendReleaseUnit();

  // Starts the scan and the edit thread's jobs (after the ones of an earlier batch have ended); the
  // threads themselves are made once and kept. The scan thread's raised priority is a wish: a
  // system that refuses it still scans.
  bool StartThread();
  // Waits for both threads' jobs to end.
  void JoinThreads();
  // Threads made for the jobs so far.
  uint32_t ThreadsStarted() const;

  uint32_t GetMaxTransferBytes() const { return m_DriverInformation.maxTransferBytes; }

  // ---- handlers ----
  virtual int32_t OnTestUnitReady(const VsCommand& c) { return PassNone(c); }
  virtual int32_t OnRequestSense(const VsCommand& c) { return PassIn(c); }
  virtual int32_t OnInquiry(const VsCommand& c) { return PassIn(c); }
  virtual int32_t OnModeSelect(const VsCommand& c) { return PassOut(c); }
  virtual int32_t OnReserveUnit(const VsCommand& c) { return PassNone(c); }
  virtual int32_t OnReleaseUnit(const VsCommand& c) { return PassNone(c); }
  virtual int32_t OnModeSense(const VsCommand& c) { return PassIn(c); }
  virtual int32_t OnScan(const VsCommand& c) { return PassOut(c); }
  virtual int32_t OnReceiveDiagnostic(const VsCommand& c) { return PassIn(c); }
  virtual int32_t OnSendDiagnostic(const VsCommand& c) { return PassNone(c); }
  virtual int32_t OnSetWindow(const VsCommand& c) { return PassOut(c); }
  virtual int32_t OnGetWindow(const VsCommand& c) { return PassIn(c); }
  virtual int32_t OnRead(const VsCommand& c);
  virtual int32_t OnSend(const VsCommand& c);
  virtual int32_t OnObjectPosition(const VsCommand& c);
  virtual int32_t OnRescan(const VsCommand& c) { return PassOut(c); }
  virtual int32_t OnDiscard(const VsCommand& c) { return PassOut(c); }
  virtual int32_t OnGetScannerStatus(const VsCommand& c) { return PassIn(c); }
  virtual int32_t OnGetScanMode(const VsCommand& c) { return PassIn(c); }
  virtual int32_t OnDefineScanMode(const VsCommand& c);
  virtual int32_t OnStopBatch(const VsCommand& c) { return PassNone(c); }
  virtual int32_t OnSleepControl(const VsCommand& c) { return PassNone(c); }
  virtual int32_t OnGetAdjustData(const VsCommand& c) { return PassIn(c); }
  virtual int32_t OnSetAdjustData(const VsCommand& c) { return PassOut(c); }
  virtual int32_t OnService(const VsCommand& c);

  // READ by data type.
  virtual int32_t OnReadImage(const VsCommand& c) { return PassIn(c); }
  virtual int32_t OnReadAutoSizeResult(const VsCommand& c) { return PassIn(c); }
  virtual int32_t OnReadMarginResult(const VsCommand& c) { return PassIn(c); }
  virtual int32_t OnReadDeskewResult(const VsCommand& c) { return PassIn(c); }
  virtual int32_t OnReadPanel(const VsCommand& c) { return PassIn(c); }
  virtual int32_t OnReadDataType86(const VsCommand& c) { return PassIn(c); }
  virtual int32_t OnReadServiceData(const VsCommand& c) { return PassIn(c); }
  virtual int32_t OnReadColorMode(const VsCommand& c) { return PassIn(c); }
  // SEND of a gamma table.
  virtual int32_t OnSendGammaData(const VsCommand& c) { return PassOut(c); }
  // DEFINE SCAN MODE by page; the page is the driver's data.
  virtual int32_t OnDefineAddOn(const VsCommand& c) { return PassOut(c); }
  virtual int32_t OnDefineReadControl(const VsCommand& c) { return PassOut(c); }
  virtual int32_t OnDefineFilterControl(const VsCommand& c) { return PassOut(c); }
  virtual int32_t OnDefinePage3A(const VsCommand& c) { return PassOut(c); }
  // OBJECT POSITION by position type.
  virtual int32_t OnUnloadObject(const VsCommand& c) { return PassNone(c); }
  virtual int32_t OnLoadObject(const VsCommand& c) { return PassNone(c); }
  virtual int32_t OnAbsolutePosition(const VsCommand& c) { return PassNone(c); }

  int32_t PassIn(const VsCommand& c) { return DeviceRead(c.cdb, c.buffer, c.length); }
  int32_t PassOut(const VsCommand& c) { return DeviceWrite(c.cdb, c.data, c.length); }
  int32_t PassNone(const VsCommand& c);
  // Refuses a sub-command the frame has no handler for.
  int32_t Refuse(const VsCommand&) { return kVsRefused; }

 protected:
  // The scan and edit threads' work; nothing in the frame.
  virtual void ScanImageThread() {}
  virtual void EditImageThread() {}
  // Raises the calling thread to the highest normal priority; false when the system refuses.
  virtual bool RaiseThreadPriority();

  std::unique_ptr<COxaMsgQueue> m_qScanImage;
  std::unique_ptr<COxaMsgQueue> m_qEditedImage;
  COxaRegistry m_GeneralKey;

 private:
  int32_t Dispatch(const VsCommand& command);
  void TraceSenses(const char* title);

  platform::KeptThread m_ScanThread;
  platform::KeptThread m_EditThread;
};
