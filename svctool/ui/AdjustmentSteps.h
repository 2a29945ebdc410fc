#pragma once
// The adjustments that "&All Adjustment" runs in order, for any window that runs them: the main
// dialog and the factory tool. The window numbers the steps: while it numbers them, each step's
// texts begin with "No.%d\n\n". A step's failure was shown where it happened (the waiting or the
// progress dialog); the step then returns false.

#include <string>

#include "platform/ui/WindowHandle.h"

namespace brisko {

class CAdjustmentStepHost {
 public:
  virtual ~CAdjustmentStepHost() = default;
  virtual platform::ui::HWND Window() const = 0;
  // A step starts: its number.
  virtual int StartStep() = 0;
  virtual bool Numbering() const = 0;
  virtual std::string NumberedText(const std::string& text) = 0;
};

// The device's registration sensor self-adjustment (FF 00 AF).
bool RunRegistSensorAdjustment(CAdjustmentStepHost& host);
// The sensors checked, then a sheet fed for the registration.
bool RunRegistAdjustmentAuto(CAdjustmentStepHost& host);
// The light adjustment by the white plate from the tray; then the device restarts and the tool
// connects again.
bool RunLightAdjustment(CAdjustmentStepHost& host);
// The three in this order; false at the first that fails.
bool RunAllAdjustmentSteps(CAdjustmentStepHost& host);

}  // namespace brisko
