/*
 * Checks that the calls for opening modules, running a pipe, and handling images and text answer
 * DV1_ERR_NOT_AVAILABLE, or null where they return an object. Values that such a call hands back
 * must be cleared as well, so that a caller cannot take a leftover for a result.
 */
#include "tests/host/RuntimeTest.h"

namespace {

using UnavailableTest = RuntimeTest;

TEST_F(UnavailableTest, ModulesAndImageFunctionsAreNotAvailable) {
  // The link starts with a function and an instance set, so the nulls below must come from the
  // failed open.
  SDKPipeLink link{&Dv1ModuleMessage, 1, &link, 3};
  EXPECT_EQ(Dv1OpenModule(0, "PIXMISIS", &link, 0), DV1_ERR_NOT_AVAILABLE);
  EXPECT_EQ(link.messageFunc, nullptr);  // nothing that looks like an opened module
  EXPECT_EQ(link.instance, nullptr);
  int object = 0;
  // Starts non-null to show that Dv1ImageOpen clears it when it fails.
  void* image = &object;
  intptr_t value = 0;
  char buffer[8192];
  const int32_t results[] = {
      Dv1BindModule(&link, 0, &object),
      Dv1RunPipe(&link, buffer, sizeof buffer),
      Dv1CloseModule(&link),
      Dv1CloseFunctionModule(&link),
      Dv1ImageModuleStart(&object),
      Dv1ImageModuleEnd(&object),
      Dv1ImageOpen(nullptr, &image),
      Dv1ImageClose(&object, nullptr),
      Dv1ImageSetTag(&object, nullptr, 256, 1),
      Dv1ImageGetTag(&object, nullptr, 256, &value),
      Dv1ImageEnd(&object, nullptr),
      Dv1ImagePutData(&object, nullptr, buffer, 8),
      Dv1TextDestroy(nullptr),
      Dv1TextSetProperty(nullptr, 4096, 0, 1, 0),
      Dv1TextDraw(buffer, 0, 4, nullptr, nullptr, 0x8000, buffer, buffer, 0, 0, 2, 0, 0),
  };
  for (const int32_t result : results) EXPECT_EQ(result, DV1_ERR_NOT_AVAILABLE);
  EXPECT_EQ(image, nullptr);
  EXPECT_EQ(Dv1TextCreate(1), nullptr);
  // Callers can recognise the failure by its sign alone.
  EXPECT_LT(DV1_ERR_NOT_AVAILABLE, 0);
}

}  // namespace
