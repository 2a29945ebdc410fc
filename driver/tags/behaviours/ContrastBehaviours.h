#pragma once
// Behaviours of the contrast tags: the automatic switch and the manual level, their copies per
// side and for the user dialogs, and the ISIS and dialog views over them. Which of them are offered
// depends on the image type, the dither and text enhancement.

#include "driver/tags/TagBehaviourC.h"

// ContrastAuto: one value, 0 while the manual level is offered, else 1.
class ContrastAutoBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kChoices | kSetLong; }
  SDKChoicePtrC GetChoices(const CatalogueTagI& tag) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
};

// ContrastManual: offered by the image type's contrast capability and the model's switches.
class ContrastManualBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kAvailable | kSetLong; }
  bool IsAvailable(const CatalogueTagI& tag) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
};

// Contrast: always offered.
class ContrastBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kAvailable; }
  bool IsAvailable(const CatalogueTagI&) const override { return true; }
};

// ContrastFront and ContrastBack: 0 for automatic, else the side's manual level.
class ContrastSideBehaviourC final : public TagBehaviourC {
 public:
  explicit ContrastSideBehaviourC(bool back) : m_Back(back) {}
  uint32_t Slots() const override { return kGetLong | kSetLong | kGetText; }
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
  const char* GetText(const CatalogueTagI& tag, int32_t i, int32_t mask) const override;

 private:
  bool m_Back;
};

class ContrastBackEnabledBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kAvailable; }
  bool IsAvailable(const CatalogueTagI& tag) const override;
};

// ContrastManualBack: unavailable, it reads the front level.
class ContrastManualBackBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kDisabled; }
  int32_t GetDisabledValue(const CatalogueTagI& tag) const override;
};

// ContrastAutoUser: offered as ContrastAuto; unavailable it reads 1.
class ContrastAutoUserBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kAvailable | kDisabled; }
  bool IsAvailable(const CatalogueTagI& tag) const override;
  int32_t GetDisabledValue(const CatalogueTagI&) const override { return 1; }
};

// ContrastManualUser: offered as ContrastManual, 1 .. the driver's contrast levels around the middle.
class ContrastManualUserBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kAvailable | kChoices | kDisabled; }
  bool IsAvailable(const CatalogueTagI& tag) const override;
  SDKChoicePtrC GetChoices(const CatalogueTagI& tag) const override;
  int32_t GetDisabledValue(const CatalogueTagI& tag) const override;
};

// ContrastUser: 0 for automatic (where the model offers automatic contrast), else the user level.
class ContrastUserBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kGetLong | kSetLong | kGetText; }
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
  const char* GetText(const CatalogueTagI& tag, int32_t i, int32_t mask) const override;
};
