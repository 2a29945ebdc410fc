#pragma once
// Which device a still-image instance talks to: a host's, the sysroot's simulator program, or a
// simulator in this process.

#include <cstdint>
#include <memory>

#include "simulator/Access.h"

namespace sti {

struct Backend {
  std::shared_ptr<m470sim::Access> access;
  int32_t kind = 0;  // STI_BACKEND_...
};

// The host's back end when one is set; else the simulator program when the sysroot has its socket
// (also one nobody answers at: the device is then unreachable, never silently another one); else the
// in-process simulator of the current sysroot, shared by all instances of the process that use it.
Backend ChooseBackend();
int32_t ChooseBackendKind();

void SetHostAccess(m470sim::Access* access);

}  // namespace sti
