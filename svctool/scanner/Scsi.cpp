#include "svctool/scanner/Scsi.h"

#include "svctool/scanner/CmdError.h"

namespace {
[[noreturn]] void NoDevice() { throw CCmdError("No SCSI bus transport is available."); }
}  // namespace

void CScsi::ExecuteIn(const CCDB&, uint8_t*, uint32_t) { NoDevice(); }
void CScsi::ExecuteOut(const CCDB&, const uint8_t*, uint32_t) { NoDevice(); }
void CScsi::Execute(const CCDB&) { NoDevice(); }
