#pragma once
// COxaDriverProcess: the batch stage behind the driver's READ, RESCAN, DISCARD and OBJECT POSITION
// commands. Until the scan and edit threads deliver edited pages into it, the stage keeps no page of
// its own: the driver's image and result reads go to the device, and a device failure on the way
// reaches the driver as kVsSenseForDriver with the device's sense made the driver's, which is how the
// stage reports every failure of a page (a short transfer at a page's end carries ILI and the residue).

#include <cstdint>

#include "virtualscan/frame/OxaVS.h"

class COxaDriverProcess {
 public:
  explicit COxaDriverProcess(COxaVS& frame) : m_Frame(frame) {}
  virtual ~COxaDriverProcess() = default;

  // Leaves what is left of an earlier batch and starts clean.
  void Abandon() {}
  void Reset() {}

  bool IsPageReady(uint32_t /*side*/) const { return false; }
  bool HasError() const { return false; }
  // No page is kept here: the device holds whatever the batch has left.
  bool IsBatchEnd() const { return true; }
  int32_t WaitNextPage() { return kVsNoFurtherPage; }

  int32_t ReadImage(const VsCommand& c) { return ReadFromDevice(c); }
  int32_t ReadAutoSizeResult(const VsCommand& c) { return ReadFromDevice(c); }
  int32_t ReadMarginResult(const VsCommand& c) { return ReadFromDevice(c); }
  // Nothing kept, so nothing to rebuild or to drop.
  int32_t Rescan() { return 0; }
  int32_t Discard(const uint8_t* /*data*/, uint32_t /*length*/) { return 0; }

 private:
  int32_t ReadFromDevice(const VsCommand& c);

  COxaVS& m_Frame;
};
