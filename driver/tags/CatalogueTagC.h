#pragma once
// The generic tag classes of the catalogue: one leaf template over the value class (SDKTagLongC,
// SDKTagRatC, SDKTagAsciiC) or over a kit standard class, interpreting its row.
//
// Layering of every accessor (the same for all 294 tags):
//   plain accessor   GetLong -> GetValidLong (fitted into the choices, disabled value while
//                    unavailable); SetLong -> SetValidLong, or the driver's all-windows setter
//                    for a broadcast row;
//   raw accessor     the class's own accessor, called without virtual dispatch: a behaviour's,
//                    a view's (rule X), else the kit class's or the value class's storage.
// The non-virtual raw binding is what keeps a plain accessor from calling itself again.
// GetChoices is gated: while the tag is unavailable (and availability is not being ignored) it
// offers its disabled value alone.

#include <atomic>
#include <memory>
#include <type_traits>

#include "driver/tags/TagBehaviourC.h"
#include "driver/tags/TagRow.h"
#include "framework/tags/SDKTagAsciiC.h"
#include "framework/tags/SDKTagLongC.h"
#include "framework/tags/SDKTagRatC.h"

class OxaDriverC;
struct DriverMembersC;

// What the rules and behaviours see of a catalogue tag.
class CatalogueTagI {
 public:
  CatalogueTagI(OxaDriverC* driver, const TagRowC& row);
  virtual ~CatalogueTagI();
  CatalogueTagI(const CatalogueTagI&) = delete;
  CatalogueTagI& operator=(const CatalogueTagI&) = delete;

  const TagRowC& Row() const noexcept { return m_Row; }
  virtual SDKTagBaseC& Tag() = 0;
  virtual const SDKTagBaseC& Tag() const = 0;
  OxaDriverC& Driver() const noexcept { return *m_Driver; }
  DriverMembersC& Members() const;
  TagBehaviourC* Behaviour() const noexcept { return m_Behaviour.get(); }
  bool Overrides(uint32_t slot) const noexcept { return m_Behaviour && (m_Behaviour->Slots() & slot); }

  // Another catalogue tag by name (null when the driver has none).
  SDKTagBaseC* Find(const char* name) const;
  // Its validated value 0, or 0 when missing.
  int32_t LongOf(const char* name) const;
  // The tag viewed by rule X.
  SDKTagBaseC* Viewed() const { return Find(m_Row.view.tag); }
  bool Views(uint16_t op) const noexcept { return m_Row.view.tag && (m_Row.view.ops & op); }

  // Rules P and P2.
  bool IsPanelAvailable() const;

  // ---- The base class's own operations (kit or value class), for rules and behaviours ----
  virtual SDKChoicePtrC BaseChoices() const = 0;
  virtual bool BaseAvailable() const = 0;
  virtual int32_t BaseGetLong(int32_t i) const = 0;
  virtual void BaseSetLong(int32_t i, int32_t value) = 0;
  virtual SDKRatC BaseGetRat(int32_t i) const = 0;
  virtual void BaseSetRat(int32_t i, const SDKRatC& value) = 0;
  virtual void BaseSetAscii(const char* text) = 0;
  virtual const char* BaseText(int32_t i, int32_t mask) const = 0;
  virtual void BaseSetTextAt(int32_t i, const char* text, int32_t mask) = 0;
  virtual int32_t BaseDisabledLong() const = 0;
  virtual SDKRatC BaseDisabledRat() const = 0;
  virtual const char* BaseChoiceText(int32_t k, int32_t mask) const = 0;
  virtual void BaseRestore() = 0;
  virtual bool BaseResetAll() = 0;
  virtual void BaseSetValueCount(int32_t n) = 0;
  // The application's choice modifications, which every set the rules build takes.
  virtual const CBaseChoiceManager* ChoiceManager() const = 0;

  // ---- Row rules (TagRules.cpp) ----
  void RuleInit();
  void BroadcastLong(int32_t i, int32_t value);
  void BroadcastRat(int32_t i, const SDKRatC& value);
  void BroadcastAscii(const char* text);
  bool RuleAvailable() const;
  SDKChoicePtrC RuleChoices() const;
  int32_t RuleDisabledLong() const;
  SDKRatC RuleDisabledRat() const;
  const char* RuleChoiceText(int32_t k, int32_t mask) const;
  int32_t RuleGetLong(int32_t i) const;
  void RuleSetLong(int32_t i, int32_t value);
  void RuleRestore();
  bool RuleSaved() const;
  bool RuleHasWindow() const;
  uint32_t RuleTwainCap() const;

 protected:
  // The value of a rule's source, the member block's where it names one.
  int32_t Source(const tagrow::ValueSrc& src) const;
  int32_t ListDefault() const;
  void Notice() const;
  void Push(uint16_t setting) const;

  OxaDriverC* m_Driver;
  const TagRowC& m_Row;
  std::unique_ptr<TagBehaviourC> m_Behaviour;
  // The scan thread keeps the tag's value for a page (BehaviourFollowsScanState).
  const bool m_CachedInScan;
  mutable SDKTagDimensionC m_Window{"Window"};
  // Rule L's default taken from the member block, read on the first request (per driver).
  mutable std::atomic<bool> m_ListDefaultRead{false};
  mutable std::atomic<int32_t> m_ListDefault{0};
};

// CatalogueTagI comes first: the kit base is built last, right before this class's vtable replaces
// its own, so that nothing reads the kit's vtable and the link can leave it out.
template <class Base>
class CatalogueTagC final : public CatalogueTagI, public Base {
 public:
  static constexpr bool kLongBase = std::is_base_of_v<SDKTagLongC, Base>;
  static constexpr bool kRatBase = std::is_base_of_v<SDKTagRatC, Base>;
  static constexpr bool kTextBase = std::is_base_of_v<SDKTagAsciiC, Base>;
  using DisabledT = std::conditional_t<kLongBase, int32_t, std::conditional_t<kRatBase, SDKRatC, const char*>>;

  CatalogueTagC(OxaDriverC* driver, const TagRowC& row) : CatalogueTagI(driver, row), Base(driver) {}

  SDKTagBaseC& Tag() override { return *this; }
  const SDKTagBaseC& Tag() const override { return *this; }

  // ---- Identity ----
  const char* GetName() const override { return m_Row.name; }
  uint16_t GetNumber() const override {
    return m_Row.numbering == tagrow::Numbering::kByDevice ? Base::GetNumber() : m_Row.number;
  }
  bool IsSaved() const override {
    return (m_Row.kit && m_Row.saved == tagrow::Saved::kByNumber) ? Base::IsSaved() : RuleSaved();
  }
  bool AcceptsScanValue() const override { return m_Row.pageValuesStored && Base::AcceptsScanValue(); }
  int32_t GetTwainCapNumber() const override { return static_cast<int32_t>(RuleTwainCap()); }
  SDKTagDimensionC* GetDimensions(int32_t* count) override {
    const bool window = RuleHasWindow();
    *count = window ? 1 : 0;
    return window ? &m_Window : nullptr;
  }
  void InitValues() override {
    Changing([&] {
      Base::InitValues();
      RuleInit();
    });
  }

  bool IsCachedInScan() const override { return m_CachedInScan; }

  // ---- Availability and choices ----
  bool IsAvailable() const override {
    if (!m_CachedInScan) SDKTagBaseC::NoteUncachedRead();
    return Overrides(TagBehaviourC::kAvailable) ? m_Behaviour->IsAvailable(*this) : RuleAvailable();
  }
  SDKChoicePtrC GetChoices() const override {
    if (!m_CachedInScan) SDKTagBaseC::NoteUncachedRead();
    if (SDKTagBaseC::TakeKnownAvailable(this) || this->TagBusy() || IsAvailable()) {
      if (Overrides(TagBehaviourC::kChoices)) return m_Behaviour->GetChoices(*this);
      return RuleChoices();
    }
    return this->GetDisabledChoices();
  }
  const char* GetChoiceText(int32_t k, int32_t mask) const override {
    if (Overrides(TagBehaviourC::kChoiceText)) return m_Behaviour->GetChoiceText(*this, k, mask);
    return RuleChoiceText(k, mask);
  }

  // ---- Long values ----
  int32_t GetLong(int32_t i) const override {
    if (!m_CachedInScan) SDKTagBaseC::NoteUncachedRead();
    if (Overrides(TagBehaviourC::kReportedLong)) return m_Behaviour->GetReportedLong(*this, i);
    return Self()->GetValidLong(i, false);
  }
  void SetLong(int32_t i, int32_t value) override {
    Changing([&] {
      if (m_Row.broadcast) return BroadcastLong(i, value);
      this->SetValidLong(i, value);
    });
  }
  int32_t GetLongRaw(int32_t i) const override {
    if (!m_CachedInScan) SDKTagBaseC::NoteUncachedRead();
    if (Overrides(TagBehaviourC::kGetLong)) return m_Behaviour->GetLong(*this, i);
    return RuleGetLong(i);
  }
  void SetLongRaw(int32_t i, int32_t value) override {
    Changing([&] {
      if (Overrides(TagBehaviourC::kSetLong)) return m_Behaviour->SetLong(*this, i, value);
      RuleSetLong(i, value);
    });
  }

  // ---- Rational values ----
  SDKRatC GetRat(int32_t i) const override { return Self()->GetValidRat(i, false); }
  void SetRat(int32_t i, const SDKRatC& value) override {
    Changing([&] {
      if (m_Row.broadcast) return BroadcastRat(i, value);
      this->SetValidRat(i, value);
    });
  }
  SDKRatC GetRatRaw(int32_t i) const override {
    if (!m_CachedInScan) SDKTagBaseC::NoteUncachedRead();
    if (Overrides(TagBehaviourC::kGetRat)) return m_Behaviour->GetRat(*this, i);
    return Base::GetRat(i);
  }
  void SetRatRaw(int32_t i, const SDKRatC& value) override {
    Changing([&] {
      if (Overrides(TagBehaviourC::kSetRat)) return m_Behaviour->SetRat(*this, i, value);
      Base::SetRat(i, value);
    });
  }

  // ---- Text values ----
  const char* GetAscii() const override { return Self()->GetValidAscii(false); }
  void SetAscii(const char* text) override {
    Changing([&] {
      if (m_Row.broadcast) return BroadcastAscii(text);
      this->SetValidAscii(text);
    });
  }
  const char* GetAsciiRaw() const override {
    if (!m_CachedInScan) SDKTagBaseC::NoteUncachedRead();
    if (Overrides(TagBehaviourC::kGetAscii)) return m_Behaviour->GetAscii(*this);
    return Base::GetAscii();
  }
  void SetAsciiRaw(const char* text) override {
    Changing([&] {
      if (Overrides(TagBehaviourC::kSetAscii)) return m_Behaviour->SetAscii(*this, text);
      Base::SetAscii(text);
    });
  }

  // ---- Texts ----
  const char* GetText(int32_t i, int32_t mask) const override {
    if (Overrides(TagBehaviourC::kText) || Overrides(TagBehaviourC::kGetText)) return m_Behaviour->GetText(*this, i, mask);
    return Base::GetText(i, mask);
  }
  void SetTextAt(int32_t i, const char* text, int32_t mask) override {
    Changing([&] {
      if (Overrides(TagBehaviourC::kText)) return m_Behaviour->SetTextAt(*this, i, text, mask);
      Base::SetTextAt(i, text, mask);
    });
  }

  // ---- Saved values and defaults ----
  void RestoreValue() override {
    Changing([&] {
      if (Overrides(TagBehaviourC::kRestore)) return m_Behaviour->RestoreValue(*this);
      RuleRestore();
    });
  }
  bool ResetAllToDefault() override {
    return Changing([&] {
      if (Overrides(TagBehaviourC::kResetAll)) return m_Behaviour->ResetAllToDefault(*this);
      return Base::ResetAllToDefault();
    });
  }
  void SetValueCount(int32_t n) override {
    Changing([&] {
      if (Overrides(TagBehaviourC::kSetValueCount)) return m_Behaviour->SetValueCount(*this, n);
      Base::SetValueCount(n);
    });
  }

  // ---- The base class's own operations ----
  SDKChoicePtrC BaseChoices() const override { return Base::GetChoices(); }
  bool BaseAvailable() const override { return Base::IsAvailable(); }
  int32_t BaseGetLong(int32_t i) const override { return Base::GetLong(i); }
  void BaseSetLong(int32_t i, int32_t value) override { Base::SetLong(i, value); }
  SDKRatC BaseGetRat(int32_t i) const override { return Base::GetRat(i); }
  void BaseSetRat(int32_t i, const SDKRatC& value) override { Base::SetRat(i, value); }
  void BaseSetAscii(const char* text) override { Base::SetAscii(text); }
  const char* BaseText(int32_t i, int32_t mask) const override { return Base::GetText(i, mask); }
  void BaseSetTextAt(int32_t i, const char* text, int32_t mask) override { Base::SetTextAt(i, text, mask); }
  int32_t BaseDisabledLong() const override {
    if constexpr (kLongBase) return Base::GetDisabledValue();
    return 0;
  }
  SDKRatC BaseDisabledRat() const override {
    if constexpr (kRatBase) return Base::GetDisabledValue();
    return SDKRatC::Raw(0, 1);
  }
  const char* BaseChoiceText(int32_t k, int32_t mask) const override { return Base::GetChoiceText(k, mask); }
  void BaseRestore() override { Base::RestoreValue(); }
  bool BaseResetAll() override { return Base::ResetAllToDefault(); }
  void BaseSetValueCount(int32_t n) override { Base::SetValueCount(n); }
  const CBaseChoiceManager* ChoiceManager() const override { return Base::GetChoiceManager(); }

  // ---- Disabled values ----
  DisabledT GetDisabledValue() const override {
    if (!m_CachedInScan) SDKTagBaseC::NoteUncachedRead();
    if constexpr (kLongBase) {
      if (Overrides(TagBehaviourC::kDisabled)) return m_Behaviour->GetDisabledValue(*this);
      return RuleDisabledLong();
    } else if constexpr (kRatBase) {
      return RuleDisabledRat();
    } else {
      if (Overrides(TagBehaviourC::kDisabled)) return m_Behaviour->GetDisabledAscii(*this);
      if (m_Row.kit && m_Row.disabled.kind == tagrow::DisKind::kDefault) return Base::GetDisabledValue();
      return m_Row.disabled.text;
    }
  }

 private:
  CatalogueTagC* Self() const { return const_cast<CatalogueTagC*>(this); }
  // Runs a setter; the owner learns of the change on every path (a behaviour may keep the value
  // in its own members, or fail half way).
  template <class F>
  decltype(auto) Changing(F&& set) {
    struct After {
      CatalogueTagC* tag;
      ~After() { tag->Changed(); }
    } after{this};
    return set();
  }
};

// The leaf of a row over the kit class Std.
template <class Std>
SDKTagBaseC* MakeKitTag(OxaDriverC* driver, const TagRowC& row) {
  return new CatalogueTagC<Std>(driver, row);
}
