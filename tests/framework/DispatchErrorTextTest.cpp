// Error results of the dispatch, the error texts for people and the error box.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "framework/entry/SDKErrorText.h"
#include "platform/ui/UiHooks.h"
#include "tests/framework/DispatchTestDriver.h"

namespace dispatchtest {
namespace {

// Checks how a thrown value becomes a dispatch result, and how such a result becomes text and a
// message box. A result carries the error code in its high half and a module id in its low half:
// the driver learns its id from ZIZ_DRV_SET_ERROR, and SDKFormatErrorText takes the two apart
// again. SetUp names module 3 only, which is why the bracketed name appears for that id and not
// for 4. TearDown drops the UI hooks, because the message box script refers to a local of its
// test.
class DispatchErrors : public ::testing::Test {
 protected:
  void SetUp() override {
    Dv1HostReset();
    g_switches = Switches{};
    Dv1HostSetModuleName(3, "PIXIP");
  }
  void TearDown() override {
    platform::ui::ResetUiHooks();
    Dv1HostReset();
  }
};

TEST_F(DispatchErrors, ThrownCodesBecomeResults) {
  DispatchTestDriverC driver;
  struct Case {
    uint16_t module;
    int32_t thrown;
    int32_t result;
  };
  // In the second row 0xEE6A is -4502 as a signed 16-bit number, and the low half holds id 0. A
  // value that already carries an id keeps it: module 3 stays although the driver has 7. Zero and
  // positive values are no error codes and turn into the general software error.
  const Case cases[] = {
      {7, ERR_TAG_NOT_FOUND, IsisErrorResult(ERR_TAG_NOT_FOUND, 7)},
      {0, ERR_TAG_NOT_FOUND, static_cast<int32_t>(0xEE6A0000u)},  // module id 0 is an id as well
      {7, IsisErrorResult(ZIZ_ERR_NOPAGE, 3), IsisErrorResult(ZIZ_ERR_NOPAGE, 3)},
      {7, 0, IsisErrorResult(ZIZ_ERR_SOFTWARE, 7)},  // no error code at all
      {7, 5, IsisErrorResult(ZIZ_ERR_SOFTWARE, 7)},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(driver.HandleMessage(nullptr, ZIZ_DRV_SET_ERROR, c.module, 0), 0);
    EXPECT_EQ(driver.ErrorResult(c.thrown), c.result) << c.thrown;
  }
}

// A tag whose reads fail the way library code may fail.
class ThrowingTagC : public tagtest::TestLongTagC {
 public:
  using TestLongTagC::TestLongTagC;
  // Each path throws: an SDK code by default, std::bad_alloc for 1 and another standard exception
  // for 2.
  int32_t GetLong(int32_t) const override {
    if (m_Throw == 1) throw std::bad_alloc();
    if (m_Throw == 2) throw std::runtime_error("broken");
    IsisThrow(ERR_BAD_ARGUMENT);
  }
  int m_Throw = 0;
};

TEST_F(DispatchErrors, NothingEscapesTheDispatch) {
  DispatchTestDriverC driver;
  ThrowingTagC tag(&driver, "Broken", 999);
  driver.InitTags();
  ASSERT_EQ(driver.HandleMessage(nullptr, ZIZ_DRV_SET_ERROR, 2, 0), 0);
  int32_t value = 0;
  // Indexed by m_Throw: the SDK code is kept, std::bad_alloc becomes the memory error, and the
  // runtime_error becomes the software error.
  const int32_t expected[] = {IsisErrorResult(ERR_BAD_ARGUMENT, 2), IsisErrorResult(ZIZ_ERR_NOMEM, 2),
                              IsisErrorResult(ZIZ_ERR_SOFTWARE, 2)};
  for (int kind = 0; kind < 3; ++kind) {
    tag.m_Throw = kind;
    EXPECT_EQ(driver.HandleMessage(nullptr, ZIZ_TAG_GET_LONG, 999, Ptr(&value)), expected[kind]);
  }
}

TEST_F(DispatchErrors, Texts) {
  DispatchTestDriverC driver;
  struct Case {
    bool withDriver;
    int32_t value;
    bool plain;
    int32_t returned;
    const char* text;
  };
  // The module name needs a driver, a value with an id, a name known for that id, and plain being
  // false; if one is missing the brackets are left out. The returned value is the bare code
  // without the id. An unknown code such as -4999 gives only its number, and values that are not
  // negative leave the buffer alone and return 0.
  const Case cases[] = {
      {false, ZIZ_ERR_NOMEM, false, ZIZ_ERR_NOMEM, "Not enough memory. (-4500)"},
      {true, ZIZ_ERR_NOMEM, false, ZIZ_ERR_NOMEM, "Not enough memory. (-4500)"},
      {true, IsisErrorResult(ZIZ_ERR_NOMEM, 3), false, ZIZ_ERR_NOMEM, "Not enough memory. [PIXIP] (-4500)"},
      {true, IsisErrorResult(ZIZ_ERR_NOMEM, 3), true, ZIZ_ERR_NOMEM, "Not enough memory. (-4500)"},
      {false, IsisErrorResult(ZIZ_ERR_NOMEM, 3), false, ZIZ_ERR_NOMEM, "Not enough memory. (-4500)"},
      {true, IsisErrorResult(ZIZ_ERR_NOMEM, 4), false, ZIZ_ERR_NOMEM, "Not enough memory. (-4500)"},  // no name
      {false, -4999, false, -4999, " (-4999)"},
      {false, 0, false, 0, "untouched"},
      {true, 17, false, 0, "untouched"},
  };
  for (const Case& c : cases) {
    char text[260] = "untouched";
    EXPECT_EQ(SDKFormatErrorText(c.withDriver ? &driver : nullptr, c.value, text, sizeof text, c.plain), c.returned);
    EXPECT_STREQ(text, c.text) << c.value;
  }
  char small[10];
  EXPECT_EQ(SDKFormatErrorText(nullptr, ZIZ_ERR_NOMEM, small, sizeof small, false), ZIZ_ERR_NOMEM);
  // Ten bytes hold nine characters and the terminator; the returned code is not affected by the
  // cut.
  EXPECT_STREQ(small, "Not enoug");
  EXPECT_EQ(SDKFormatErrorText(nullptr, ZIZ_ERR_NOMEM, nullptr, 100, false), ZIZ_ERR_NOMEM);
}

TEST_F(DispatchErrors, TextsOnSeveralThreadsAtOnce) {
  // One formatting at a time per thread only: other threads are not turned away.
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&wrong] {
      for (int i = 0; i < 2000; ++i) {
        // The buffer is emptied in each round, so a call that was turned away would show up as a
        // mismatch and not pass on the text of the round before.
        char text[260] = "";
        SDKFormatErrorText(nullptr, ZIZ_ERR_CANCEL, text, sizeof text, false);
        if (std::strcmp(text, "User cancelled operation. (-4526)") != 0) ++wrong;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST_F(DispatchErrors, ErrorBox) {
  std::vector<platform::ui::MessageBoxCall> boxes;
  // The script only records the call and gives no answer of its own.
  platform::ui::SetMessageBoxScript([&boxes](const platform::ui::MessageBoxCall& call) -> std::optional<int> {
    boxes.push_back(call);
    return std::nullopt;
  });
  // Only the caption has a translation here, so the error text is expected in English.
  ASSERT_EQ(Dv1HostAddTranslation("Scanner Error", "Scannerfehler"), 0);
  DispatchTestDriverC driver;
  auto* window = reinterpret_cast<platform::ui::HWND>(0x1234);
  driver.SetWindow(window);

  // Zero and positive values are no errors: no box is shown and the result is 0.
  EXPECT_EQ(SDKShowErrorBox(&driver, 0), 0);
  EXPECT_EQ(SDKShowErrorBox(&driver, 5), 0);
  EXPECT_TRUE(boxes.empty());

  EXPECT_EQ(SDKShowErrorBox(&driver, IsisErrorResult(ZIZ_ERR_CANCEL, 3)), ZIZ_ERR_CANCEL);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "User cancelled operation. [PIXIP] (-4526)");
  EXPECT_EQ(boxes[0].caption, "Scannerfehler");
  // A cancel by the user is shown with the information icon.
  EXPECT_EQ(boxes[0].type & platform::ui::MB_ICONMASK, platform::ui::MB_ICONINFORMATION);
  EXPECT_EQ(boxes[0].owner, window);

  EXPECT_EQ(SDKShowErrorBox(nullptr, ZIZ_ERR_NOMEM), ZIZ_ERR_NOMEM);  // the filter framework's call
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].owner, nullptr);
  EXPECT_EQ(boxes[1].text, "Not enough memory. (-4500)");
}

}  // namespace
}  // namespace dispatchtest
