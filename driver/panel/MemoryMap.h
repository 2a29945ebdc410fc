#pragma once
// The dump of the process's memory map when memory runs out: through the panel library's VMMap
// when it has one, else from the kernel's own map of this process. Each line goes to the driver's
// trace log; the kernel's map is not read while the log is off.

#include <cstddef>
#include <cstdint>

#include "driver/panel/VedAvaviLogC.h"

// The kernel's map of this process, line by line, at most maxLines lines (a longer map ends with
// a line that says so). False when the map cannot be read.
bool WriteOwnMemoryMap(VedAvaviLogC::LineWriter writer, size_t maxLines);

// The driver's dump into its trace log; log may be null (no panel library binding).
void DumpMemoryMapToTrace(VedAvaviLogC* log);
