#pragma once
// The M-470's capability table: set SDK_CAPS_SET_M470 of the format in SDKCapsTable.h. The driver
// hands it to the framework through GetCapabilities.

#include "framework/caps/SDKCapsTable.h"

const SDKCapsEntry* CapsTableM470();
