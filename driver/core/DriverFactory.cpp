// The factory DivOrod calls on the open-driver message, and the module's objects that live from
// library load to unload.
#include <new>

#include "driver/core/BrskDriverC.h"
#include "driver/core/DriverListC.h"
#include "driver/core/TraceLog.h"
#include "driver/dialogs/PixProfileC.h"
#include "framework/driver/SDKDriverFactory.h"

SDKDriverBaseC* CreateDriverObject() { return new (std::nothrow) BrskDriverC(); }

namespace {

// Made when the library loads, in this order: the list of drivers, the settings accessor, the log
// clock.
struct ModuleObjects {
  ModuleObjects() {
    DriverListC::Instance();
    PixProfile();
    LogClockStart();
    OpenDriverInstances().store(0);
    // Made now, the trace log's own state outlives this object, so the unload below still finds
    // it. The libraries the drivers load are not freed here: the last driver to close frees them.
    CloseTraceLog();
  }
  ~ModuleObjects() { CloseTraceLog(); }
} g_ModuleObjects;

}  // namespace
