// What an application gets back when a message fails, and the texts it asks for: through DivOrod,
// with the driver's module id set by the application or left at 0.
#include "tests/e2e/DriverSession.h"

namespace e2e {
namespace {

class ErrorResult : public DriverSession {};

TEST_F(ErrorResult, ModuleIdZeroStillPutsTheCodeInTheHighHalf) {
  ASSERT_EQ(Send(ZIZ_DRV_SET_ERROR, 0), 0);
  const int32_t result = Send(ZIZ_DRV_GETNEXT, 0, 0);  // no record to copy into
  EXPECT_EQ(result, static_cast<int32_t>(0xEE6B0000u));  // -4501 << 16, module id 0
  EXPECT_EQ(isis::IsisHost::ErrorText(result), "The value or argument is not valid.");

  char text[ISIS_STRING_SIZE] = "";
  ASSERT_EQ(Send(ZIZ_DRV_GET_STRING, result, Ptr(text)), 0);
  EXPECT_STREQ(text, "The value or argument is not valid.");
}

TEST_F(ErrorResult, TheTextOfEveryValueIsDefined) {
  struct Case {
    const char* what;
    int32_t value;
    const char* text;
  };
  const Case cases[] = {
      {"a plain code", ZIZ_ERR_NOMEM, "Not enough memory."},
      {"the driver's own result", Err(ZIZ_ERR_CANCEL), "User cancelled operation."},
      {"a code nobody knows", -4999, ""},
      {"the driver's result of a code nobody knows", Err(-4999), ""},
      {"another module's code nobody knows", static_cast<int32_t>(0xEC780009u), ""},
      {"no error at all", 0, ""},
  };
  for (const Case& c : cases) {
    char text[ISIS_STRING_SIZE];
    std::memset(text, 'x', sizeof text - 1);
    text[sizeof text - 1] = '\0';
    EXPECT_EQ(Send(ZIZ_DRV_GET_STRING, c.value, Ptr(text)), 0) << c.what;
    EXPECT_STREQ(text, c.text) << c.what;
  }
}

}  // namespace
}  // namespace e2e
