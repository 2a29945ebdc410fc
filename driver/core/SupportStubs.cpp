/*
 * Works without any library: saving and restoring do nothing, the rest return constants.
 */
#include "driver/core/OxaDriverC.h"
void OxaDriverC::SaveSupportRecord() {}
void OxaDriverC::RestoreSupportRecord() {}
int32_t OxaDriverC::IsMultiStartChecked() { return 1; }
int32_t OxaDriverC::InstallExceptionHandler() { return 0; }
