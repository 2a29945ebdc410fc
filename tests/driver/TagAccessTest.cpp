// The driver's tag access: all-windows setters, window exchange, the extended tag table and its
// requests, tag symbols, the TWAIN capability words and the settings hidden while a dialog is open.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "driver/tags/CatalogueTagC.h"
#include "driver/tags/ExtendedTagRequest.h"
#include "driver/tags/TagSymbols.h"
#include "driver/tags/behaviours/WindowBehaviours.h"
#include "framework/dialogs/SDKDialogRunner.h"
#include "tests/driver/TagAccessSupport.h"
#include "tests/support/ThrownCode.h"

namespace {

using tagtest::StartedTags;

class TagAccess : public StartedTags {};

// ---- Windows ----

TEST_F(TagAccess, ABroadcastWriteReachesEveryWindowAPlainOneWindowsOneAndMinusOne) {
  SDKTagBaseC* const broadcast = Tag("DropOut");
  SDKTagBaseC* const plain = Tag("SubWindowCount");
  ASSERT_TRUE(broadcast->HasWindowDimension());
  ASSERT_TRUE(plain->HasWindowDimension());
  // Every window starts from 9, so a later 3 or 4 shows which writes reached it. StoreAt ends with
  // Window at 0, the state the two SetLong calls below need to act as writes with no window
  // selected.
  for (int32_t w : {-2, -1, 1, 2}) {
    StoreAt(broadcast, w, 9);
    StoreAt(plain, w, 9);
  }
  broadcast->SetLong(0, 3);
  plain->SetLong(0, 3);
  EXPECT_EQ(Window()->GetLong(0), 0);
  for (int32_t w : {-2, -1, 1, 2}) {
    SCOPED_TRACE(w);
    EXPECT_EQ(StoredAt(broadcast, w), 3);
    EXPECT_EQ(StoredAt(plain, w), (w == 1 || w == -1) ? 3 : 9);
  }

  // With a window selected both kinds write that window alone.
  Window()->SetLong(0, 2);
  broadcast->SetLong(0, 4);
  plain->SetLong(0, 4);
  EXPECT_EQ(Window()->GetLong(0), 2);
  for (int32_t w : {-2, -1, 1, 2}) {
    EXPECT_EQ(StoredAt(broadcast, w), w == 2 ? 4 : 3);
    // The plain tag now shows all three writes: window 2 has the 4, windows 1 and -1 keep the 3
    // written with no window selected, and -2 still has its first 9.
    EXPECT_EQ(StoredAt(plain, w), w == 2 ? 4 : (w == 1 || w == -1) ? 3 : 9);
  }
}

TEST_F(TagAccess, EachScopeVisitsItsWindowsAndEndsAtWindowZero) {
  struct Case {
    int32_t scope;
    int32_t changed[4];  // windows -2, -1, 1, 2
  };
  // Scope 1 covers the positive windows and scope 2 the negative ones, while 0 and 7 both cover
  // all four. For scope 1 the 5 lands in windows 1 and 2, and the zeros stay in -2 and -1.
  const Case cases[] = {
      {.scope = 0, .changed = {1, 1, 1, 1}},
      {.scope = 1, .changed = {0, 0, 1, 1}},
      {.scope = 2, .changed = {1, 1, 0, 0}},
      {.scope = 7, .changed = {1, 1, 1, 1}},
  };
  SDKTagBaseC* const tag = Tag("DropOut");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scope);
    for (int32_t w : {-2, -1, 1, 2}) StoreAt(tag, w, 0);
    m_Driver->SetLongForWindowsRaw(tag, 0, 5, c.scope);
    EXPECT_EQ(Window()->GetLong(0), 0);
    const int32_t windows[] = {-2, -1, 1, 2};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(StoredAt(tag, windows[k]), c.changed[k] ? 5 : 0) << windows[k];
  }
  // A tag without a window dimension is set once, whatever the scope.
  m_Record = {};
  SDKTagBaseC* const single = Tag("TagBlankSkip");
  m_Driver->SetLongForWindows(single, 0, 1, 7);
  EXPECT_EQ(single->GetLong(0), 1);
  // The sink holds a reference to m_Record, so clearing it in place restarted the count; one
  // notice then means a single write, not one for each window.
  EXPECT_EQ(m_Record.notices, 1);
}

TEST_F(TagAccess, AFailedSetterLeavesNoWindowSelected) {
  SDKTagBaseC* const tag = Tag("DropOut");
  // Value 5 does not exist: the setter of window -2 fails.
  EXPECT_EQ(m470test::ThrownCode([&] { m_Driver->SetLongForWindows(tag, 5, 1, 2); }), ERR_BAD_ARGUMENT);
  // The setter works by moving Window, so the exception must not leave it at -2, where later reads
  // and writes would be for that window alone.
  EXPECT_EQ(Window()->GetLong(0), 0);
}

TEST_F(TagAccess, SwapWindowsExchangesEveryPerWindowValue) {
  SDKTagBaseC* const dropOut = Tag("DropOut");
  StoreAt(dropOut, 1, 1);
  StoreAt(dropOut, -1, 2);
  // Window 2 takes no part in the swap, so finding it selected afterwards shows that the caller's
  // selection was put back, not merely left at an operand.
  Window()->SetLong(0, 2);
  EXPECT_EQ(m_Driver->SwapWindows(1, -1), 0);
  EXPECT_EQ(Window()->GetLong(0), 2);
  EXPECT_FALSE(m_Driver->IgnoresAvailability());
  EXPECT_EQ(StoredAt(dropOut, 1), 2);
  EXPECT_EQ(StoredAt(dropOut, -1), 1);
}

TEST_F(TagAccess, SwapWindowsPutsWindowAndTheAvailabilityFlagBackWhenATagFails) {
  // Window 2 of DropOut holds no value: taking its snapshot fails.
  Window()->SetLong(0, 2);
  Tag("DropOut")->SetValueCount(0);
  // Selecting window 1 gives the failing swap a selection to restore that differs from both 0 and
  // window 2, whose snapshot fails.
  Window()->SetLong(0, 1);
  EXPECT_EQ(m470test::ThrownCode([&] { m_Driver->SwapWindows(2, 1); }), ERR_BAD_ARGUMENT);
  EXPECT_EQ(Window()->GetLong(0), 1);
  EXPECT_FALSE(m_Driver->IgnoresAvailability());
}

TEST_F(TagAccess, ADeviceWithOneWindowPerSideSwapsNothing) {
  SDKTagBaseC* const dropOut = Tag("DropOut");
  StoreAt(dropOut, 1, 1);
  StoreAt(dropOut, -1, 2);
  m_Driver->Members()->m_MaxFrontWindows = 1;
  m_Driver->Members()->m_MaxBackWindows = 1;
  EXPECT_EQ(m_Driver->SwapWindows(1, -1), 0);
  m_Driver->Members()->m_MaxFrontWindows = 2;
  m_Driver->Members()->m_MaxBackWindows = 2;
  EXPECT_EQ(StoredAt(dropOut, 1), 1);
  EXPECT_EQ(StoredAt(dropOut, -1), 2);
}

TEST_F(TagAccess, WindowIndexesOfATag) {
  SDKTagBaseC* const perWindow = Tag("DropOut");
  SDKTagBaseC* const single = Tag("TagBlankSkip");
  EXPECT_EQ(m_Driver->GetFrontWindowOf(single), 0);
  EXPECT_EQ(m_Driver->GetBackWindowOf(single), 0);
  EXPECT_EQ(m_Driver->GetFrontWindowOf(perWindow), 1);
  EXPECT_EQ(m_Driver->GetBackWindowOf(perWindow), -1);
  // With no window selected a per-window tag answered 1 and -1; once -2 is selected the answers
  // are 2 and -2, so the number comes from the selection and the sign from the side asked for. A
  // tag without windows answers 0 for both.
  Window()->SetLong(0, -2);
  EXPECT_EQ(m_Driver->GetFrontWindowOf(perWindow), 2);
  EXPECT_EQ(m_Driver->GetBackWindowOf(perWindow), -2);
  // The front and back views read the per-window tag there without moving Window.
  StoreAt(perWindow, 2, 7);
  Window()->SetLong(0, -2);
  StoreAt(Tag("ColorEmphasis"), 2, 1);
  // StoreAt puts Window back to 0, so -2 has to be selected again. The front view must then read
  // window 2, on the other side from the selection, and find the 1 just stored.
  Window()->SetLong(0, -2);
  EXPECT_EQ(Tag("ColorEmphasisFront")->GetLongRaw(0), 1);
  EXPECT_EQ(Window()->GetLong(0), -2);
}

// ---- Extended tag table and requests ----

TEST_F(TagAccess, TheExtendedTableHoldsTheOneRegisteredTagAndGrowsByTen) {
  const DriverMembersC& m = *m_Driver->Members();
  ASSERT_EQ(m.m_ExtendedTagCount, 1);
  EXPECT_EQ(m.m_ExtendedTags[0].m_Id, 259);
  EXPECT_EQ(m_Driver->FindExtendedTag(259), Tag("TextEnhanceContrastExtended"));
  EXPECT_EQ(m_Driver->FindExtendedTagByName("TextEnhanceContrastExtended"), Tag("TextEnhanceContrastExtended"));
  EXPECT_EQ(m_Driver->FindExtendedTagByName("textenhancecontrastextended"), nullptr);
  EXPECT_EQ(m470test::ThrownCode([&] { m_Driver->GetExtendedTag(260); }), ERR_TAG_NOT_FOUND);

  m_Driver->AddExtendedTag(Tag("Gamma"), 0);
  EXPECT_EQ(m.m_ExtendedTagCount, 1);
  EXPECT_EQ(m.m_ExtendedTagCapacity, 10);
  // The registered tag and these nine fill the ten places exactly; the next one, the eleventh,
  // makes the table grow to 20.
  for (uint32_t id = 1; id <= 9; ++id) m_Driver->AddExtendedTag(Tag("Gamma"), id);
  EXPECT_EQ(m.m_ExtendedTagCapacity, 10);
  m_Driver->AddExtendedTag(Tag("Gamma"), 10);
  EXPECT_EQ(m.m_ExtendedTagCount, 11);
  EXPECT_EQ(m.m_ExtendedTagCapacity, 20);
  // The lookup goes by the low 16 bits: 0x1000A finds id 10.
  EXPECT_EQ(m_Driver->FindExtendedTag(0x10000 | 10), Tag("Gamma"));
}

// The low half names the extended tag, or the table itself when it is 0; the high half is an index
// for values and a buffer length for texts. Selector(259, 1) is 0x00010103, the value at index 1
// of tag 259.
uint32_t Selector(uint16_t id, uint16_t high) { return static_cast<uint32_t>(high) << 16 | id; }

TEST_F(TagAccess, ExtendedRequestsGiveTheirResultWord) {
  // Text enhancement is offered once the start has found the device's automatic brightness.
  ChooseModelCaps();
  Tag("FilterTextEnhancedEx")->SetLong(0, 1);
  Tag("FilterTextEnhancedMode")->SetLong(0, 3);
  const uint32_t module = m_Driver->GetModuleId();
  // A failure's result word keeps the low 16 bits of the error code in its upper half and the
  // module id in its lower half; a success is plain 0, without the module. ERR_TAG_NOT_FOUND
  // arrives as 0xEE6A in the upper half.
  const auto failed = [module](int32_t code) { return (static_cast<uint32_t>(code) & 0xFFFF) << 16 | module; };
  // Marks the output as unwritten: the failing rows must leave it alone, and so must the row whose
  // message has no operation here, which still reports 0.
  constexpr int32_t kUntouched = -12345;
  struct Case {
    const char* what;
    uint16_t message;
    uint32_t selector;
    int32_t expectedValue;
    uint32_t expectedResult;
  };
  const Case cases[] = {
      {"table length", ZIZ_TAG_GET_LENGTH, Selector(0, 0), 1, 0},
      {"table entry", ZIZ_TAG_GET_LONG, Selector(0, 0), 259, 0},
      {"past the table", ZIZ_TAG_GET_LONG, Selector(0, 1), kUntouched, failed(ERR_BAD_ARGUMENT)},
      {"unknown id", ZIZ_TAG_GET_LONG, Selector(7, 0), kUntouched, failed(ERR_TAG_NOT_FOUND)},
      {"value", ZIZ_TAG_GET_LONG, Selector(259, 0), 128, 0},
      {"value past the values", ZIZ_TAG_GET_LONG, Selector(259, 1), kUntouched, failed(ERR_BAD_ARGUMENT)},
      {"default", ZIZ_TAG_GET_LONG_DEF, Selector(259, 0), 128, 0},
      {"choice flags", ZIZ_CHOICE_GET_FLAGS, Selector(259, 0), SDK_CHOICE_RANGE, 0},
      {"no operation", ZIZ_TAG_GET_FLAGS, Selector(259, 0), kUntouched, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t out = kUntouched;
    // The result starts at 77, so the 0 of a successful row has to be written by the handler.
    ExtendedTagRequest request{.message = c.message, .selector = c.selector,
                               .data = reinterpret_cast<uintptr_t>(&out), .result = 77};
    m_Driver->HandleExtendedTagRequest(&request);
    EXPECT_EQ(request.result, c.expectedResult);
    EXPECT_EQ(out, c.expectedValue);
  }
  EXPECT_EQ(failed(ERR_TAG_NOT_FOUND) >> 16, 0xEE6Au);
}

TEST_F(TagAccess, AnExtendedRequestSetsTheViewedTag) {
  // The text-enhancement contrast is offered in the enhancement modes that use it.
  ChooseModelCaps();
  Tag("FilterTextEnhancedEx")->SetLong(0, 1);
  Tag("FilterTextEnhancedMode")->SetLong(0, 3);
  // For a set, data is the value itself; for the gets it is the address to write the answer to.
  ExtendedTagRequest request{.message = ZIZ_TAG_SET_LONG, .selector = Selector(259, 0), .data = 40};
  m_Driver->HandleExtendedTagRequest(&request);
  EXPECT_EQ(request.result, 0u);
  EXPECT_EQ(Tag("TextEnhanceContrast")->GetLong(0), 40);
  EXPECT_EQ(Tag("TextEnhanceContrastExtended")->GetLong(0), 40);

  // Texts: a zero length copies nothing, a length copies at most length - 1 characters.
  char buffer[8];
  std::memset(buffer, 'x', sizeof buffer);
  ExtendedTagRequest text{.message = ZIZ_CHOICE_GET_ASCII_LEN, .selector = Selector(259, 0),
                          .data = reinterpret_cast<uintptr_t>(buffer)};
  ExtendedTagRequest none{.message = ZIZ_TAG_GET_ASCII, .selector = Selector(259, 0),
                          .data = reinterpret_cast<uintptr_t>(buffer)};
  m_Driver->HandleExtendedTagRequest(&none);
  EXPECT_EQ(none.result, 0u);
  EXPECT_EQ(buffer[0], 'x');
  // Length 2 leaves room for one character and the terminator, so buffer[1] becomes 0 and
  // buffer[2] keeps its x.
  ExtendedTagRequest two{.message = ZIZ_TAG_GET_ASCII, .selector = Selector(259, 2),
                         .data = reinterpret_cast<uintptr_t>(buffer)};
  m_Driver->HandleExtendedTagRequest(&two);
  EXPECT_EQ(two.result, 0u);
  EXPECT_EQ(buffer[1], '\0');
  EXPECT_EQ(buffer[2], 'x');
  (void)text;
}

TEST_F(TagAccess, NullRequestsAreLeftAlone) {
  m_Driver->HandleExtendedTagRequest(nullptr);
  EXPECT_EQ(Tag("TextEnhanceContrast")->GetLong(0), 128);

  // A null result pointer is refused in the result word, not followed.
  ExtendedTagRequest nullData{.message = ZIZ_TAG_GET_LONG, .selector = Selector(259, 0), .data = 0};
  m_Driver->HandleExtendedTagRequest(&nullData);
  EXPECT_EQ(nullData.result >> 16, static_cast<uint32_t>(ERR_BAD_ARGUMENT) & 0xFFFF);

  // Setting ExtendedTag itself with no request behind it does nothing, and it reads 0.
  Tag("ExtendedTag")->SetLong(0, 0);
  Tag("ExtendedTag")->SetLong(0, 12345);
  EXPECT_EQ(Tag("ExtendedTag")->GetLong(0), 0);
}

// ---- Symbols ----

TEST_F(TagAccess, TagSymbolsComeFromTheTable) {
  EXPECT_EQ(TagSymbolTable().size(), 104u);
  // Without a buffer the answer is the full length of the symbol; with one it is the number of
  // characters copied. Eight bytes hold the 7 of TAG_OXA and the terminator, and the rest of the
  // 22 is cut.
  EXPECT_EQ(m_Driver->GetTagSymbol(1831, nullptr, 0, 0), 22);
  char buffer[8];
  EXPECT_EQ(m_Driver->GetTagSymbol(1831, buffer, sizeof buffer, 0), 7);
  EXPECT_STREQ(buffer, "TAG_OXA");
  char whole[64];
  EXPECT_EQ(m_Driver->GetTagName(4194, whole, sizeof whole, 0), 26);
  EXPECT_STREQ(whole, "TAG_OXA_FILTER_CROP_METHOD");
  EXPECT_LT(m_Driver->GetTagSymbol(1802, whole, sizeof whole, 0), 0);
  // A real buffer of size 0 gives 0, unlike the null buffer above, which asks for the length.
  EXPECT_EQ(m_Driver->GetTagSymbol(1831, whole, 0, 0), 0);
}

// ---- TWAIN capabilities and dialog-hidden groups ----

TEST_F(TagAccess, TagsAnswerWithTheirTwainCapabilityWords) {
  EXPECT_FALSE(m_Driver->IsTwainMode());
  struct Case {
    const char* tag;
    uint32_t word;
  };
  const Case cases[] = {
      {"TagBlankSkip", 0x8001},         {"NopageTimeout", 0x18019},   {"FeederAlignment", 0x50102D},
      {"TwainBrightness", 0x801123},    {"DeskewCompatible", 0x701151}, {"TwainJpegQuality", 0x201153},
      {"Window", 0x8034},               {"LastPageSide", 0x18063},    {"TransferHighJpegQuality", 0x807A},
      {"Rescan", 0},                    {"GammaGrayFront", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<uint32_t>(Tag(c.tag)->GetTwainCapNumber()), c.word) << c.tag;
  }
  // The mode comes with the TWAIN capability message, not with a tag's answer.
  EXPECT_FALSE(m_Driver->IsTwainMode());
  EXPECT_TRUE(m_Driver->IsIsisMode());
}

TEST_F(TagAccess, DisableTagsHidesItsGroupsOnlyWhileTheSettingsDialogIsOpen) {
  // The groups have to be chosen before the dialog opens, because a change made inside it is not
  // taken; until it opens the chosen tags stay available.
  Tag("DisableTags")->SetLong(0, 34);
  // TagPreScan, of the same group, is offered only beside a scan panel (TagAutomationTest).
  const char* const hidden[] = {"XResolution", "YResolution", "TransparentAndGroundColorRemoveEnable"};
  const char* const shown[] = {"ModeEx", "ColorEffect", "Mode"};
  for (const char* name : hidden) EXPECT_TRUE(Tag(name)->IsAvailable()) << name;

  bool ran = false;
  // ShowSettingsDialog runs this function in place of a user. It captures the test's locals by
  // reference, so the script must be reset before they go out of scope.
  SDKSetDialogScript([&](const SDKDialogRun&) -> std::optional<int32_t> {
    ran = true;
    for (const char* name : hidden) EXPECT_FALSE(Tag(name)->IsAvailable()) << name;
    for (const char* name : shown) EXPECT_TRUE(Tag(name)->IsAvailable()) << name;
    // The hidden resolution offers what it holds as its only choice.
    const SDKChoicePtrC choices = Tag("XResolution")->GetChoices();
    EXPECT_EQ(choices->GetCount(), 1);
    EXPECT_EQ(choices->GetRat(0), Tag("XResolution")->GetRatRaw(0));
    // The dialog cannot change what is hidden.
    Tag("DisableTags")->SetLong(0, 0);
    EXPECT_EQ(Tag("DisableTags")->GetLong(0), 34);
    return 0;
  });
  m_Driver->ShowSettingsDialog(nullptr, 0);
  SDKResetDialogScript();
  // Without this check a dialog that never called the script would pass, as the expectations
  // inside it would not run.
  EXPECT_TRUE(ran);
  for (const char* name : hidden) EXPECT_TRUE(Tag(name)->IsAvailable()) << name;
}

}  // namespace

namespace {

class TagWindowCounts : public tagtest::StartedTags {
 protected:
  // Front and FrontTag reach the one tag WindowCountFront in two ways: its behaviour object, which
  // has the limit and counting methods, and the tag itself, which those methods need passed in.
  WindowCountBehaviourC& Front() {
    auto* const tag = dynamic_cast<CatalogueTagI*>(Tag("WindowCountFront"));
    return *dynamic_cast<WindowCountBehaviourC*>(tag->Behaviour());
  }
  CatalogueTagI& FrontTag() { return *dynamic_cast<CatalogueTagI*>(Tag("WindowCountFront")); }
};

TEST_F(TagWindowCounts, ALimitWithinTheChoicesBoundsTheWindowsInUse) {
  Front().SetLongWithLimit(FrontTag(), 0, 2);
  EXPECT_EQ(Front().Limit(FrontTag()), 2);
  EXPECT_EQ(Front().CountUsedWindows(FrontTag()), 2);
  // Windows detecting the page type (offered while they scan colour) count once.
  ChooseModelCaps();
  Tag("SamplesPerPixel")->SetLong(0, 3);
  Tag("DetectPageType")->SetLong(0, 1);
  // Two windows are still allowed, yet the count falls from 2 to 1 because page type detection
  // makes them one.
  EXPECT_EQ(Front().CountUsedWindows(FrontTag()), 1);
  // A limit of 5 does not get through: the limit reads 2 afterwards. The reset to default then
  // brings it to 1.
  Front().SetLongWithLimit(FrontTag(), 0, 5);
  EXPECT_EQ(Front().Limit(FrontTag()), 2);
  Tag("WindowCountFront")->ResetAllToDefault();
  EXPECT_EQ(Front().Limit(FrontTag()), 1);
  EXPECT_EQ(Window()->GetLong(0), 0);
}

// The scan area is one value shared by every window: a dialog's area controls are locked while a
// single window is selected, and an area set with one window selected is every window's.
TEST_F(TagWindowCounts, TheScanAreaIsOneValueForEveryWindow) {
  for (const char* name : {"XPositionInch", "YPositionInch", "ImageWidthInch", "ImageLengthInch"}) {
    for (int32_t w : {-2, -1, 0, 1, 2}) {
      Window()->SetLong(0, w);
      EXPECT_EQ(Tag(name)->IsLockedForWindow(), w != 0) << name << " in window " << w;
    }
  }
  Window()->SetLong(0, 1);
  Tag("XPositionInch")->SetRat(0, SDKRatC(1, 2));
  for (int32_t w : {-2, -1, 0, 2}) {
    Window()->SetLong(0, w);
    EXPECT_EQ(Tag("XPositionInch")->GetRat(0), SDKRatC(1, 2)) << w;
  }
  Window()->SetLong(0, 0);
}

TEST_F(TagWindowCounts, SideBrightnessIsCopiedIntoEveryWindowAndBack) {
  Tag("BrightnessManualFront")->SetLongRaw(0, 50);
  Tag("ContrastManualUser")->SetLongRaw(0, 3);
  Window()->SetLong(0, 2);
  // With BrightnessBackEnabled not yet set, the front's 50 goes to the back windows as well; after
  // it is set below, the next copy gives window -1 the back's 70 and leaves 50 in window 1.
  m_Driver->ApplySideBrightnessToWindows();
  EXPECT_EQ(Window()->GetLong(0), 2);
  for (int32_t w : {-2, -1, 0, 1, 2}) {
    EXPECT_EQ(StoredAt(Tag("BrightnessManual"), w), 50) << w;
    EXPECT_EQ(StoredAt(Tag("ContrastManual"), w), 3) << w;
  }
  Tag("BrightnessBackEnabled")->SetLong(0, 1);
  Tag("BrightnessManualBack")->SetLongRaw(0, 70);
  m_Driver->ApplySideBrightnessToWindows();
  EXPECT_EQ(StoredAt(Tag("BrightnessManual"), -1), 70);
  EXPECT_EQ(StoredAt(Tag("BrightnessManual"), 1), 50);

  // The way back takes the front value from window 1: its 77 replaces the 50 held by
  // BrightnessManualFront.
  StoreAt(Tag("BrightnessManual"), 1, 77);
  m_Driver->ReadSideBrightnessFromWindows();
  EXPECT_EQ(Tag("BrightnessManualFront")->GetLongRaw(0), 77);
}

}  // namespace
