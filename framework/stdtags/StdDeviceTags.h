/*
 * Defines the tag objects through which an application picks a device and sets feeding, timeouts,
 * scan-ahead and job separation. Many of the numeric tags pass a static descriptor row to
 * SDKStdLongC when they are built and override the few calls whose answer depends on the driver,
 * while the plain ones at the end are a row and nothing else. Some answers are worked out once and
 * kept in the tag: the device list, the single feature values and the dialog offers. The device
 * list can be dropped with ForgetList(), and a dialog offer exists only after InitValues() has
 * run.
 */
#pragma once
// Standard tags that select and describe the device, the scan source, feeding and batches.

#include <string>
#include <vector>

#include "framework/stdtags/SDKStdTagC.h"

class SDKStdConfigurationsC : public SDKStdC<SDKTagAsciiC> {
 public:
  using SDKStdC::SDKStdC;
  uint16_t GetNumber() const override { return ISIS_TAG_CONFIGURATIONS; }
  const char* GetName() const override { return "Configurations"; }
  bool IsSaved() const override { return false; }
  SDKChoicePtrC GetChoices() const override;

 private:
  // Mutable because GetChoices() is const and could not otherwise prepare the entry it offers.
  mutable SDKAsciiChoiceItemC m_Entry;
};

// The device list: "<model> on <device>" for every connected device of every model, with the
// model's capability set in the entry's first long.
class SDKStdConfig1C : public SDKStdC<SDKTagAsciiC> {
 public:
  static constexpr size_t kMaxEntries = 25;

  using SDKStdC::SDKStdC;
  uint16_t GetNumber() const override { return ISIS_TAG_CONFIG_1; }
  const char* GetName() const override { return "Config_1"; }
  bool IsSaved() const override { return false; }
  void InitValues() override;
  SDKChoicePtrC GetChoices() const override;
  void SetAscii(const char* text) override;
  bool ResetAllToDefault() override;
  const char* GetChoiceText(int32_t k, int32_t mask) const override;

  // The next request for the choices lists the devices again.
  void ForgetList() noexcept {
    // Only the flags fall here. The old entries stay in m_Entries until the list is built again,
    // so this call frees nothing and cannot throw.
    m_ListBuilt = false;
    m_AnyText = false;
  }
  bool IsListBuilt() const noexcept { return m_ListBuilt; }

 private:
  void BuildList() const;
  // One walk over the devices; entries of models named `filter` (every model when empty).
  void ListDevices(const std::string& filter) const;

  // The list is a cache behind const methods: BuildList() and ListDevices() are const, so what
  // they change has to be mutable. Code that changes which devices are connected has to go through
  // ForgetList(), or the cached entries go on being used.
  mutable std::vector<SDKAsciiChoiceItemC> m_Entries;
  // GetChoiceText() returns a bare pointer, so the text needs a home in the tag. A later answer
  // may overwrite it; copy the text if it has to last.
  mutable std::string m_ChoiceText;  // the last GetChoiceText answer
  mutable bool m_ListBuilt = false;
  // Not mutable, unlike its neighbours, so the const list builders can read it but not change it.
  // It starts true and ForgetList() lowers it.
  bool m_AnyText = true;
};

class SDKStdScannerIdC : public SDKStdC<SDKTagAsciiC> {
 public:
  using SDKStdC::SDKStdC;
  uint16_t GetNumber() const override { return ISIS_TAG_SCANNER_ID; }
  const char* GetName() const override { return "ScannerID"; }
  bool IsSaved() const override { return false; }
};

class SDKStdRescanC : public SDKStdLongC {
 public:
  explicit SDKStdRescanC(SDKDriverBaseC* driver) : SDKStdLongC(driver, Desc()) {}

 private:
  // Static because the constructor calls it to produce the argument for SDKStdLongC, at a time
  // when no object of this class exists yet. The other tags with a Desc() depend on the same
  // thing.
  static const SDKStdLongDesc& Desc() noexcept;

 public:
  void SetLong(int32_t i, int32_t value) override;
  bool IsAvailable() const override;
};

// A single value taken from the driver's features at the first request.
class SDKStdFeatureValueC : public SDKStdLongC {
 public:
  SDKChoicePtrC GetChoices() const override;

 protected:
  SDKStdFeatureValueC(SDKDriverBaseC* driver, const SDKStdLongDesc& desc) : SDKStdLongC(driver, desc) {}
  // Supplied by the derived tag and asked for late: during construction of this base the derived
  // override could not be reached yet.
  virtual int32_t FeatureValue() const = 0;

 private:
  // Set once the value has been taken, so a later change of the features does not reach a tag that
  // has already answered.
  mutable bool m_Taken = false;
  mutable std::vector<SDKLongC> m_Value;
};

class SDKStdFeederC : public SDKStdFeatureValueC {
 public:
  explicit SDKStdFeederC(SDKDriverBaseC* driver) : SDKStdFeatureValueC(driver, Desc()) {}

 private:
  static const SDKStdLongDesc& Desc() noexcept;

 public:

 protected:
  // The bits go out together as one number, so the tag offers a single combined value and not one
  // choice for each bit.
  int32_t FeatureValue() const override { return static_cast<int32_t>(F().m_FeatureBits); }
};

class SDKStdMaxPagesC : public SDKStdFeatureValueC {
 public:
  explicit SDKStdMaxPagesC(SDKDriverBaseC* driver) : SDKStdFeatureValueC(driver, Desc()) {}

 private:
  static const SDKStdLongDesc& Desc() noexcept;

 public:

 protected:
  int32_t FeatureValue() const override { return F().m_MaxPages; }
};

class SDKStdScanTypeC : public SDKStdLongC {
 public:
  explicit SDKStdScanTypeC(SDKDriverBaseC* driver) : SDKStdLongC(driver, Desc()) {}

 private:
  static const SDKStdLongDesc& Desc() noexcept;

 public:
  SDKChoicePtrC GetChoices() const override;
};

class SDKStdTwainScanModeC : public SDKStdLongC {
 public:
  explicit SDKStdTwainScanModeC(SDKDriverBaseC* driver) : SDKStdLongC(driver, Desc()) {}

 private:
  static const SDKStdLongDesc& Desc() noexcept;

 public:
  SDKChoicePtrC GetChoices() const override;
};

class SDKStdManualTimeoutC : public SDKStdLongC {
 public:
  explicit SDKStdManualTimeoutC(SDKDriverBaseC* driver) : SDKStdLongC(driver, Desc()) {}

 private:
  static const SDKStdLongDesc& Desc() noexcept;

 public:
  // Worked out at every call: the tag goes by its number while Offered() holds and by 0 otherwise.
  // Code that looks tags up by number must not assume that this one keeps the same number.
  uint16_t GetNumber() const override { return Offered() ? ISIS_TAG_MANUAL_TIMEOUT : 0; }
  SDKChoicePtrC GetChoices() const override;
  bool IsAvailable() const override;
  int32_t GetDisabledValue() const override;

 private:
  bool Offered() const;
};

class SDKStdNopageTimeoutC : public SDKStdLongC {
 public:
  explicit SDKStdNopageTimeoutC(SDKDriverBaseC* driver) : SDKStdLongC(driver, Desc()) {}

 private:
  static const SDKStdLongDesc& Desc() noexcept;

 public:
};

class SDKStdScanAheadC : public SDKStdLongC {
 public:
  explicit SDKStdScanAheadC(SDKDriverBaseC* driver) : SDKStdLongC(driver, Desc()) {}

 private:
  static const SDKStdLongDesc& Desc() noexcept;

 public:
  void SetLong(int32_t i, int32_t value) override;
};

class SDKStdScanAheadMaxPagesC : public SDKStdLongC {
 public:
  explicit SDKStdScanAheadMaxPagesC(SDKDriverBaseC* driver) : SDKStdLongC(driver, Desc()) {}

 private:
  static const SDKStdLongDesc& Desc() noexcept;

 public:
  SDKChoicePtrC GetChoices() const override;
};

class SDKStdScanAheadPagesC : public SDKStdLongC {
 public:
  explicit SDKStdScanAheadPagesC(SDKDriverBaseC* driver) : SDKStdLongC(driver, Desc()) {}

 private:
  static const SDKStdLongDesc& Desc() noexcept;

 public:
  int32_t GetLong(int32_t i) const override;
};

// MoreSettings and ExtendedDialog: one choice, 1 when the driver has the dialog.
class SDKStdDialogOfferC : public SDKStdLongC {
 public:
  void InitValues() override;
  SDKChoicePtrC GetChoices() const override;

 protected:
  SDKStdDialogOfferC(SDKDriverBaseC* driver, const SDKStdLongDesc& desc) : SDKStdLongC(driver, desc) {}
  // Not const, so the const GetChoices() cannot ask it. The answer has to be in m_Offered
  // beforehand, which makes InitValues() the step that must come first.
  virtual bool HasDialog() = 0;

 private:
  // InitValues() is the one method here that can write this, as GetChoices() is const and the
  // field is private. Until it runs the value is 0, the same as a driver without the dialog.
  int32_t m_Offered = 0;
};

class SDKStdMoreSettingsC : public SDKStdDialogOfferC {
 public:
  explicit SDKStdMoreSettingsC(SDKDriverBaseC* driver) : SDKStdDialogOfferC(driver, Desc()) {}

 private:
  static const SDKStdLongDesc& Desc() noexcept;

 public:

 protected:
  bool HasDialog() override;
};

class SDKStdExtendedDialogC : public SDKStdDialogOfferC {
 public:
  explicit SDKStdExtendedDialogC(SDKDriverBaseC* driver) : SDKStdDialogOfferC(driver, Desc()) {}

 private:
  static const SDKStdLongDesc& Desc() noexcept;

 public:

 protected:
  bool HasDialog() override;
};

// The application's yield value is kept, never called: a number is no callback.
class SDKStdYieldProcC : public SDKStdLongC {
 public:
  explicit SDKStdYieldProcC(SDKDriverBaseC* driver) : SDKStdLongC(driver, Desc()) {}

 private:
  static const SDKStdLongDesc& Desc() noexcept;

 public:
  void SetLong(int32_t i, int32_t value) override;
};

// Tags whose whole behaviour is their table row.
template <const SDKStdLongDesc& Row>
class SDKStdPlainC : public SDKStdLongC {
 public:
  // The row is a template argument, so two rows give two distinct tag types even though the class
  // body is identical. A tag that needs any override has to become a class of its own.
  explicit SDKStdPlainC(SDKDriverBaseC* driver) : SDKStdLongC(driver, Row) {}
};

// The extern matters: a const object at namespace scope is otherwise local to each source file,
// and SDKStdPlainC<Row> would then name a different type in each of them. A new row needs a
// declaration here, one definition elsewhere and an alias below.
extern const SDKStdLongDesc kSDKStdUseOldAffects;
extern const SDKStdLongDesc kSDKStdBufsize;
extern const SDKStdLongDesc kSDKStdMaxTime;
extern const SDKStdLongDesc kSDKStdBell;
extern const SDKStdLongDesc kSDKStdDisableTimer;
extern const SDKStdLongDesc kSDKStdJobSepDetected;
extern const SDKStdLongDesc kSDKStdDetectJobSep;

using SDKStdUseOldAffectsC = SDKStdPlainC<kSDKStdUseOldAffects>;
using SDKStdBufsizeC = SDKStdPlainC<kSDKStdBufsize>;
using SDKStdMaxTimeC = SDKStdPlainC<kSDKStdMaxTime>;
using SDKStdBellC = SDKStdPlainC<kSDKStdBell>;
using SDKStdDisableTimerC = SDKStdPlainC<kSDKStdDisableTimer>;
using SDKStdJobSepDetectedC = SDKStdPlainC<kSDKStdJobSepDetected>;
using SDKStdDetectJobSepC = SDKStdPlainC<kSDKStdDetectJobSep>;
