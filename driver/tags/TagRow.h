#pragma once
// One row of the driver's tag catalogue: everything a tag is, as data. The generic tag classes of
// CatalogueTagC.h read a row and behave as it says; a tag whose class has bodies of its own names
// that class in `behaviour`, and those bodies plug in through TagBehaviourC without changing the row.
//
// Rows are written with designated initializers in field order; the helpers below build the rule
// fields (`.choices = Beside<[] { return List({0, 1}, Val(0)); }>`, `.available = WhileNonZero("Gamma")`).

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "driver/core/DriverMembersC.h"
#include "framework/choices/SDKChoicePtrC.h"
#include "framework/values/SDKLongC.h"

class OxaDriverC;
class SDKTagBaseC;
class CatalogueTagI;
struct TagRowC;

namespace tagrow {

enum class Kind : uint8_t { kLong, kRational, kText };

// Where GetNumber comes from: the row, or the kit class (numbers that depend on the device).
enum class Numbering : uint8_t { kFixed, kByDevice };

// Rule W and its variants.
enum class Dims : uint8_t {
  kNone,              // one value (also: the kit's dimensions removed)
  kWindow,            // per window always
  kWindowWhileMulti,  // per window while the device has more than one window on a side
  kBrightness,        // per window while the brightness-per-window switch is set or multi-window
  kContrast,          // the same with the contrast switch
};

enum class Saved : uint8_t {
  kByNumber,  // the framework's default (or the kit class's answer): saved when numbered
  kYes,
  kNo,
  kWhile,     // while a member-block switch expression holds
};

using MemberPred = bool (*)(const DriverMembersC&);
using TagPred = bool (*)(const CatalogueTagI&);
using TagLongFn = int32_t (*)(const CatalogueTagI&);
using TagChoicesFn = SDKChoicePtrC (*)(const CatalogueTagI&);

// A long taken from the row or from the member block.
struct ValueSrc {
  int32_t value = 0;
  int32_t DriverMembersC::*member = nullptr;
};
constexpr ValueSrc Val(int32_t v) { return {.value = v}; }
constexpr ValueSrc Mb(int32_t DriverMembersC::*m) { return {.member = m}; }

enum class ChoiceKind : uint8_t {
  kInherited,  // the kit class's set, or the framework's any-value set around the current value
  kList,       // rule L
  kRange,      // rule G
  kAny,        // rule Y: any long, default 0 (or the rational/text default below)
  kOne,        // rule O
  kView,       // rule X: the choices of `tag`
  kComputed,   // `fn` gives the one value
  kBuilt,      // `build` makes the set
};

inline constexpr int32_t kMaxListed = 8;

struct ChoiceRule {
  ChoiceKind kind = ChoiceKind::kInherited;
  SDKLongC values[kMaxListed] = {};
  int32_t count = 0;
  ValueSrc first{}, last{}, step{}, def{};
  int32_t defaultCount = 1;
  int32_t num = 0, den = 1;  // a rational tag's any-value default
  const char* tag = nullptr;
  TagLongFn fn = nullptr;
  TagChoicesFn build = nullptr;
};

constexpr ChoiceRule List(std::initializer_list<int32_t> values, ValueSrc def) {
  ChoiceRule r{.kind = ChoiceKind::kList, .def = def};
  for (int32_t v : values) r.values[r.count++] = v;
  return r;
}
constexpr ChoiceRule Range(ValueSrc first, ValueSrc last, ValueSrc step, ValueSrc def, int32_t defaultCount = 1) {
  return {.kind = ChoiceKind::kRange, .first = first, .last = last, .step = step, .def = def,
          .defaultCount = defaultCount};
}
constexpr ChoiceRule Range(int32_t first, int32_t last, int32_t def) {
  return Range(Val(first), Val(last), Val(1), Val(def));
}
constexpr ChoiceRule Any() { return {.kind = ChoiceKind::kAny}; }
constexpr ChoiceRule AnyRat(int32_t num, int32_t den) { return {.kind = ChoiceKind::kAny, .num = num, .den = den}; }
constexpr ChoiceRule One(ValueSrc v) { return {.kind = ChoiceKind::kOne, .def = v}; }
constexpr ChoiceRule OneComputed(TagLongFn fn) { return {.kind = ChoiceKind::kComputed, .fn = fn}; }
constexpr ChoiceRule BuiltBy(TagChoicesFn build) { return {.kind = ChoiceKind::kBuilt, .build = build}; }
constexpr ChoiceRule ChoicesOf(const char* tag) { return {.kind = ChoiceKind::kView, .tag = tag}; }
// Set by the current value (the framework's own set) or, for kit tags, by the kit class.
constexpr ChoiceRule Inherited() { return {}; }

enum class AvailKind : uint8_t {
  kDefault,    // the kit class's rule for a kit row, else always
  kAlways,
  kKit,        // the kit class's rule
  kSwitch,     // rule F
  kNonZero,    // rule V: `tag` reads non-zero (after `when`, if given)
  kEquals,     // rule V: `tag` reads `value` (after `when`, if given)
  kNotEquals,
  kBitSet,     // `tag`'s value has bit `value`
  kThrough,    // rule A: `tag`'s availability
  kHiddenBy,   // the DisableTags group `value` hides it while a dialog is open
  kCustom,     // `fn`
};

struct AvailRule {
  AvailKind kind = AvailKind::kDefault;
  const char* tag = nullptr;
  int32_t value = 0;
  MemberPred when = nullptr;
  TagPred fn = nullptr;
};
constexpr AvailRule Always() { return {.kind = AvailKind::kAlways}; }
constexpr AvailRule KitAvailability() { return {.kind = AvailKind::kKit}; }
constexpr AvailRule WhileSwitch(MemberPred when) { return {.kind = AvailKind::kSwitch, .when = when}; }
constexpr AvailRule WhileNonZero(const char* tag, MemberPred when = nullptr) {
  return {.kind = AvailKind::kNonZero, .tag = tag, .when = when};
}
constexpr AvailRule WhileEquals(const char* tag, int32_t value, MemberPred when = nullptr) {
  return {.kind = AvailKind::kEquals, .tag = tag, .value = value, .when = when};
}
constexpr AvailRule WhileBit(const char* tag, int32_t bit) { return {.kind = AvailKind::kBitSet, .tag = tag, .value = bit}; }
constexpr AvailRule Through(const char* tag) { return {.kind = AvailKind::kThrough, .tag = tag}; }
constexpr AvailRule HiddenBy(int32_t group) { return {.kind = AvailKind::kHiddenBy, .value = group}; }
constexpr AvailRule When(TagPred fn) { return {.kind = AvailKind::kCustom, .fn = fn}; }

enum class DisKind : uint8_t {
  kDefault,       // the kit class's for a kit row, else 0 (0/1, "")
  kConst,         // `value` (a rational: num/den; a text: text)
  kMember,        // rule D with a member-block value
  kKit,           // the kit class's disabled value
  kOtherDisabled, // `tag`'s disabled value
  kOtherCurrent,  // `tag`'s current validated value
  kOwnRaw,        // the tag's own unvalidated value at index 0
  kKitDefault,    // the default of the kit class's own choice set
  kCustom,        // `fn`
};

struct DisabledRule {
  DisKind kind = DisKind::kDefault;
  int32_t value = 0;
  int32_t num = 0, den = 1;
  const char* text = "";
  int32_t DriverMembersC::*member = nullptr;
  const char* tag = nullptr;
  TagLongFn fn = nullptr;
};
constexpr DisabledRule Disabled(int32_t v) { return {.kind = DisKind::kConst, .value = v}; }
constexpr DisabledRule DisabledRat(int32_t num, int32_t den) { return {.kind = DisKind::kConst, .num = num, .den = den}; }
constexpr DisabledRule DisabledMember(int32_t DriverMembersC::*m) { return {.kind = DisKind::kMember, .member = m}; }
constexpr DisabledRule KitDisabled() { return {.kind = DisKind::kKit}; }
constexpr DisabledRule DisabledOf(const char* tag) { return {.kind = DisKind::kOtherDisabled, .tag = tag}; }
constexpr DisabledRule CurrentOf(const char* tag) { return {.kind = DisKind::kOtherCurrent, .tag = tag}; }
constexpr DisabledRule OwnRawValue() { return {.kind = DisKind::kOwnRaw}; }
constexpr DisabledRule KitChoiceDefault() { return {.kind = DisKind::kKitDefault}; }
constexpr DisabledRule DisabledBy(TagLongFn fn) { return {.kind = DisKind::kCustom, .fn = fn}; }

// Rule T: labels by value, "unknown" for any other value.
struct Label {
  int32_t value = 0;
  const char* text = nullptr;
};
struct TextRule {
  Label labels[kMaxListed] = {};
  int32_t count = 0;
  const char* format = nullptr;  // a label with the value put in ("%d sec")
  int32_t divisor = 0;           // non-zero: the value divided by it, shown as "%3.1f"
  bool fixed = false;            // labels[0] whatever the value
};
constexpr TextRule Texts(std::initializer_list<Label> labels) {
  TextRule r{};
  for (const Label& l : labels) r.labels[r.count++] = l;
  return r;
}
constexpr TextRule TextFormat(const char* format) { return {.format = format}; }
constexpr TextRule TextTenths() { return {.divisor = 10}; }
constexpr TextRule TextAlways(const char* text) { return {.labels = {{0, text}}, .count = 1, .fixed = true}; }

enum class Setter : uint8_t {
  kPlain,         // the storage (or kit) setter
  kNotice,        // rule N
  kNoticePanel,   // rule NP (panelSetting)
  kNoticeReadPage,// rule NR
  kNoticeFirst,   // the change notice before the store
  kPushAlways,    // store, then push panelSetting whatever changed
};
enum class Restore : uint8_t {
  kPlain,
  kNotice,        // rule RN (rationals compared by cross products)
  kNoticePanel,   // rule RP (panelSetting)
  kNoticeReadPage,// rule RR
  kPushAlways,    // restore, then push panelSetting
};
enum class Panel : uint8_t { kNone, kP, kP2 };

// Rule X: the operations that go to another tag.
enum ViewOp : uint16_t {
  kViewNone = 0,
  kViewChoices = 1 << 0,
  kViewGetLong = 1 << 1,
  kViewSetLong = 1 << 2,
  kViewText = 1 << 3,
  kViewDisabled = 1 << 4,
  kViewAvailable = 1 << 5,
};
struct ViewRule {
  const char* tag = nullptr;
  uint16_t ops = kViewNone;
};
constexpr ViewRule ViewOf(const char* tag, uint16_t ops) { return {.tag = tag, .ops = ops}; }

using MakeFn = SDKTagBaseC* (*)(OxaDriverC*, const TagRowC&);

// A rule most rows leave at its default is kept beside the table, and its row holds its address
// (`.choices = Beside<[] { return List({0, 1}, Val(0)); }>`): the rows stay small, so that the
// pages of the table the loader relocates at every start are few, and a rule that holds no
// address is not relocated at all.
template <auto Make>
inline constexpr auto kBeside = Make();
template <auto Make>
inline constexpr const auto* Beside = &kBeside<Make>;

inline constexpr ChoiceRule kInheritedChoices{};
inline constexpr TextRule kNoTexts{};

}  // namespace tagrow

struct TagRowC {
  const char* name = nullptr;
  uint16_t number = 0;
  tagrow::Numbering numbering = tagrow::Numbering::kFixed;
  tagrow::Kind kind = tagrow::Kind::kLong;
  tagrow::MakeFn kit = nullptr;       // the kit standard class's leaf; null: over the value class
  const char* behaviour = nullptr;    // the behaviour class
  tagrow::Dims dims = tagrow::Dims::kNone;
  bool broadcast = false;             // setters go to the all-windows setters
  tagrow::Saved saved = tagrow::Saved::kByNumber;
  tagrow::MemberPred savedWhile = nullptr;
  const tagrow::ChoiceRule* choices = nullptr;  // null: Inherited()
  tagrow::AvailRule available{};
  tagrow::DisabledRule disabled{};
  const tagrow::TextRule* texts = nullptr;       // null: no labels
  tagrow::Setter setter = tagrow::Setter::kPlain;
  tagrow::Restore restore = tagrow::Restore::kPlain;
  uint16_t panelSetting = 0;          // the setting NP, RP and the pushes send
  tagrow::Panel panel = tagrow::Panel::kNone;
  tagrow::ViewRule view{};
  uint32_t twainCap = 0;              // capability word; 0: not published
  bool pageValuesStored = true;       // false: a page's forwarded value is not written
  uint16_t extendedId = 0;            // non-zero: enters the extended tag table under this id

  const tagrow::ChoiceRule& ChoiceRules() const noexcept { return choices ? *choices : tagrow::kInheritedChoices; }
  const tagrow::TextRule& TextRules() const noexcept { return texts ? *texts : tagrow::kNoTexts; }
};
