/*
 * Connects the panel tags with the scan panel window and the device's keys and LED. Choices come
 * from the model's panel switches, and a change of the panel mode shows or hides the window at
 * once. Several reads here are live: they light the LED, use up key latches or send the device a
 * command, so they are not free of side effects. Device errors arrive as a thrown int and are
 * turned into a neutral value in the tags that ask the device for keys, LED or paper.
 */
#include "driver/tags/behaviours/PanelBehaviours.h"

#include <cstring>

#include "driver/core/OxaDriverC.h"
#include "driver/core/TraceLog.h"
#include "driver/panel/OperatorPanel.h"
#include "driver/panel/PanelLabels.h"
#include "driver/panel/VedAvaviC.h"
#include "driver/tags/behaviours/EnhanceBehaviours.h"
#include "driver/tags/catalogue/CatalogueHelpers.h"
#include "framework/SDKErrors.h"

namespace {

constexpr int32_t kScanPanelWindowKind = 1;
constexpr int32_t kPanelModeHide = 0;
constexpr int32_t kPanelModeShow = 8;
constexpr int32_t kNotifyPanelMode = 23;
constexpr uint32_t kPanelKindLowBits = 0xF;
constexpr uint32_t kPanelKindTwoColour = 1u << 2;
constexpr int32_t kPositionFeed = 1;

const EnhancePanelSwitchesC& PanelSwitches(const CatalogueTagI& tag) { return tag.Members().m_EnhancePanel; }

}  // namespace

// ---- PanelType and PanelMode ----

void PanelChoiceBehaviourC::Build(const CatalogueTagI& tag) const {
  // One class serves both tags, told apart by m_Mode. For the type, the first value offered is the
  // default. For the mode, automatic (1) is preferred as default, then always (2), then never (0):
  // a model with never and always offers 0 and 2 with default 2.
  const EnhancePanelSwitchesC& s = PanelSwitches(tag);
  m_Count = 0;
  m_Default = 0;
  if (!m_Mode) {
    if (!s.m_NoPanel) {
      if (s.m_NormalPanelType) m_Values[m_Count++] = 1;
      if (s.m_SimplePanelType) m_Values[m_Count++] = 2;
    }
    if (m_Count > 0) m_Default = m_Values[0];
  } else if (!s.m_NoPanel) {
    if (s.m_PanelModeNever) m_Values[m_Count++] = 0;
    if (s.m_PanelModeAuto) {
      m_Values[m_Count++] = 1;
      m_Default = 1;
    }
    if (s.m_PanelModeAlways) {
      m_Values[m_Count++] = 2;
      if (!s.m_PanelModeAuto) m_Default = 2;
    }
  }
  // A model without a panel, or with no switch set, still gets one choice, 0, so the list is never
  // empty and the default is always in it.
  if (m_Count == 0) {
    m_Values[m_Count++] = 0;
    m_Default = 0;
  }
}

SDKChoicePtrC PanelChoiceBehaviourC::GetChoices(const CatalogueTagI& tag) const {
  Build(tag);
  return SDKChoicePtrC::Make<SDKChoiceListLongC>(m_Count, m_Values.data(), m_Default, tag.ChoiceManager());
}

// The type is just stored. For the mode, the window is shown or hidden only when the value differs
// from the one before, but a loaded panel library is told of each set, even a repeated one.
void PanelChoiceBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  const int32_t before = tag.BaseGetLong(i);
  tag.BaseSetLong(i, value);
  if (!m_Mode) return;
  if (value != before) ApplyPanelMode(tag, value);
  if (VedAvaviC* const panel = tag.Driver().Panel(); panel && panel->IsLibraryLoaded()) {
    panel->NotifyPanel(0, kNotifyPanelMode, value, 0);
  }
}

void PanelChoiceBehaviourC::RestoreValue(CatalogueTagI& tag) {
  tag.BaseRestore();
  // Applied without comparing, because the window may have been shown or hidden since the value
  // was stored.
  if (m_Mode) ApplyPanelMode(tag, tag.BaseGetLong(0));
}

// Mode 1 does nothing here and leaves the window as it stands. Mode 2 shows the panel unless it
// exists, has a window and is shown already, so repeated calls do not open it again.
void ApplyPanelMode(CatalogueTagI& tag, int32_t mode) {
  OxaDriverC& driver = tag.Driver();
  if (mode == 0) {
    driver.ShowScanPanel(kPanelModeHide, false);
  } else if (mode == 2) {
    VedAvaviC* const panel = driver.Panel();
    const bool visible = panel && panel->GetWindowHandle(kScanPanelWindowKind) != 0 && panel->IsShown();
    if (!visible) driver.ShowScanPanel(kPanelModeShow, false);
  }
}

// ---- The start button ----

int32_t ScannerButtonBehaviourC::GetLong(const CatalogueTagI& tag, int32_t) const {
  OxaDriverC& driver = tag.Driver();
  // The lit start LED invites the press; the panel read behind it latches a key it sees.
  try {
    driver.SetStartLED(1);
  } catch (int) {
  }
  ScanSpineC& s = tag.Members().m_Spine;
  int32_t result = 0;
  bool latched = false;
  // The exchange reads and clears the latch in one step, so a press is reported by one read even
  // if another thread sets or reads the latch meanwhile. Start is bit 1 and stop bit 2; both
  // together read as 3.
  if (s.m_StartKeyLatch.exchange(false)) {
    result = 1;
    latched = true;
  }
  if (s.m_StopKeyLatch[0].exchange(false)) {
    result |= 2;
    latched = true;
  }
  // The device is asked only if neither latch held a press. An error while asking reads as no key
  // pressed.
  if (!latched) {
    try {
      const uint32_t keys = driver.CheckButton(0);
      WriteTraceLogF("CheckButton return %08x", keys);
      if (keys & kPanelKeyStart) result = 1;
      if (keys & kPanelKeyStop) result |= 2;
    } catch (int) {
      result = 0;
    }
  }
  WriteTraceLogF("ScannerButtonC::GetLong return %08x", static_cast<uint32_t>(result));
  return result;
}

int32_t StartButtonColorBehaviourC::GetLong(const CatalogueTagI& tag, int32_t) const {
  OxaDriverC& driver = tag.Driver();
  OperationPanelState state;
  try {
    // The lock covers just the exchange with the device and is released before the panel library
    // is asked for its state.
    CCritSecLock lock(tag.Members().m_PanelSection);
    driver.ReadOperationPanel(state);
  } catch (int) {
    return 0;
  }
  if (!state.StartLED) return 0;
  VedAvaviC* const panel = driver.Panel();
  // A lit LED reads as 2 when bit 4 of the panel's kind is set, otherwise as 1. A state of 0x15
  // leaves 5 after the mask, which contains 4, so it gives 2; without a panel the kind is 0 and
  // the answer 1.
  const uint32_t kind = panel ? panel->GetPanelState(0) & kPanelKindLowBits : 0;
  return (kind & kPanelKindTwoColour) ? 2 : 1;
}

void StartButtonColorBehaviourC::SetLong(CatalogueTagI& tag, int32_t, int32_t value) {
  // The LED is the device's state, not a setting: resets and restores of the tags leave it alone.
  if (tag.Driver().IgnoresAvailability()) return;
  // Either colour lights the start LED; the panel library chooses how it shows.
  try {
    tag.Driver().SetStartLED(value != 0 ? 1 : 0);
  } catch (int) {
  }
}

// ---- The panel's status text ----

const char* PanelStatusTextBehaviourC::GetAscii(const CatalogueTagI& tag) const {
  const char* const text = PanelSwitches(tag).m_PanelStatusText;
  // The length is bounded by the array, so a text that fills it without a terminator is not read
  // past its end. The returned pointer is good until the next read of this tag.
  m_Text.assign(text, strnlen(text, sizeof PanelSwitches(tag).m_PanelStatusText));
  return m_Text.c_str();
}

void PanelStatusTextBehaviourC::SetAscii(CatalogueTagI& tag, const char* text) {
  char (&kept)[256] = tag.Members().m_EnhancePanel.m_PanelStatusText;
  // At most 255 characters are kept, leaving room for the terminator. Null is stored as an empty
  // text, which also blanks the panel's status line.
  const size_t length = text ? strnlen(text, sizeof kept - 1) : 0;
  std::memcpy(kept, text ? text : "", length);
  kept[length] = '\0';
  if (VedAvaviC* const panel = tag.Driver().Panel()) panel->SetControlText(kPanelStatusLine, kept);
}

// ---- Device probes and facts ----

int32_t DocumentDetectedBehaviourC::GetLong(const CatalogueTagI& tag, int32_t) const {
  try {
    // The answer is whether the feed command succeeds: 1 if it returns, 0 if it throws. Each read
    // therefore sends the command to the device.
    tag.Driver().ObjectPosition(kPositionFeed);
    return 1;
  } catch (int) {
    return 0;
  }
}

SDKChoicePtrC DriverIconBehaviourC::GetChoices(const CatalogueTagI& tag) const {
  if (m_Handle[0] == 0) {
    // The icon of the device: the model's own number, else the simulated device's 0 or the low
    // byte of the device's target id. No icon resource is loaded yet, so the handle stays 0.
    const EnhancePanelSwitchesC& s = PanelSwitches(tag);
    const int32_t number = s.m_IconSwitch ? s.m_IconNumber : 0;
    WriteTraceLogF("DriverIcon%d: icon %d not loaded", m_Pixels, 0x96 + number);
  }
  return SDKChoicePtrC::Make<SDKChoiceListLongC>(1, m_Handle, m_Handle[0], tag.ChoiceManager());
}

const char* ProductInfoBehaviourC::GetAscii(const CatalogueTagI& tag) const {
  OxaDriverC& driver = tag.Driver();
  m_Text.clear();
  if (!driver.IsDeviceOpen()) return m_Text.c_str();
  // A SCSI inquiry has 8 characters for the vendor and 16 for the product; the extra byte in each
  // buffer is for the terminator. A closed device was answered with an empty text above.
  char vendor[9] = "";
  char product[17] = "";
  driver.GetInquiryStrings(vendor, sizeof vendor, product, sizeof product, nullptr, 0);
  m_Text = std::string(vendor) + " " + product;
  return m_Text.c_str();
}

void RememberedValueBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  tag.BaseSetLong(i, value);
  m_Value = value;
}

bool RememberedValueBehaviourC::ResetAllToDefault(CatalogueTagI& tag) {
  const bool reset = tag.BaseResetAll();
  // Read back after the reset, so that m_Value follows the default the tag now holds.
  m_Value = tag.BaseGetLong(0);
  return reset;
}

const char* MemoryCheckCommentBehaviourC::GetAscii(const CatalogueTagI& tag) const {
  // Worked out anew on each read, so the warning appears and disappears as the settings change; an
  // empty text means there is nothing to warn about.
  if (!tag.Driver().WillBeMemoryNotEnough()) return "";
  return SDKStdTranslate(&tag.Driver(), "!!! With the present setting, it is not possible to scan. !!!");
}

bool DoubleFeedUltrasonicBehaviourC::IsAvailable(const CatalogueTagI& tag) const {
  // Both conditions are needed: a nonzero TagSpreadSize withdraws the tag even on a model that
  // supports it.
  return tag.Members().m_DoubleFeedUltrasonicSupported && tag.LongOf("TagSpreadSize") == 0;
}
