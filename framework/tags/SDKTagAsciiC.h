#pragma once
// A text tag: typed access, validation against its choice list, its disabled text and the
// application's choice modifications. A concrete class supplies GetAsciiRaw and SetAsciiRaw,
// through which the validated operations read and write.

#include "framework/choices/CNodeList.h"
#include "framework/tags/SDKTagC.h"

class SDKTagAsciiC : public SDKTagC<SDKAsciiC> {
 public:
  explicit SDKTagAsciiC(SDKTagRegistryC* registry) : SDKTagC(registry) {}
  ~SDKTagAsciiC() override;

  int32_t GetType() const override;                   // 2
  SDKChoicePtrC GetChoices() const override;          // any value, default GetAsciiRaw
  SDKChoicePtrC GetDisabledChoices() const override;  // one value, GetDisabledAscii
  const char* GetAscii() const override;              // the current element's text, "" when none
  void SetAscii(const char* text) override;
  // A text not in a list reads as the list's default, held in a buffer of the calling thread
  // until its next call.
  const char* GetValidAscii(bool direct) override;
  // As GetValidAscii, checked against `choices`: what GetChoices() answered just before, at the same
  // window, so that a reader needing the list as well builds it once.
  const char* GetValidAsciiIn(bool direct, const SDKChoiceBaseC* choices);
  void SetValidAscii(const char* text) override;
  const char* GetDisabledAscii() const override;      // GetDisabledValue
  const char* GetScanAscii() override;                // GetValidAscii(true)
  void ResetToDefault() override;

  virtual const char* GetDisabledValue() const;       // "bad; called SDKTagAsciiC::GetDisabledValue"
  virtual void AddExcludedChoice(const char* value);
  virtual void RemoveExcludedChoice(const char* value);
  virtual void ClearExcludedChoices();
  virtual void AddIncludedChoice(const char* value);
  virtual void RemoveIncludedChoice(const char* value);
  virtual void ClearIncludedChoices();

  // Operations 1-6 of a choice modification message; false for any other operation.
  bool ModifyChoice(int32_t operation, const char* value);

  const CNodeListManager<SDKAsciiChoiceItemC>* GetChoiceManager() const noexcept {
    return m_Manager.get();
  }

 private:
  // t when `choices` is no list or holds it; else the list's default.
  static const char* CheckedAscii(const char* t, const SDKChoiceBaseC* choices);
  CNodeListManager<SDKAsciiChoiceItemC>& Manager();

  std::unique_ptr<CNodeListManager<SDKAsciiChoiceItemC>> m_Manager;
};
