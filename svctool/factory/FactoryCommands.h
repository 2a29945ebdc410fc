#pragma once
// The factory tool's steps as whole sequences, shared by the dialog and the command line
// (`factory-step N`, `speed`), which runs the same dialogs headless and prints what they show.

#include <string>

class CScanner;

namespace brisko {

class CAdjustmentStepHost;

// Step 1: "&All Adjustment"'s three adjustments, numbered, then the service counters cleared in
// the progress dialog. False at the first that fails (its failure was shown where it happened).
bool RunFactoryAllAdjustment(CAdjustmentStepHost& host, CScanner& scanner);

// Step `step` (1-4) headless on the connected scanner; what the step shows goes to `out` as lines.
// Step 3 writes `serial`. A device error passes on as CCmdError; a step that ended early without
// one is reported as CCmdError with what happened, and so is a speed batch that counted no page.
// False when the step ran and its result is out of spec (the speed).
bool RunFactoryStepLine(CScanner& scanner, int step, const std::string& serial, std::string& out);

}  // namespace brisko
