#pragma once
// COxaVSBase: what every virtual scanner object holds for its entry points: the driver's record with
// its three device callbacks, the lock that serialises command handling, the two sense pages (the
// device's last sense and the one made up for the driver), the error notification and the simulation
// flag.
//
// The sense pages have a lock of their own: the driver hands a device's sense in from whichever of
// its threads ran the failed command, and fetches the made-up one after a command returned.

#include <array>
#include <cstdint>
#include <mutex>
#include <string>

#include "virtualscan/VSDriverInformation.h"
#include "virtualscan/cdb/SensePage.h"
#include "virtualscan/process/CriticalSection.h"
#include "virtualscan/settings/OxaSetting.h"

class COxaVSBase {
 public:
  // The most sense bytes the device's page takes; a longer sense keeps its first bytes.
  static constexpr uint32_t kSenseCap = COxaRequestSenseData::kSize;

  COxaVSBase();
  COxaVSBase(const COxaVSBase&) = delete;
  COxaVSBase& operator=(const COxaVSBase&) = delete;
  virtual ~COxaVSBase() = default;

  // The device's sense of the last failed command into the SCANNER page; false for no bytes.
  virtual bool SetSenseData(const uint8_t* sense, uint32_t length);
  // How often the driver has handed a device sense over on the calling thread. The driver hands it
  // over on the thread whose command failed, so a count unchanged across a failed command means the
  // failure came without a sense (the connection, not the device).
  static uint64_t SenseReportsOnThisThread();
  // Up to length bytes of the DRIVER page from its start; true when exactly length bytes were read.
  bool GetSenseData(uint8_t* buffer, uint32_t length);

  void SetNotifyErrorInfo(VSNotifyCallback function, void* user);
  // Tells the driver of an error, when it asked to be told; returns the code.
  int32_t NotifyError(int32_t code);

  void SetSimulationMode(int32_t flag) { m_SimulationMode = flag; }
  int32_t IsSimulationMode() const { return m_SimulationMode; }

  // The words of the last error that has some (a setting outside its range); empty for none.
  void SetErrorText(std::string text);
  std::string GetErrorText();

  // Copies of the sense pages (DRIVER or SCANNER).
  COxaRequestSenseData GetSensePage(uint32_t which);
  void SetSensePage(uint32_t which, const COxaRequestSenseData& page);

 protected:
  // Keeps the record when none of its five words is zero.
  bool SetDriverRecord(const VSDriverInformation& information);

  VSDriverInformation m_DriverInformation{};
  COxaCriticalSection m_CommandLock;

 private:
  std::mutex m_SenseLock;
  std::array<COxaRequestSenseData, 2> m_RequestSense;
  std::mutex m_NotifyLock;
  VSNotifyCallback m_NotifyFunction = nullptr;
  void* m_NotifyUser = nullptr;
  std::mutex m_ErrorTextLock;
  std::string m_ErrorText;
  int32_t m_SimulationMode = 0;
};
