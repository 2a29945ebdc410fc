/*
 * Keeps contrast as two stored parts, an automatic switch and a manual level, and shows them
 * through the side and user views as one number in which 0 means automatic. Most of the
 * availability rules here lead back to the manual level's, which weighs gamma, image type,
 * capability and, for black and white, text enhancement and dither. Writes to the main pair are
 * copied to the user pair for windows 0 and 1, while the combined views split a written number
 * back into switch and level.
 */
#include "driver/tags/behaviours/ContrastBehaviours.h"

#include "driver/core/OxaDriverC.h"
#include "driver/tags/behaviours/BrightnessBehaviours.h"
#include "driver/tags/catalogue/CatalogueHelpers.h"
#include "framework/caps/SDKCapsIds.h"

using namespace brightness;

namespace {

constexpr int32_t kBlackAndWhite = 0;
constexpr int32_t kGray = 1;
constexpr int32_t kColour = 2;

// Integer division: a maximum of 7 gives (7 + 1) / 2 = 4, the exact middle of 1 to 7, and a
// maximum of 8 gives 4 as well.
int32_t MiddleLevel(const CatalogueTagI& tag) { return (tag.Driver().Features().m_ContrastMaximum + 1) / 2; }

// Stores through the base class, copies into the user tag for Window 0 or 1 and tells of a change.
void StoreWithUserCopy(CatalogueTagI& tag, int32_t i, int32_t value, const char* user) {
  // Read before the store and compared with a fresh read after it, so the panel is told only when
  // the value the tag reads has moved, whatever value was asked for.
  const int32_t before = tag.BaseGetLong(i);
  tag.BaseSetLong(i, value);
  const int32_t window = Window(tag);
  if (window == 0 || window == 1) SetValidated(tag, user, value);
  if (tag.BaseGetLong(i) != before) NoticePush(tag, kPanelContrast);
}

}  // namespace

SDKChoicePtrC ContrastAutoBehaviourC::GetChoices(const CatalogueTagI& tag) const {
  return SDKChoicePtrC::Make<SDKChoiceOneLongC>(brightness::IsAvailable(tag, "ContrastManual") ? 0 : 1);
}

void ContrastAutoBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  StoreWithUserCopy(tag, i, value, "ContrastAutoUser");
}

bool ContrastManualBehaviourC::IsAvailable(const CatalogueTagI& tag) const {
  const DriverMembersC& m = tag.Members();
  // Tested first, so this switch offers the level even with a gamma set or without the capability.
  if (m.m_ContrastAlwaysAvailable) return true;
  if (tag.LongOf("Gamma") != 0) return false;
  const int32_t type = tag.Driver().GetImageType();
  // Any type other than 0 and 1 asks for the colour capability, but the type test below lets only
  // gray and colour through, so an unknown type is refused.
  const int32_t capability = type == kBlackAndWhite ? SDK_CAP_BW_AUTO_CONTRAST
                             : type == kGray        ? SDK_CAP_GRAY_AUTO_CONTRAST
                                                    : SDK_CAP_COLOR_AUTO_CONTRAST;
  if (tag.Driver().GetCapsLong(capability, 0) == 0) return false;
  if (type != kBlackAndWhite) return type == kGray || type == kColour;
  // Only black and white gets this far. Text enhancement decides alone when it is on; FilterAsc
  // and the dither are then not consulted.
  if (tag.LongOf("FilterTextEnhancedEx") != 0) return m.m_BwContrastTextEnhance != 0;
  if (tag.LongOf("FilterAsc") != 0) return false;
  return DitherIndex(tag) == 1 ? m.m_BwContrastDitherOne != 0 : m.m_BwContrastOtherDither != 0;
}

void ContrastManualBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  StoreWithUserCopy(tag, i, value, "ContrastManualUser");
}

int32_t ContrastSideBehaviourC::GetLong(const CatalogueTagI& tag, int32_t) const {
  if (tag.LongOf(m_Back ? "ContrastAutoBack" : "ContrastAutoFront") != 0) return 0;
  return tag.LongOf(m_Back ? "ContrastManualBack" : "ContrastManualFront");
}

void ContrastSideBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  // The combined number is compared, so going from level 3 to automatic counts as 3 to 0 and gives
  // notice.
  const int32_t before = GetLong(tag, i);
  const char* const automatic = m_Back ? "ContrastAutoBack" : "ContrastAutoFront";
  if (value == 0) {
    // Only the switch is written; the side's level is left alone for a later return to manual.
    SetValidated(tag, automatic, 1);
  } else {
    SetValidated(tag, automatic, 0);
    SetValidated(tag, m_Back ? "ContrastManualBack" : "ContrastManualFront", value);
  }
  if (GetLong(tag, i) != before) Notice(tag);
}

const char* ContrastSideBehaviourC::GetText(const CatalogueTagI& tag, int32_t i, int32_t mask) const {
  if (m_Back && tag.LongOf("ContrastBackEnabled") == 0) {
    SDKTagBaseC* const user = tag.Find("ContrastUser");
    return user ? user->GetText(i, mask) : AutoText(tag);
  }
  if (brightness::IsAvailable(tag, "ContrastManual") &&
      brightness::IsAvailable(tag, m_Back ? "ContrastManualBack" : "ContrastManualFront")) {
    return tag.BaseText(i, mask);
  }
  return AutoText(tag);
}

bool ContrastBackEnabledBehaviourC::IsAvailable(const CatalogueTagI& tag) const {
  return tag.Members().m_ContrastSideSupported != 0 && tag.LongOf("TagPreScan") == 0 &&
         brightness::IsAvailable(tag, "ContrastManual");
}

int32_t ContrastManualBackBehaviourC::GetDisabledValue(const CatalogueTagI& tag) const {
  return tag.LongOf("ContrastManualFront");
}

bool ContrastAutoUserBehaviourC::IsAvailable(const CatalogueTagI& tag) const {
  return brightness::IsAvailable(tag, "ContrastAuto");
}

bool ContrastManualUserBehaviourC::IsAvailable(const CatalogueTagI& tag) const {
  return brightness::IsAvailable(tag, "ContrastManual");
}

SDKChoicePtrC ContrastManualUserBehaviourC::GetChoices(const CatalogueTagI& tag) const {
  return tagrow::RangeSet(tag, 1, tag.Driver().Features().m_ContrastMaximum, 1, MiddleLevel(tag));
}

int32_t ContrastManualUserBehaviourC::GetDisabledValue(const CatalogueTagI& tag) const { return MiddleLevel(tag); }

int32_t ContrastUserBehaviourC::GetLong(const CatalogueTagI& tag, int32_t) const {
  // The switch counts only where the capability exists; otherwise a stored 1 is passed over and
  // the level is read.
  if (tag.Driver().GetCapsLong(SDK_CAP_AUTO_CONTRAST, 0) != 0 && tag.LongOf("ContrastAutoUser") != 0) return 0;
  return tag.LongOf("ContrastManualUser");
}

void ContrastUserBehaviourC::SetLong(CatalogueTagI& tag, int32_t, int32_t value) {
  if (value == 0) {
    SetValidated(tag, "ContrastAutoUser", 1);
    return;
  }
  SetValidated(tag, "ContrastAutoUser", 0);
  SetValidated(tag, "ContrastManualUser", value);
}

const char* ContrastUserBehaviourC::GetText(const CatalogueTagI& tag, int32_t i, int32_t mask) const {
  if (mask == 0 && tag.Tag().GetLongRaw(i) == 0) return AutoText(tag);
  return tag.BaseText(i, mask);
}
