#pragma once
// Small types that the virtual scanner's settings, pipeline and filters share.

#include <cstdint>

// Which side of the sheet.
enum VSSide : uint32_t { FRONT = 0, BACK = 1 };

// Where an image piece lies in its page.
enum VSImageStatus : uint32_t { FIRST_IMAGE = 0, MIDLE_IMAGE = 1, LAST_IMAGE = 2, COMPLETE_IMAGE = 3 };
