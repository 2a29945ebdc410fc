// Driver messages through DivOrod: error results, the restricted state, error texts, the status
// callback, and the messages whose work comes with later parts of the driver (scanning, dialogs,
// tables, counters, network, presets), which answer as the framework defines them until then.
#include <string>
#include <vector>

#include "framework/presets/SDKPresetNames.h"
#include "tests/e2e/DriverSession.h"

namespace e2e {
namespace {

// Sends the driver one message at a time and checks the number it answers, where an error holds
// its code in the high half and a module id in the low half. The host's next module records what
// the driver passes down, and one test gives it a handler to answer with. The restricted state is
// written straight into the instance block. The status callbacks are plain functions that report
// through g_calls and g_answer, so each test using them resets both before it registers a
// callback.
class DriverMessages : public DriverSession {};

TEST_F(DriverMessages, ErrorResultsCarryTheModuleId) {
  int32_t value = 0;
  // Sets the module id that the driver puts into its later error results.
  ASSERT_EQ(Send(ZIZ_DRV_SET_ERROR, 7), 0);
  const int32_t result = Send(ZIZ_TAG_GET_LONG, IsisTagArgument(kUndeclared), Ptr(&value));
  // The code is negative and the shift keeps its sign: a code of -2 from module 7 is 0xFFFE0007,
  // which gives back -2 here and 7 in the low half.
  EXPECT_EQ(result >> 16, ERR_TAG_NOT_FOUND);
  EXPECT_EQ(result & 0xFFFF, 7);
  EXPECT_EQ(m_Host.ErrorText(result), "The driver does not support this setting.");
  // 0x10000 has a low half of 0, so the id goes from 7 back to 0.
  ASSERT_EQ(Send(ZIZ_DRV_SET_ERROR, 0x10000 | 0), 0);  // only the low half counts
  EXPECT_EQ(Send(ZIZ_TAG_GET_LONG, IsisTagArgument(kUndeclared), Ptr(&value)), IsisErrorResult(ERR_TAG_NOT_FOUND, 0));
}

// A value that already carries a module id passes unchanged: here an application's callback
// fails a tag-file save with another module's error result.
int32_t FailWithOtherModule(void*, const char*, const char*, intptr_t) {
  return IsisErrorResult(ERR_WRITE_FAILED, 9);
}

TEST_F(DriverMessages, AResultWithAModuleIdPassesUnchanged) {
  // The save has to hand back the callback's 9 and not put the driver's own id in its place.
  EXPECT_EQ(Send(ZIZ_TAG_SAVE_FILEEX, Ptr(&FailWithOtherModule), 0),
            IsisErrorResult(ERR_WRITE_FAILED, 9));
}

TEST_F(DriverMessages, TheRestrictedStateAcceptsOnlyItsMessages) {
  Block()->state = SDK_INSTANCE_STATE_RESTRICTED;
  struct Case {
    uint32_t message;
    bool accepted;
  };
  // 0x0F00 is a message the driver does not know. Outside this state it goes to the next module
  // and answers 0; here it is refused like the others.
  const Case cases[] = {
      {ZIZ_TAG_GET_LONG, false},      {ZIZ_TAG_SET_LONG, false},       {ZIZ_DRV_SETNEXT, false},
      {ZIZ_DRV_SDRIVER, false},       {ZIZ_DRV_STACK, false},          {ZIZ_CHOICE_GET_COUNT, false},
      {0x0F00, false},                {ZIZ_DRV_GET_STRING, true},      {ZIZ_DRV_MODULE_INSTANCE, true},
      {ZIZ_DRV_EXTRADRIVER, true},    {ZIZ_DRV_EXTRASTACK, true},      {ZIZ_DRV_EXTRAPAGE, true},
      {ZIZ_DRV_EXTRAZONE, true},
  };
  char text[ISIS_STRING_SIZE];
  int32_t value = 0;
  for (const Case& c : cases) {
    // The string message writes a whole text, so it gets the large buffer; the others get a single
    // number.
    const intptr_t arg2 = c.message == ZIZ_DRV_GET_STRING ? Ptr(text) : Ptr(&value);
    const int32_t result = Send(c.message, c.message == ZIZ_DRV_GET_STRING ? intptr_t{ZIZ_ERR_NOPAGE} : IsisTagArgument(ISIS_TAG_BRIGHTNESS), arg2);
    if (c.accepted) {
      // Accepted messages answer differently, so the test asks only that the result is no error.
      EXPECT_GE(result, 0) << c.message;
    } else {
      EXPECT_EQ(result, Err(ERR_RESTRICTED)) << c.message;
    }
  }
  // The tag can be read only outside the restricted state. That it still reads 128 shows that the
  // refused set changed nothing.
  Block()->state = 0;
  EXPECT_EQ(GetLong(ISIS_TAG_BRIGHTNESS), 128);  // manual
  Block()->state = SDK_INSTANCE_STATE_RESTRICTED;
  EXPECT_EQ(m_Host.Close(), 0);  // the end is always accepted
}

TEST_F(DriverMessages, StringsOfErrorValues) {
  // The translation is found by the English text, so it shows up in the ZIZ_ERR_CANCEL case below.
  ASSERT_EQ(Dv1HostAddTranslation("User cancelled operation.", "Vom Benutzer abgebrochen."), 0);
  // Another module's error goes to the next module first.
  m_Host.Next().SetHandler([](const isis::NextModule::Message& m) -> std::optional<int32_t> {
    if (m.message != ZIZ_DRV_GET_STRING) return std::nullopt;
    // Any module but 9 is unknown here. For module 8 the driver then falls back on its own text
    // for the code, as the last case expects.
    if ((m.arg1 & 0xFFFF) != 9) return ZIZ_ERR_NOTFOUND;
    std::strcpy(reinterpret_cast<char*>(m.arg2), "Text of module nine");
    return 0;
  });
  struct Case {
    int32_t id;
    const char* text;
  };
  // The first three rows ask for one error as a bare code, with the driver's id and with id 0; all
  // give the same text.
  const Case cases[] = {
      {ZIZ_ERR_NOPAGE, "No page was found in the feeder."},                      // the driver's resource
      {IsisErrorResult(ZIZ_ERR_NOPAGE, isis::IsisHost::kDriverModuleId), "No page was found in the feeder."},
      {IsisErrorResult(ZIZ_ERR_NOPAGE, 0), "No page was found in the feeder."},
      {ERR_TAG_NOT_FOUND, "The driver does not support this setting."},          // the runtime's text
      {ZIZ_ERR_CANCEL, "Vom Benutzer abgebrochen."},                             // translated
      {IsisErrorResult(ZIZ_ERR_SOFTWARE, 9), "Text of module nine"},                   // asked of module 9
      {IsisErrorResult(ZIZ_ERR_SOFTWARE, 8), "Scanner control software detected error."},  // nobody knows 8
  };
  for (const Case& c : cases) {
    // The preset text shows whether the driver wrote into the buffer at all.
    char text[ISIS_STRING_SIZE] = "untouched";
    EXPECT_EQ(Send(ZIZ_DRV_GET_STRING, c.id, Ptr(text)), 0) << c.id;
    EXPECT_STREQ(text, c.text) << c.id;
  }
  char text[ISIS_STRING_SIZE] = "untouched";
  EXPECT_EQ(Send(ZIZ_DRV_GET_STRING, -4999, Ptr(text)), 0);  // no text anywhere: an empty one
  EXPECT_STREQ(text, "");
  // Without a buffer the request is an error, even for a code that has a text.
  EXPECT_EQ(Send(ZIZ_DRV_GET_STRING, ZIZ_ERR_NOPAGE, 0), Err(ERR_BAD_ARGUMENT));

  // The application asks for the length first and allocates that much. The filling of 'x' holds no
  // terminator, so the driver has to write one for the comparison below.
  std::vector<char> extended(static_cast<size_t>(Send(ZIZ_DRV_GET_EXTENDED_ERROR_LENGTH)), 'x');
  EXPECT_EQ(extended.size(), 8192u);
  EXPECT_EQ(Send(ZIZ_DRV_GET_EXTENDED_ERROR, IsisErrorResult(ZIZ_ERR_NOMEM, 1), Ptr(extended.data())), 0);
  EXPECT_STREQ(extended.data(), "Not enough memory.");
}

// The status callback's calls, in order.
struct StatusCall {
  int which;  // 1 or 2: the callback
  int32_t event;
  intptr_t user;
};
// Global because the callbacks are plain functions and cannot capture a test's variables.
std::vector<StatusCall> g_calls;
// What both callbacks return; a negative answer to the start refuses the registration.
int32_t g_answer = 0;

int32_t StatusOne(int32_t event, intptr_t, intptr_t user) {
  g_calls.push_back({1, event, user});
  return g_answer;
}
int32_t StatusTwo(int32_t event, intptr_t, intptr_t user) {
  g_calls.push_back({2, event, user});
  return g_answer;
}

// Lets the tests compare whole vectors of calls, order included.
bool operator==(const StatusCall& a, const StatusCall& b) {
  return a.which == b.which && a.event == b.event && a.user == b.user;
}

TEST_F(DriverMessages, StatusCallbackRegistration) {
  g_calls.clear();
  g_answer = 0;
  // The last argument is the application's own value, which the callback gets back with every
  // call.
  ASSERT_EQ(Send(ZIZ_DRV_STATUS_CALLBACK, Ptr(&StatusOne), 11), 0);
  EXPECT_EQ(g_calls, (std::vector<StatusCall>{{1, ISIS_STATUS_START, 11}}));
  // No call is made, but the new value replaces the old one: the end below arrives with 12, not
  // 11.
  ASSERT_EQ(Send(ZIZ_DRV_STATUS_CALLBACK, Ptr(&StatusOne), 12), 0);  // the same again: no calls
  EXPECT_EQ(g_calls.size(), 1u);
  ASSERT_EQ(Send(ZIZ_DRV_STATUS_CALLBACK, Ptr(&StatusTwo), 21), 0);
  // On a change the old callback hears its end before the new one hears its start.
  EXPECT_EQ(g_calls, (std::vector<StatusCall>{{1, ISIS_STATUS_START, 11}, {1, ISIS_STATUS_END, 12},
                                              {2, ISIS_STATUS_START, 21}}));
  // A callback refusing its start is not kept: the end tells nobody.
  g_calls.clear();
  g_answer = -1;
  // Registering answers 0 even though the callback refuses. The old callback is gone by then,
  // since its end came first.
  ASSERT_EQ(Send(ZIZ_DRV_STATUS_CALLBACK, Ptr(&StatusOne), 13), 0);
  EXPECT_EQ(g_calls, (std::vector<StatusCall>{{2, ISIS_STATUS_END, 21}, {1, ISIS_STATUS_START, 13}}));
  g_calls.clear();
  g_answer = 0;
  EXPECT_EQ(m_Host.Close(), 0);
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(DriverMessages, TheEndTellsTheStatusCallback) {
  g_calls.clear();
  g_answer = 0;
  ASSERT_EQ(Send(ZIZ_DRV_STATUS_CALLBACK, Ptr(&StatusTwo), 5), 0);
  // Closing sends the end itself, with the value given at registration.
  EXPECT_EQ(m_Host.Close(), 0);
  EXPECT_EQ(g_calls, (std::vector<StatusCall>{{2, ISIS_STATUS_START, 5}, {2, ISIS_STATUS_END, 5}}));
}

TEST_F(DriverMessages, TheSettingsDialogDropsTheStatusCallback) {
  g_calls.clear();
  g_answer = 0;
  ASSERT_EQ(Send(ZIZ_DRV_STATUS_CALLBACK, Ptr(&StatusTwo), 5), 0);
  EXPECT_EQ(Send(ZIZ_DRV_SET_DIALOG, 0, 0), 0);
  EXPECT_EQ(m_Host.Close(), 0);
  // Neither the dialog nor the close sent an end, so the callback was dropped without being told.
  EXPECT_EQ(g_calls.size(), 1u);  // only the start
}

TEST_F(DriverMessages, MessagesOfTheLaterParts) {
  // Starts at a value the feeder check does not give, so the 1 read at the end must have been
  // written.
  int32_t feeder = -1;
  char name[] = "Office scanner";
  char empty[] = "";
  struct Case {
    const char* what;
    uint32_t message;
    intptr_t arg1;
    intptr_t arg2;
    int32_t result;      // below -4000: its error result
    // A row that leaves this out keeps -1, and its count is not checked.
    int passedDown = -1;  // times the next module saw the message
  };
  // The rows run in order in one session, so what one sets is still there for those after it.
  const Case cases[] = {
      {"feeder check", ZIZ_DRV_STACK, 1, Ptr(&feeder), 0, 1},
      {"feeder check without a place", ZIZ_DRV_STACK, 1, 0, ERR_BAD_ARGUMENT, 0},
      {"page start: no page", ZIZ_DRV_SPAGE, 0, 0, ZIZ_ERR_NOPAGE},
      {"data without a page", ZIZ_DRV_DATA, 100, Ptr(name), ZIZ_ERR_SOFTWARE},
      {"forward without a page", ZIZ_DRV_FORWARD, 0, 0, ZIZ_ERR_SOFTWARE},
      {"scan-ahead clear", ZIZ_DRV_SCANAHEADCLEAR, 0, 0, 0, 1},
      {"stack start", ZIZ_DRV_SSTACK, 0, 0, 0, 0},
      {"settings dialog", ZIZ_DRV_SET_DIALOG, 0, 0, 0},
      {"about dialog", ZIZ_DRV_ABOUT_DIALOG, 0, 0, 0},
      {"device selection", ZIZ_DRV_CONFIGURE, 0, 0, 0},
      {"more settings", ZIZ_DRV_SET_MORE, 0, 0, 0},
      {"area dialog", ZIZ_DRV_AREA_DIALOG, 0, 0, 0},
      // The extended sheet opens modelessly and stays with the application.
      {"extended dialog", ZIZ_DRV_EXTENDED_DIALOG, 0, 0, 0},
      {"WIA dialog", ZIZ_DRV_WIA_DIALOG, 0, 0, 0},
      {"send gamma", ZIZ_DRV_SENDGAMMA, ISIS_TAG_BRIGHTNESS, 0, 0},
      // The driver switches the gamma channels a number names to their tables; any other number none.
      {"send gamma of no tag", ZIZ_DRV_SENDGAMMA, kUndeclared, 0, 0},
      {"send dither", ZIZ_DRV_SENDDITHER, ISIS_TAG_BRIGHTNESS, 0, 0},
      {"gamma file for a tag without a table", ZIZ_DRV_READGAMMAFILE, ISIS_TAG_BRIGHTNESS, 0, ERR_BAD_ARGUMENT},
      {"dither file: no file chosen", ZIZ_DRV_READDITHERFILE, ISIS_TAG_BRIGHTNESS, 0, ZIZ_ERR_CANCEL},
      {"no counters", ZIZ_DRV_GET_COUNTERS, 64, Ptr(name), ERR_BAD_ARGUMENT},
      {"no counters to set", ZIZ_DRV_SET_COUNTERS, 0, Ptr(name), ERR_BAD_ARGUMENT},
      {"network", ZIZ_DRV_NETWORK_RESPOND, 0, 0, 0, 0},
      {"network dialog", ZIZ_DRV_NETWORK_OPENDIALOG, 0, 0, 0, 0},
      {"message 1642", ZIZ_DRV_MESSAGE_1642, 0, 0, 0, 0},
      {"no presets", ZIZ_DRV_SAVE_PRESET, 0, Ptr(name), ERR_TAG_NOT_FOUND},
      {"no presets to delete", ZIZ_DRV_DELETE_PRESET, 0, Ptr(name), ERR_TAG_NOT_FOUND},
      {"no preset file to import", ZIZ_DRV_IMPORT_PRESET, 0, Ptr(name), ERR_PRESET_IMPORT},
      {"permissions", ZIZ_DRV_PERMS, Ptr(name), 0, 0},
      {"empty permissions", ZIZ_DRV_PERMS, Ptr(empty), 0, 0},
      {"no permissions", ZIZ_DRV_PERMS, 0, 0, 0},
      {"unknown message", 0x0F00, 1, 2, 0, 1},
  };
  for (const Case& c : cases) {
    // The next module counts over the whole session, so only the difference belongs to this row.
    const size_t before = m_Host.Next().Count(c.message);
    const int32_t result = Send(c.message, c.arg1, c.arg2);
    // The table holds bare error codes, which Err turns into full results; other values, such as
    // 0, are compared as they are.
    EXPECT_EQ(result, c.result < -4000 ? Err(c.result) : c.result) << c.what << ": " << m_Host.ErrorText(result);
    if (c.passedDown >= 0) {
      EXPECT_EQ(m_Host.Next().Count(c.message) - before, size_t(c.passedDown)) << c.what;
    }
  }
  EXPECT_EQ(feeder, 1);  // the feeder reads empty until the driver reads pages
  // Set by the "permissions" row. The empty and the null one came after it and left the text
  // alone.
  EXPECT_EQ(GetText(ISIS_TAG_SCANNER_ID), "Office scanner");
  EXPECT_EQ(GetLong(ISIS_TAG_USE_OLD_AFFECTS), 1);  // back after every dialog
}

TEST_F(DriverMessages, UnknownMessagesLoseTheirHighIdBits) {
  // Only the bits 0x7000 are cleared: 0x7F00 becomes 0x0F00, while the upper half 0xABCD and both
  // arguments reach the next module unchanged.
  EXPECT_EQ(Send(0xABCD7F00u, 1, 2), 0);
  const auto messages = m_Host.Next().Messages();
  // Calling back() on an empty list is undefined, so the test stops here if nothing was passed
  // down.
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back().message, 0xABCD0F00u);
  EXPECT_EQ(messages.back().arg1, 1);
  EXPECT_EQ(messages.back().arg2, 2);
}

}  // namespace
}  // namespace e2e
