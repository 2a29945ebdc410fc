// Back to the state of a freshly loaded runtime (for the host and the tests).

#include "host/isis/runtime/Dv1.h"
#include "host/isis/runtime/Internal.h"

DV1_EXPORT void Dv1HostReset(void) {
  dv1::ResetPipe();
  dv1::ResetErrorTexts();
  dv1::ResetMemory();
  dv1::ResetFiles();
  dv1::ResetTranslation();
  dv1::ResetSettings();
}
