#pragma once
// The still-image transport: finds the scanner among the still-image devices by its friendly
// name, opens and locks it (60 s at most), and runs command blocks through escape 1.

#include <cstdint>
#include <functional>
#include <mutex>

#include "svctool/scanner/CommandObject.h"
#include "svctool/scanner/Library.h"
#include "svctool/scanner/StiWorker.h"

class CSTIIF : public CCommandObject, public CLibrary {
 public:
  static constexpr uint32_t kLockTimeoutMs = 60000;
  // How often a device held by another is tried again during that wait.
  static constexpr uint32_t kLockRetryMs = 250;

  CSTIIF() = default;
  // Closes an open device (unlocked and released) and gives back the instance reference.
  ~CSTIIF() override;

  int Open() override;
  void Close() override;
  using CCommandObject::ExecuteIn;
  using CCommandObject::ExecuteOut;
  void ExecuteIn(const CCDB& cdb, uint8_t* data, uint32_t length) override;
  void ExecuteOut(const CCDB& cdb, const uint8_t* data, uint32_t length) override;
  void Execute(const CCDB& cdb) override;
  int Refresh() override;
  uint32_t GetDeviceStatus() override;

  virtual int OpenWithStillImage();
  virtual int AcquireStillImage();
  virtual void ReleaseStillImage();
  // 1 when a listed device matches a candidate (or one is open), else 0; opens nothing.
  virtual int FindDevice();

  bool IsOpen() const { return m_Device != nullptr; }
  bool IsLocked() const { return m_Locked; }
  // Called at once when the device is found held by another program, before the wait for it.
  void SetBusyNotice(std::function<void()> notice) { m_BusyNotice = std::move(notice); }
  // Whether the last Open gave up because another program held the device all the wait.
  bool GaveUpBusy() const { return m_GaveUpBusy; }

 private:
  // The first listed device (in list order) matching a candidate (in candidate order): its
  // internal name and the candidate. False when none matches.
  bool Match(const std::vector<StiDeviceEntry>& entries, size_t* entry, std::string* candidate) const;
  // Runs one command; on failure its sense bytes, copied before another command can replace them.
  template <class F>
  void RunCommand(F&& execute);

  CStiInstance* m_Instance = nullptr;
  CStiDevice* m_Device = nullptr;
  bool m_Locked = false;
  bool m_GaveUpBusy = false;
  std::function<void()> m_BusyNotice;
  // One command and its sense at a time: the device keeps one set of sense data per handle, and
  // threads of the tool share the handle.
  std::mutex m_CommandLock;
};
