#pragma once
// Whether a value an application writes is one the tag offers. The tags store a written value as it
// comes and fit it into their choices only when it is read, so a value outside them would answer
// "done" and read back as another; the application's set is checked here before anything changes.

#include <cstdint>

class SDKTagBaseC;

// True when `value`, written as a long, lies among the tag's current choices: listed, or inside a
// range on its step, or any value. An unavailable tag offers its disabled value alone. A text tag
// takes no long and is not judged here.
bool IsOfferedLong(SDKTagBaseC& tag, int32_t value);
