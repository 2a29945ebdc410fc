// The host's side of libsti: its own back end.

#include "host/sti/Backend.h"
#include "host/sti/Sti.h"

STI_EXPORT void StiHostSetAccess(m470sim::Access* access) { sti::SetHostAccess(access); }

STI_EXPORT int32_t StiHostBackendKind(void) {
  try {
    return sti::ChooseBackendKind();
  } catch (...) {
    return STI_BACKEND_IN_PROCESS;
  }
}
