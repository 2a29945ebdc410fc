#pragma once
// The framework's string resources: the texts of its error codes, numbered by the code's absolute
// value (4401 for ZIZ_ERR_NOPAGE). A driver module adds its own (SDKDriverBaseC::GetStringResource).

#include <cstdint>

// The text, or null when the framework has none with that number.
const char* SDKFrameworkString(uint32_t id);
