#pragma once
// Settings that each reset the scan area, set one after another, need only the last reset: the
// defaults it computes follow every one of them. While a hold is open on a thread, the area resets
// that thread asks of the driver wait, and one is done when the outermost hold ends. Only where
// nothing between the settings reads or writes the area.
#include <cstdint>

class SDKDriverBaseC;

class SDKAreaResetHoldC {
 public:
  explicit SDKAreaResetHoldC(SDKDriverBaseC& driver);
  ~SDKAreaResetHoldC();
  SDKAreaResetHoldC(const SDKAreaResetHoldC&) = delete;
  SDKAreaResetHoldC& operator=(const SDKAreaResetHoldC&) = delete;

 private:
  // Null inside another hold of the thread: that one does the reset.
  SDKDriverBaseC* m_Driver;
};

// The area resets done in the process so far.
uint64_t SDKAreaResetCount() noexcept;
