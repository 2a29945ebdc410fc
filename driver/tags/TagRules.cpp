// The rules of the catalogue rows, shared by every catalogue tag: availability, choice sets,
// disabled values, choice texts, setters and restores with their notices, saving, the window
// dimension and the TWAIN capability word.
#include <cstdio>

#include "driver/core/OxaDriverC.h"
#include "driver/tags/CatalogueTagC.h"
#include "framework/SDKErrors.h"
#include "framework/choices/SDKChoiceAnyC.h"
#include "framework/choices/SDKChoiceListC.h"
#include "framework/choices/SDKChoiceOneC.h"
#include "framework/choices/SDKChoiceRangeC.h"
#include "framework/stdtags/SDKStdTagC.h"
#include "framework/tags/SDKTextBuffers.h"

using namespace tagrow;

namespace {
// The DisableTags value whose bits hide groups of settings while a settings dialog is open.
constexpr const char kDisableTags[] = "DisableTags";
}  // namespace

CatalogueTagI::CatalogueTagI(OxaDriverC* driver, const TagRowC& row)
    : m_Driver(driver),
      m_Row(row),
      m_Behaviour(MakeTagBehaviour(row.behaviour)),
      m_CachedInScan(!BehaviourFollowsScanState(row.behaviour)) {}

CatalogueTagI::~CatalogueTagI() = default;

DriverMembersC& CatalogueTagI::Members() const { return *m_Driver->Members(); }

// The name is looked up at each call and no pointer is kept, so a row may name a tag that is
// declared after it.
SDKTagBaseC* CatalogueTagI::Find(const char* name) const { return name ? m_Driver->Tags().Find(name) : nullptr; }

// A tag that is not found reads as 0. A rule built with WhileNonZero then hides its tag, while
// WhileEquals with value 0 shows it.
int32_t CatalogueTagI::LongOf(const char* name) const {
  SDKTagBaseC* const tag = Find(name);
  return tag ? tag->GetLong(0) : 0;
}

int32_t CatalogueTagI::Source(const ValueSrc& src) const { return src.member ? Members().*src.member : src.value; }

// A default taken from the member block is read once and then kept, so later changes of that
// member do not move a list's default. Range and single-value rules go through Source() instead
// and see the member afresh each time.
int32_t CatalogueTagI::ListDefault() const {
  const ValueSrc& def = m_Row.ChoiceRules().def;
  if (!def.member) return def.value;
  // Threads that read it first together read the same member value.
  if (!m_ListDefaultRead.load(std::memory_order_acquire)) {
    // The value is stored before the flag is released, so a thread that sees the flag set also
    // sees the value. In the other order it could return the default before it was filled in.
    m_ListDefault.store(Members().*def.member, std::memory_order_relaxed);
    m_ListDefaultRead.store(true, std::memory_order_release);
  }
  return m_ListDefault.load(std::memory_order_relaxed);
}

void CatalogueTagI::Notice() const { m_Driver->Tags().Notices().ClearPreferenceSelection(); }

void CatalogueTagI::Push(uint16_t setting) const {
  m_Driver->Tags().Notices().PushPanelSetting(setting, kPanelReasonChanged);
}

bool CatalogueTagI::RuleAvailable() const {
  // A view of another tag's availability replaces the row's rule altogether: neither `when` nor
  // `available` is consulted.
  if (Views(kViewAvailable)) {
    SDKTagBaseC* const viewed = Viewed();
    return viewed && viewed->IsAvailable();
  }
  const AvailRule& rule = m_Row.available;
  // Tested ahead of the kind, so it can veto any of them. For WhileNonZero("Gamma", when), a false
  // switch ends here without reading Gamma.
  if (rule.when && !rule.when(Members())) return false;
  switch (rule.kind) {
    case AvailKind::kDefault:
      return m_Row.kit ? BaseAvailable() : true;
    case AvailKind::kAlways:
      return true;
    case AvailKind::kKit:
      return BaseAvailable();
    case AvailKind::kSwitch:
      return true;  // the switch was tested above
    case AvailKind::kNonZero:
      return LongOf(rule.tag) != 0;
    case AvailKind::kEquals:
      return LongOf(rule.tag) == rule.value;
    case AvailKind::kNotEquals:
      return LongOf(rule.tag) != rule.value;
    case AvailKind::kBitSet:
      // Here `value` is a bit position, not a mask, and the shift binds tighter than the &. With
      // bit 2, a tag value of 6 gives 6 >> 2 = 1 and the tag is available; a value of 3 gives 0
      // and it is not.
      return (LongOf(rule.tag) >> rule.value & 1) != 0;
    case AvailKind::kThrough: {
      SDKTagBaseC* const tag = Find(rule.tag);
      return tag && tag->IsAvailable();
    }
    case AvailKind::kHiddenBy:
      // Here `value` is a mask, unlike in kBitSet. With DisableTags at 6, group 4 is hidden (6 & 4
      // = 4) and group 1 stays (6 & 1 = 0). Without an open dialog DisableTags is not even read.
      return !(m_Driver->IsDialogOpen() && (LongOf(kDisableTags) & rule.value) != 0);
    case AvailKind::kCustom:
      return rule.fn(*this);
  }
  return true;
}

SDKChoicePtrC CatalogueTagI::RuleChoices() const {
  if (Views(kViewChoices)) {
    SDKTagBaseC* const viewed = Viewed();
    // There is no neutral choice set to fall back on, so a missing tag throws here, where the
    // availability and long rules settle for false or 0.
    if (!viewed) IsisThrow(ERR_TAG_NOT_FOUND);
    return viewed->GetChoices();
  }
  const ChoiceRule& rule = m_Row.ChoiceRules();
  switch (rule.kind) {
    case ChoiceKind::kInherited:
      return BaseChoices();
    case ChoiceKind::kList:
      return SDKChoicePtrC::Make<SDKChoiceListLongC>(rule.count, rule.values, ListDefault(), ChoiceManager());
    case ChoiceKind::kRange:
      return SDKChoicePtrC::Make<SDKChoiceRangeC>(SDKRatC(Source(rule.first)), SDKRatC(Source(rule.last)),
                                                  SDKRatC(Source(rule.step)), SDKRatC(Source(rule.def)),
                                                  rule.defaultCount, ChoiceManager());
    case ChoiceKind::kAny:
      // The row's kind picks the class of the set, so that it matches the value class built for
      // the row. A long row leaves the inner switch for the return below, the one case that passes
      // on defaultCount.
      switch (m_Row.kind) {
        case Kind::kRational:
          return SDKChoicePtrC::Make<SDKChoiceAnyRatC>(&Tag(), rule.num, rule.den);
        case Kind::kText:
          return SDKChoicePtrC::Make<SDKChoiceAnyAsciiC>(&Tag(), "");
        case Kind::kLong:
          break;
      }
      return SDKChoicePtrC::Make<SDKChoiceAnyLongC>(&Tag(), 0, rule.defaultCount);
    case ChoiceKind::kOne:
      return SDKChoicePtrC::Make<SDKChoiceOneLongC>(Source(rule.def));
    case ChoiceKind::kComputed:
      // The function runs each time the choices are asked for, so the single value follows
      // whatever state it reads.
      return SDKChoicePtrC::Make<SDKChoiceOneLongC>(rule.fn(*this));
    case ChoiceKind::kBuilt:
      return rule.build(*this);
    case ChoiceKind::kView: {
      SDKTagBaseC* const tag = Find(rule.tag);
      if (!tag) IsisThrow(ERR_TAG_NOT_FOUND);
      return tag->GetChoices();
    }
  }
  return BaseChoices();
}

int32_t CatalogueTagI::RuleDisabledLong() const {
  if (Views(kViewDisabled)) {
    SDKTagBaseC* const viewed = Viewed();
    return viewed ? viewed->GetDisabledLong() : 0;
  }
  const DisabledRule& rule = m_Row.disabled;
  switch (rule.kind) {
    case DisKind::kDefault:
      return m_Row.kit ? BaseDisabledLong() : 0;
    case DisKind::kConst:
      return rule.value;
    case DisKind::kMember:
      return Members().*rule.member;
    case DisKind::kKit:
      return BaseDisabledLong();
    case DisKind::kOtherDisabled: {
      SDKTagBaseC* const tag = Find(rule.tag);
      return tag ? tag->GetDisabledLong() : 0;
    }
    case DisKind::kOtherCurrent:
      return LongOf(rule.tag);
    case DisKind::kOwnRaw:
      return Tag().GetLongRaw(0);
    case DisKind::kKitDefault:
      // Asks the base set directly, not the tag's GetChoices(), so a choice rule in the row does
      // not affect this default.
      return BaseChoices()->GetLongDefault(0);
    case DisKind::kCustom:
      return rule.fn(*this);
  }
  return 0;
}

// A constant comes from num/den, not from `value`, so a rational row has to use DisabledRat():
// Disabled(5) would leave num at 0 and den at 1 and give 0. Kinds with no rational form of their
// own take the long rule's answer as a whole number, so a member holding 5 gives 5.
SDKRatC CatalogueTagI::RuleDisabledRat() const {
  const DisabledRule& rule = m_Row.disabled;
  switch (rule.kind) {
    case DisKind::kDefault:
      return m_Row.kit ? BaseDisabledRat() : SDKRatC::Raw(0, 1);
    case DisKind::kConst:
      return SDKRatC(rule.num, rule.den);
    case DisKind::kKit:
      return BaseDisabledRat();
    case DisKind::kOwnRaw:
      return Tag().GetRatRaw(0);
    case DisKind::kKitDefault:
      return BaseChoices()->GetRatDefault(0);
    default:
      return SDKRatC(static_cast<long>(RuleDisabledLong()));
  }
}

// `k` is a position in the choice set, not a value. The forms are tried in the order fixed text,
// format, divisor, labels, and the first one the row has decides.
const char* CatalogueTagI::RuleChoiceText(int32_t k, int32_t mask) const {
  if (Views(kViewText)) {
    SDKTagBaseC* const viewed = Viewed();
    if (!viewed) IsisThrow(ERR_TAG_NOT_FOUND);
    return viewed->GetChoiceText(k, mask);
  }
  const TextRule& rule = m_Row.TextRules();
  // The row's texts serve mask 0 only; any other mask, or a row without a text rule, gets the base
  // text.
  if (mask != 0 || (rule.count == 0 && !rule.format && rule.divisor == 0)) return BaseChoiceText(k, mask);
  // Returned before the choices are fetched, so a fixed label needs neither a choice set nor a
  // valid `k`.
  if (rule.fixed) return SDKStdTranslate(m_Driver, rule.labels[0].text);
  const SDKChoicePtrC choices = Tag().GetChoices();
  if (!choices) IsisThrow(ERR_BAD_ARGUMENT);
  // Labels are keyed by value, so the position is turned into one first. In a set listing 0 and 4,
  // position 1 gives 4 and so finds the label written for 4.
  const int32_t value = choices->GetLong(k);
  if (rule.format) {
    const char* const label = SDKStdTranslate(m_Driver, rule.format);
    char* const buffer = SDKGetTextBuffer();
    return SDKStdFillNumbers(buffer, SDK_TEXT_BUFFER_SIZE, label, {value});
  }
  if (rule.divisor != 0) {
    char* const buffer = SDKGetTextBuffer();
    // The cast comes before the division to keep the fraction: 15 with divisor 10 shows "1.5",
    // where integer division would show "1.0".
    std::snprintf(buffer, SDK_TEXT_BUFFER_SIZE, "%3.1f", static_cast<double>(value) / rule.divisor);
    return buffer;
  }
  for (int32_t n = 0; n < rule.count; ++n) {
    if (rule.labels[n].value == value) return SDKStdTranslate(m_Driver, rule.labels[n].text);
  }
  return SDKStdTranslate(m_Driver, "unknown");
}

int32_t CatalogueTagI::RuleGetLong(int32_t i) const {
  if (Views(kViewGetLong)) {
    SDKTagBaseC* const viewed = Viewed();
    return viewed ? viewed->GetLong(i) : 0;
  }
  return BaseGetLong(i);
}

void CatalogueTagI::RuleSetLong(int32_t i, int32_t value) {
  // Both targets, the viewed tag and the tag's own storage, sit behind one step, so the notices
  // and pushes below work the same for either. A view whose tag is not found stores nothing.
  const auto store = [&] {
    if (Views(kViewSetLong)) {
      if (SDKTagBaseC* const viewed = Viewed()) viewed->SetLong(i, value);
      return;
    }
    BaseSetLong(i, value);
  };
  switch (m_Row.setter) {
    case Setter::kPlain:
      store();
      return;
    case Setter::kNoticeFirst:
      // Nothing is stored yet, so the test is against the requested value. The notice therefore
      // goes out even if the store then keeps something else.
      if (Tag().GetLong(i) != value) Notice();
      store();
      return;
    case Setter::kPushAlways:
      // The push follows the store, so that the panel is told once the new value is in place, and
      // it goes out even when the value is the same as before.
      store();
      Push(m_Row.panelSetting);
      return;
    case Setter::kNotice:
    case Setter::kNoticePanel:
    case Setter::kNoticeReadPage:
      break;
  }
  // Change is judged by what the tag reads before and after, not by the value asked for. If it
  // reads 3, is asked for 9 and still reads 3 afterwards, neither notice nor push is sent. If the
  // store throws, nothing is sent either.
  const int32_t before = Tag().GetLong(i);
  store();
  if (Tag().GetLong(i) == before) return;
  Notice();
  if (m_Row.setter == Setter::kNoticePanel) Push(m_Row.panelSetting);
  if (m_Row.setter == Setter::kNoticeReadPage) Push(kPanelReadPage);
}

void CatalogueTagI::RuleRestore() {
  if (m_Row.restore == Restore::kPlain) return BaseRestore();
  if (m_Row.restore == Restore::kPushAlways) {
    BaseRestore();
    Push(m_Row.panelSetting);
    return;
  }
  // Restoring gives no requested value to compare with, so the tag is read on both sides of it.
  // Only index 0 is compared, and a rational row is compared as a rational so that a change in its
  // fraction counts.
  bool changed;
  if (m_Row.kind == Kind::kRational) {
    const SDKRatC before = Tag().GetRat(0);
    BaseRestore();
    changed = !(Tag().GetRat(0) == before);
  } else {
    const int32_t before = Tag().GetLong(0);
    BaseRestore();
    changed = Tag().GetLong(0) != before;
  }
  if (!changed) return;
  Notice();
  if (m_Row.restore == Restore::kNoticePanel) Push(m_Row.panelSetting);
  if (m_Row.restore == Restore::kNoticeReadPage) Push(kPanelReadPage);
}

bool CatalogueTagI::RuleSaved() const {
  switch (m_Row.saved) {
    case Saved::kYes:
      return true;
    case Saved::kNo:
      return false;
    case Saved::kWhile:
      // A row marked kWhile but given no predicate counts as not saved.
      return m_Row.savedWhile && m_Row.savedWhile(Members());
    case Saved::kByNumber:
      break;
  }
  // Asks the tag rather than the row, because a kit class may supply a number that depends on the
  // device.
  return Tag().GetNumber() != 0;
}

bool CatalogueTagI::RuleHasWindow() const {
  switch (m_Row.dims) {
    case Dims::kNone:
      return false;
    case Dims::kWindow:
      return true;
    case Dims::kWindowWhileMulti:
      return m_Driver->IsMultiWindow();
    case Dims::kBrightness:
      // Either condition is enough. A device with a single window per side still gets a value per
      // window once the switch is set; with the switch at 0 it keeps one value. Contrast works the
      // same way with its own switch.
      return Members().m_BrightnessPerWindow != 0 || m_Driver->IsMultiWindow();
    case Dims::kContrast:
      return Members().m_ContrastPerWindow != 0 || m_Driver->IsMultiWindow();
  }
  return false;
}

uint32_t CatalogueTagI::RuleTwainCap() const { return m_Row.twainCap; }

void CatalogueTagI::RuleInit() {
  // The tag enters the extended table before the behaviour's InitValues runs, so that code can
  // count on the entry being made.
  if (m_Row.extendedId != 0) m_Driver->AddExtendedTag(&Tag(), m_Row.extendedId);
  if (Overrides(TagBehaviourC::kInitValues)) m_Behaviour->InitValues(*this);
}

void CatalogueTagI::BroadcastLong(int32_t i, int32_t value) { m_Driver->SetLongForWindows(&Tag(), i, value, 0); }

void CatalogueTagI::BroadcastRat(int32_t i, const SDKRatC& value) { m_Driver->SetRatForWindows(&Tag(), i, value, 0); }

void CatalogueTagI::BroadcastAscii(const char* text) { m_Driver->SetAsciiForWindows(&Tag(), text, 0); }

// A behaviour that declares kPanelAvailable answers alone, and the row's panel rule is skipped.
// Otherwise the tag's own availability is the upper limit: the panel state can hide an available
// tag but cannot show an unavailable one.
bool CatalogueTagI::IsPanelAvailable() const {
  if (Overrides(TagBehaviourC::kPanelAvailable)) return m_Behaviour->IsPanelAvailable(*this);
  const bool available = Tag().IsAvailable();
  if (m_Row.panel == Panel::kNone) return available;
  const int32_t state = m_Driver->Tags().Notices().PanelItemState();
  if (state < 0) return available;
  // Only the low four bits count, so a state of 20 (binary 10100) is handled as 4: a kP2 row keeps
  // its own availability and a kP row is hidden. States 2 and 8 hide both.
  switch (state & 0xF) {
    case 2:
    case 8:
      return false;
    case 4:
      return m_Row.panel == Panel::kP2 && available;
    default:
      return available;
  }
}
