#pragma once
// The SCSI bus transport the scanner falls back to when no still-image device matches. No bus
// transport is built in this tool: it finds no device, so connecting ends with the still-image
// transport or with none.

#include "svctool/scanner/CommandObject.h"

class CScsi : public CCommandObject {
 public:
  static constexpr uint32_t kStatusWord = 0xFFFF;

  int Open() override { return 0; }
  void Close() override {}
  using CCommandObject::ExecuteIn;
  using CCommandObject::ExecuteOut;
  void ExecuteIn(const CCDB& cdb, uint8_t* data, uint32_t length) override;
  void ExecuteOut(const CCDB& cdb, const uint8_t* data, uint32_t length) override;
  void Execute(const CCDB& cdb) override;
  int Refresh() override { return 0; }
  uint32_t GetDeviceStatus() override { return kStatusWord; }
};
