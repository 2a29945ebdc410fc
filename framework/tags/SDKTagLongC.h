#pragma once
// A long tag: typed access, validation against its choice set, its disabled value and the
// application's choice modifications (values kept as n/1).

#include "framework/choices/CNodeList.h"
#include "framework/tags/SDKTagC.h"

class SDKTagLongC : public SDKTagC<SDKLongC> {
 public:
  explicit SDKTagLongC(SDKTagRegistryC* registry) : SDKTagC(registry) {}
  ~SDKTagLongC() override;

  SDKChoicePtrC GetChoices() const override;          // any value, default GetLongRaw(0)
  SDKChoicePtrC GetDisabledChoices() const override;  // one value, GetDisabledLong
  int32_t GetLong(int32_t i) const override;          // value i of the current element
  void SetLong(int32_t i, int32_t value) override;
  // The value checked against the choices: snapped to a range's step, a list's default when
  // not listed, the disabled value when unavailable, the cached value on the scan thread.
  int32_t GetValidLong(int32_t i, bool direct) override;
  // Ignored when unavailable; with Window at 0 writes windows 1 and -1.
  void SetValidLong(int32_t i, int32_t value) override;
  int32_t GetDisabledLong() const override;           // GetDisabledValue
  int32_t GetScanLong(int32_t i) override;            // GetValidLong(i, true)
  // Default count of the choices, their long defaults stored.
  void ResetToDefault() override;

  virtual int32_t GetDisabledValue() const;           // 0
  virtual void AddExcludedChoice(int32_t value);
  virtual void RemoveExcludedChoice(int32_t value);
  virtual void ClearExcludedChoices();
  virtual void AddIncludedChoice(int32_t value);
  virtual void RemoveIncludedChoice(int32_t value);
  virtual void ClearIncludedChoices();

  // Operations 1-6 of a choice modification message (Add/Remove/Clear excluded, then included);
  // false for any other operation.
  bool ModifyChoice(int32_t operation, int32_t value);

  int32_t GetLongValue() const { return GetLong(0); }
  // SetLong(i, value) for every value of the current element.
  void SetAllLong(int32_t value);
  // The modifications, to pass to a list or range this tag builds (null before the first).
  const CNodeListManager<SDKRatC>* GetChoiceManager() const noexcept { return m_Manager.get(); }

 private:
  CNodeListManager<SDKRatC>& Manager();

  std::unique_ptr<CNodeListManager<SDKRatC>> m_Manager;
};
