// The driver's body of the framework's filter stage.
#include "driver/core/OxaDriverC.h"
#include "driver/filter/FilterPipeline.h"
#include "driver/filter/FilterThread.h"

void OxaDriverC::CustomFilterPages(SDKQueueC& in, SDKQueueC& out) {
  DriverFilterPipelineC pipeline(*this);
  FilterThreadC thread(*this, in, out, pipeline);
  thread.Run();
}
