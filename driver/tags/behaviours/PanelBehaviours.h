#pragma once
// Behaviours of the panel, button and status tags: the scan panel's type and show mode, the start
// button and its colour, the panel's status text, the document probe, the driver icons, the product
// text, the last error, the memory warning and the ultrasonic double-feed switch. Most ask the
// driver or the device and turn every error of theirs into a neutral answer: a failed read gives 0
// (or an empty text), a failed write is ignored.

#include <array>
#include <string>

#include "driver/tags/TagBehaviourC.h"
#include "framework/values/SDKLongC.h"

// PanelType and PanelMode: the values the model's panel offers; the sets borrow the tag's own array.
class PanelChoiceBehaviourC final : public TagBehaviourC {
 public:
  explicit PanelChoiceBehaviourC(bool mode) : m_Mode(mode) {}
  uint32_t Slots() const override {
    return m_Mode ? kAvailable | kChoices | kSetLong | kRestore | kDisabled : kChoices;
  }
  SDKChoicePtrC GetChoices(const CatalogueTagI& tag) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
  void RestoreValue(CatalogueTagI& tag) override;
  int32_t GetDisabledValue(const CatalogueTagI&) const override { return 0; }

 private:
  void Build(const CatalogueTagI& tag) const;
  bool m_Mode;
  mutable std::array<SDKLongC, 3> m_Values{};
  mutable int32_t m_Count = 0;
  mutable int32_t m_Default = 0;
};

// The scan panel shown or hidden as PanelMode asks: 0 hides it, 2 shows it, 1 leaves it.
void ApplyPanelMode(CatalogueTagI& tag, int32_t mode);

// ScannerButton: 1 for the start key, 2 added for the stop key; a press latched by a panel read
// comes first, else the device is asked.
class ScannerButtonBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kGetLong; }
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;
};

class StartButtonColorBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kGetLong | kSetLong; }
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
};

class PanelStatusTextBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kGetAscii | kSetAscii; }
  const char* GetAscii(const CatalogueTagI& tag) const override;
  void SetAscii(CatalogueTagI& tag, const char* text) override;

 private:
  mutable std::string m_Text;
};

// DocumentDetected: 1 when the device can position a document, else 0.
class DocumentDetectedBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kGetLong; }
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;
};

// DriverIcon16 and DriverIcon32: the icon handle as the one choice. The driver's icon resources come
// with its dialog resources; until then loading fails and the handle is 0.
class DriverIconBehaviourC final : public TagBehaviourC {
 public:
  explicit DriverIconBehaviourC(int32_t pixels) : m_Pixels(pixels) {}
  uint32_t Slots() const override { return kChoices; }
  SDKChoicePtrC GetChoices(const CatalogueTagI& tag) const override;

 private:
  int32_t m_Pixels;
  mutable SDKLongC m_Handle[1] = {0};
};

// ScannerProductInfo: the started device's vendor and product, as its INQUIRY data gives them.
class ProductInfoBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kGetAscii; }
  const char* GetAscii(const CatalogueTagI& tag) const override;

 private:
  mutable std::string m_Text;
};

// LastError, TagScannedPageCount, TagFeedCount: a write is stored and remembered; the read answers
// the remembered value.
class RememberedValueBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kGetLong | kSetLong | kResetAll; }
  int32_t GetLong(const CatalogueTagI&, int32_t) const override { return m_Value; }
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
  // A reset is remembered as well.
  bool ResetAllToDefault(CatalogueTagI& tag) override;

 private:
  int32_t m_Value = 0;
};

// ScannerMemoryCheckComment: a warning while the settings cannot be scanned; this model always can.
class MemoryCheckCommentBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kGetAscii; }
  const char* GetAscii(const CatalogueTagI& tag) const override;
};

class DoubleFeedUltrasonicBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kAvailable; }
  bool IsAvailable(const CatalogueTagI& tag) const override;
};
