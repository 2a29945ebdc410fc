/*
 * Checks Dv1GetErrorText, which turns an error value or a module name query into text in the
 * caller's buffer. The Text helper makes the call and hands back what the buffer holds up to its
 * terminator, together with the return value if wanted. That return value is the text's length in
 * bytes without the terminator, or an error code.
 */
#include <string>

#include "tests/host/RuntimeTest.h"

namespace {

using ErrorTextTest = RuntimeTest;

std::string Text(int32_t value, int32_t size = 256, int32_t* result = nullptr) {
  // Filled with x so that a buffer the call leaves untouched cannot pass for an empty text.
  std::string buffer(static_cast<size_t>(size), 'x');
  const int32_t r = Dv1GetErrorText(0, nullptr, value, buffer.data(), size);
  if (result) *result = r;
  return buffer.c_str();
}

TEST_F(ErrorTextTest, EveryFormOfACodeGivesItsText) {
  struct Case {
    int32_t value;
    const char* text;
  };
  const Case cases[] = {
      {ZIZ_ERR_NOMEM, "Not enough memory."},
      {IsisErrorResult(ZIZ_ERR_NOMEM, 7), "Not enough memory."},          // a result with a module id
      {IsisErrorResult(ZIZ_ERR_NOMEM, 0), "Not enough memory."},          // code << 16
      {static_cast<int32_t>(0xEE6C), "Not enough memory."},          // the code in the low half alone
      {ZIZ_ERR_NOPAGE, "No page was found in the feeder."},
      {ERR_DEVICE_LOCK, "The device could not be locked.  Check that another application isn't using the device."},
      {ZIZ_ERR_CANCEL, "User cancelled operation."},
      {ERR_LIBRARY_MISSING, "Cannot found library."},
  };
  for (const Case& c : cases) {
    int32_t result = 0;
    EXPECT_EQ(Text(c.value, 256, &result), c.text) << c.value;
    // The length is counted in bytes and leaves out the terminator.
    EXPECT_EQ(result, static_cast<int32_t>(std::string(c.text).size())) << c.value;
  }
}

TEST_F(ErrorTextTest, EveryFrameworkCodeHasAText) {
  // This list is kept by hand: a new code is covered here only once it is added.
  const int32_t codes[] = {ZIZ_ERR_NOPAGE, ERR_NO_EXTENDED_ERROR, ERR_QUEUE_TIMEOUT, ZIZ_ERR_SOFTWARE,
                           ZIZ_ERR_BATCHSEP, ZIZ_ERR_NOMEM, ERR_BAD_ARGUMENT, ERR_TAG_NOT_FOUND,
                           ERR_FILE_MISSING, ERR_WRITE_FAILED, ZIZ_ERR_NOTFOUND, ZIZ_ERR_OPEN,
                           ERR_SEEK_FAILED, ZIZ_ERR_ENDZONE, ZIZ_ERR_UNKNOWN, ZIZ_ERR_CANCEL,
                           ERR_NO_DEVICE, ZIZ_ERR_DRIVERBUSY, ERR_READ_PAST_END, ERR_RESTRICTED,
                           ERR_DEVICE_REFCOUNT, ERR_DEVICE_LOCK, ERR_SHORT_READ, ERR_LIBRARY_MISSING,
                           ERR_EXPORT_MISSING};
  for (const int32_t code : codes) {
    int32_t result = 0;
    EXPECT_FALSE(Text(code, 256, &result).empty()) << code;
    EXPECT_GT(result, 0) << code;
  }
}

TEST_F(ErrorTextTest, ValuesWithoutTextEmptyTheBuffer) {
  for (const int32_t value : {0, 5, -1, -9999, IsisErrorResult(-9999, 3), 0x7FFF}) {
    int32_t result = 0;
    // Even without a text the call has to put a terminator at the start, or the x filling would
    // come back.
    EXPECT_EQ(Text(value, 64, &result), "") << value;
    EXPECT_EQ(result, DV1_ERR_NO_TEXT) << value;
  }
}

TEST_F(ErrorTextTest, ModuleNamesAsTheHostRegisteredThem) {
  // The tag goes into the high 16 bits and the module id into the low 16.
  const auto nameQuery = [](uint16_t id) { return static_cast<int32_t>((DV1_MODULE_NAME_TAG << 16) | id); };
  Dv1HostSetModuleName(7, "M470");
  int32_t result = 0;
  EXPECT_EQ(Text(nameQuery(7), 256, &result), "M470");
  EXPECT_EQ(result, 4);
  // No name was registered for module 8, so its query ends like an unknown error code.
  EXPECT_EQ(Text(nameQuery(8), 256, &result), "");
  EXPECT_EQ(result, DV1_ERR_NO_TEXT);

  // Registering null takes the name away again.
  Dv1HostSetModuleName(7, nullptr);
  Text(nameQuery(7), 256, &result);
  EXPECT_EQ(result, DV1_ERR_NO_TEXT);
}

TEST_F(ErrorTextTest, TextsAreCutToTheBufferAtACharacterBoundary) {
  int32_t result = 0;
  // The size includes the terminator: five bytes leave room for the four characters "Not ".
  EXPECT_EQ(Text(ZIZ_ERR_NOMEM, 5, &result), "Not ");
  EXPECT_EQ(result, 4);
  EXPECT_EQ(Text(ZIZ_ERR_NOMEM, 1, &result), "");
  // One byte holds just the terminator. That is an empty text of length 0, not an error.
  EXPECT_EQ(result, 0);

  // "Ä" takes two bytes: with three bytes of room only "A" and the terminator fit.
  Dv1HostSetModuleName(2, "A\xC3\x84Z");
  // A cut by bytes alone would keep 0xC3 without its second byte, which is not valid UTF-8.
  EXPECT_EQ(Text(static_cast<int32_t>(0xFF800002), 3, &result), "A");
  EXPECT_EQ(result, 1);
}

TEST_F(ErrorTextTest, BadBufferIsRefused) {
  EXPECT_EQ(Dv1GetErrorText(0, nullptr, ZIZ_ERR_NOMEM, nullptr, 10), DV1_ERR_BAD_ARGUMENT);
  char buffer[4] = "abc";
  // With size 0 there is no room even for a terminator, so the buffer must keep its "abc".
  EXPECT_EQ(Dv1GetErrorText(0, nullptr, ZIZ_ERR_NOMEM, buffer, 0), DV1_ERR_BAD_ARGUMENT);
  EXPECT_STREQ(buffer, "abc");
}

}  // namespace
