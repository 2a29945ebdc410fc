#pragma once
// The one interface under the scanner object: a transport that finds a device among its own by
// the scanner's candidate names, opens it and runs command blocks on it. Every failure of the
// three execute operations is a thrown CCmdError.

#include <cstdint>
#include <string>
#include <vector>

#include "svctool/scanner/Cdb.h"

class CCommandObject {
 public:
  CCommandObject() = default;
  virtual ~CCommandObject() = default;
  CCommandObject(const CCommandObject&) = delete;
  CCommandObject& operator=(const CCommandObject&) = delete;

  // The index-th candidate device name; an empty text past the end.
  virtual std::string GetDeviceName(size_t index) const;
  // Non-zero when a device matching a candidate was found and opened.
  virtual int Open() = 0;
  virtual void Close() = 0;
  virtual void ExecuteIn(const CCDB& cdb, std::vector<uint8_t>& data);
  virtual void ExecuteIn(const CCDB& cdb, uint8_t* data, uint32_t length) = 0;
  virtual void ExecuteOut(const CCDB& cdb, const std::vector<uint8_t>& data);
  virtual void ExecuteOut(const CCDB& cdb, const uint8_t* data, uint32_t length) = 0;
  virtual void Execute(const CCDB& cdb) = 0;
  virtual int Refresh() = 0;
  virtual uint32_t GetDeviceStatus() = 0;

  // The matched device's name; empty until a device is open.
  const std::string& DeviceName() const { return m_DeviceName; }
  int SetDeviceName(const std::string& name);
  // The list GetDeviceName reads: the scanner's candidates (it outlives the transport).
  void SetCandidates(const std::vector<std::string>* candidates) { m_Candidates = candidates; }

 private:
  std::string m_DeviceName;
  const std::vector<std::string>* m_Candidates = nullptr;
};
