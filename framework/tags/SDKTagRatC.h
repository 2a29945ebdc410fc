#pragma once
// A rational tag: typed access, validation against its choice set, its disabled value and the
// application's choice modifications. A concrete class supplies GetRatRaw and SetRatRaw, through
// which the validated operations read and write.

#include "framework/choices/CNodeList.h"
#include "framework/tags/SDKTagC.h"

class SDKTagRatC : public SDKTagC<SDKRatC> {
 public:
  explicit SDKTagRatC(SDKTagRegistryC* registry) : SDKTagC(registry) {}
  ~SDKTagRatC() override;

  int32_t GetType() const override;                   // 5
  SDKChoicePtrC GetChoices() const override;          // any value, default GetRatRaw(0)
  SDKChoicePtrC GetDisabledChoices() const override;  // one value, GetDisabledRat
  void SetLong(int32_t i, int32_t value) override;    // SetRat(i, value/1)
  void SetValidLong(int32_t i, int32_t value) override;  // SetValidRat(i, value/1)
  SDKRatC GetRat(int32_t i) const override;           // value i of the current element
  void SetRat(int32_t i, const SDKRatC& value) override;
  SDKRatC GetValidRat(int32_t i, bool direct) override;
  void SetValidRat(int32_t i, const SDKRatC& value) override;
  SDKRatC GetDisabledRat() const override;            // GetDisabledValue
  SDKRatC GetScanRat(int32_t i) override;             // GetValidRat(i, true)
  void ResetToDefault() override;

  virtual SDKRatC GetDisabledValue() const;           // 0/1
  virtual void AddExcludedChoice(const SDKRatC& value);
  virtual void RemoveExcludedChoice(const SDKRatC& value);
  virtual void ClearExcludedChoices();
  virtual void AddIncludedChoice(const SDKRatC& value);
  virtual void RemoveIncludedChoice(const SDKRatC& value);
  virtual void ClearIncludedChoices();

  // Operations 1-6 of a choice modification message; false for any other operation.
  bool ModifyChoice(int32_t operation, const SDKRatC& value);

  // GetRat(0) as an integer quotient.
  int32_t GetRatAsLong() const { return static_cast<int32_t>(static_cast<long>(GetRat(0))); }
  SDKRatC GetRatValue() const { return GetRat(0); }
  SDKRatC& GetRatValueTo(SDKRatC& target) const { return GetRat(0).CopyTo(target); }
  const CNodeListManager<SDKRatC>* GetChoiceManager() const noexcept { return m_Manager.get(); }

 private:
  CNodeListManager<SDKRatC>& Manager();

  std::unique_ptr<CNodeListManager<SDKRatC>> m_Manager;
};
