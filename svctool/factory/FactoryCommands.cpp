/*
 * Runs the factory steps as whole sequences, either inside a dialog or without a window.
 * RunFactoryAllAdjustment takes any step host, so the window and the command line share one order
 * of work. RunFactoryStepLine supplies a windowless host for step 1, drives the scanner for the
 * others and gathers what they report as lines in out. Failures leave as CCmdError, while a false
 * return means the measured speed is out of its limits.
 */
#include "svctool/factory/FactoryCommands.h"

#include <memory>
#include <string_view>

#include "platform/ui/MessageBox.h"
#include "platform/ui/Window.h"
#include "svctool/data/Message.h"
#include "svctool/factory/FactorySteps.h"
#include "svctool/scanner/Scanner.h"
#include "svctool/ui/AdjustmentDlg.h"
#include "svctool/ui/AdjustmentSteps.h"
#include "svctool/ui/WaitDeviceArrival.h"

namespace ui = platform::ui;

namespace brisko {

namespace {

// Step 1 without a window: numbered as the dialog numbers it.
class HeadlessSteps final : public CAdjustmentStepHost {
 public:
  ui::HWND Window() const override { return nullptr; }
  // Counts up before returning, so the first step is 1 and its texts start with "No.1";
  // NumberedText depends on StartStep having been called.
  int StartStep() override { return ++m_Step; }
  bool Numbering() const override { return true; }
  std::string NumberedText(const std::string& text) override { return "No." + std::to_string(m_Step) + "\n\n" + text; }

 private:
  int m_Step = 0;
};

// The status texts the scanner reported, as the progress dialog shows them.
void Reported(CScanner& scanner, std::string& out) {
  // Takes messages until the scanner has none left. Those that are not strings are removed from
  // the queue too, but add no line.
  while (const std::unique_ptr<CMessage> message = scanner.GetNextImageMessage()) {
    if (message->GetType() == kMsgString) out += static_cast<const CMessageString&>(*message).GetText() + "\n";
  }
}

}  // namespace

bool RunFactoryAllAdjustment(CAdjustmentStepHost& host, CScanner& scanner) {
  // The counters are cleared only after all adjustments have succeeded; a failure returns before
  // the clearing dialog exists.
  if (!RunAllAdjustmentSteps(host)) return false;
  CAdjustmentDlg clear(host.Window(), scanner);
  clear.m_bClearCounters = 1;
  clear.m_nRunNumber = 0;
  return clear.DoModal() == ui::IDOK;
}

// Lines are appended and out is not emptied first, so what was gathered before an exception is
// still there for the caller.
bool RunFactoryStepLine(CScanner& scanner, int step, const std::string& serial, std::string& out) {
  switch (step) {
    case 1: {
      HeadlessSteps host;
      if (!RunFactoryAllAdjustment(host, scanner)) throw CCmdError(std::string("All Adjustment did not complete."));
      out += "All Adjustment completed.\n";
      break;
    }
    case 2:
      try {
        scanner.MotorCheck();
      } catch (const CCmdError&) {
        // The status texts are collected before the exception goes on, as they may tell how far
        // the check came.
        Reported(scanner, out);
        throw;
      }
      Reported(scanner, out);
      break;
    case 3: {
      // The order matters: the write is followed by a reset, so the scanner must have come back
      // and be out of its boot loader before it is reserved and the number is read again. The
      // printed number is the one read from the device, not the argument.
      WriteFactorySerial(scanner, serial);
      CWaitDeviceArrival arrival(nullptr, &scanner);
      if (arrival.DoModal() != ui::IDOK) {
        throw CCmdError(std::string("The serial number was written, but the scanner did not come back after its reset."));
      }
      if (const std::string boot = BootLoaderAfterResetText(scanner); !boot.empty()) throw CCmdError(boot);
      scanner.ReserveUnit();
      std::string stored = scanner.GetSerialNumber();
      // As a terminal may show it.
      for (char& c : stored) {
        // Works whether char is signed or not: a byte such as 0xE9 is negative in one case and
        // above 0x7E in the other, and becomes '?' in both.
        if (c < 0x20 || c > 0x7E) c = '?';
      }
      out += "Serial Number: " + stored + "\n";
      break;
    }
    case 4: {
      const SpeedMeasurement measured = MeasureSpeed(scanner);
      // An empty feeder measures nothing: no speed to judge.
      if (measured.pages == 0) throw CCmdError(std::string("No page was found in the feeder."));
      out += "Count: " + measured.count + "\n";
      out += "Speed: " + measured.speed + " ppm\n";
      if (!SpeedWithinLimits(measured.speed)) {
        // Count and speed are already in out, so the caller can print them along with the verdict.
        out += std::string(kSpeedOutsideText) + "\n";
        return false;
      }
      break;
    }
    default: throw CCmdError(std::string("No such step."));
  }
  return true;
}

}  // namespace brisko
