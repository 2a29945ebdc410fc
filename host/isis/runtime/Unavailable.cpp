// The runtime's own modules ("PIXMISIS", "FROMPIXM" ...) and image functions are not provided:
// every call answers DV1_ERR_NOT_AVAILABLE and leaves no half-filled output behind.

#include <cstring>

#include "host/isis/runtime/Dv1.h"

// The link is zeroed even though the call fails, so a caller that goes on to read it finds zero
// bytes instead of whatever was there before. A null link is accepted.
DV1_EXPORT int32_t Dv1OpenModule(int32_t, const void*, SDKPipeLink* link, int32_t) {
  if (link) std::memset(static_cast<void*>(link), 0, sizeof *link);
  return DV1_ERR_NOT_AVAILABLE;
}
// The link is neither read nor changed here, so it keeps the state Dv1OpenModule gave it.
DV1_EXPORT int32_t Dv1BindModule(SDKPipeLink*, int32_t, void*) { return DV1_ERR_NOT_AVAILABLE; }
DV1_EXPORT int32_t Dv1RunPipe(void*, void*, int32_t) { return DV1_ERR_NOT_AVAILABLE; }
DV1_EXPORT int32_t Dv1CloseModule(SDKPipeLink*) { return DV1_ERR_NOT_AVAILABLE; }
DV1_EXPORT int32_t Dv1CloseFunctionModule(SDKPipeLink*) { return DV1_ERR_NOT_AVAILABLE; }
DV1_EXPORT int32_t Dv1ImageModuleEnd(void*) { return DV1_ERR_NOT_AVAILABLE; }
DV1_EXPORT int32_t Dv1ImageModuleStart(void*) { return DV1_ERR_NOT_AVAILABLE; }
// Sets the caller's handle to null, so a later cleanup that tests the handle does not act on an
// uninitialised one.
DV1_EXPORT int32_t Dv1ImageOpen(void*, void** image) {
  if (image) *image = nullptr;
  return DV1_ERR_NOT_AVAILABLE;
}
DV1_EXPORT int32_t Dv1ImageClose(void*, void*) { return DV1_ERR_NOT_AVAILABLE; }
DV1_EXPORT int32_t Dv1ImageSetTag(void*, void*, int32_t, intptr_t) { return DV1_ERR_NOT_AVAILABLE; }
// The tag value is not written, so a caller must look at the result before reading it.
DV1_EXPORT int32_t Dv1ImageGetTag(void*, void*, int32_t, intptr_t*) { return DV1_ERR_NOT_AVAILABLE; }
DV1_EXPORT int32_t Dv1ImageEnd(void*, void*) { return DV1_ERR_NOT_AVAILABLE; }
DV1_EXPORT int32_t Dv1ImagePutData(void*, void*, const void*, int32_t) { return DV1_ERR_NOT_AVAILABLE; }
// Returns a pointer and not a code, so null is how failure is reported here.
DV1_EXPORT void* Dv1TextCreate(int32_t) { return nullptr; }
DV1_EXPORT int32_t Dv1TextDestroy(void*) { return DV1_ERR_NOT_AVAILABLE; }
DV1_EXPORT int32_t Dv1TextSetProperty(void*, int32_t, int32_t, int32_t, intptr_t) { return DV1_ERR_NOT_AVAILABLE; }
DV1_EXPORT int32_t Dv1TextDraw(const void*, intptr_t, intptr_t, void*, void*, intptr_t, const void*, const void*,
                               intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) {
  return DV1_ERR_NOT_AVAILABLE;
}
