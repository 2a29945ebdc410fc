#pragma once
// The value storage of a tag: one value list per element (the elements are the combinations of
// the dimension tags' values), a live set, the scan-time copy the scan thread reads while a scan
// runs, and a stack of saved sets for each of the two.
//
// The current set is the scan copy on the driver's scan thread while the driver scans (and a
// copy exists), else the live set; the current element is the one GetElementIndex addresses.
// Value numbers outside the current element are refused with ERR_BAD_ARGUMENT.

#include <memory>
#include <vector>

#include "framework/tags/SDKTagBaseC.h"
#include "framework/values/SDKAsciiC.h"
#include "framework/values/SDKLongC.h"
#include "framework/values/SDKRatC.h"
#include "framework/values/SDKValueListC.h"

template <class T>
class SDKTagC : public SDKTagBaseC {
 public:
  using ValueList = SDKValueListC<T>;
  // Most values one element may hold.
  static constexpr int32_t kMaxValues = 1 << 16;

  explicit SDKTagC(SDKTagRegistryC* registry) : SDKTagBaseC(registry) {}
  ~SDKTagC() override;

  // Builds the dimension table and a live set of default values (0, 0/1 or no text);
  // ERR_TAG_NOT_FOUND when the driver lacks a dimension tag.
  void InitValues() override;
  void MakeScanCopy() override;
  void FreeScanCopy() override;
  // Push a copy of the current set / pop it back / drop it; the last two throw
  // ERR_BAD_ARGUMENT on an empty stack and change nothing.
  void SaveValue() override;
  void RestoreValue() override;
  void FlushValue() override;
  int32_t GetValueCount() const override;
  void SetValueCount(int32_t n) override;

  bool HasScanCopy() const noexcept { return m_ScanCopy != nullptr; }
  // Copies the set this thread reads over the other thread's: on the scan thread the scan copy
  // over the live set, elsewhere the live set over the scan copy. Nothing without a scan copy.
  void CopyToOtherSet();
  // Depth of the current set's stack of saved sets.
  int32_t GetSavedCount() const noexcept;

  // The value storage itself, bypassing every override (the save format reads and writes it).
  const T& StoredValue(int32_t i) const;
  void StoreValue(int32_t i, const T& value);

 protected:
  ValueList& CurrentElement();
  const ValueList& CurrentElement() const;

 private:
  // A value table: one list per element, the lists in the table's own block (a driver makes
  // hundreds of tables as it starts and again for every scan).
  struct Table {
    int32_t m_Count = 0;
    ValueList* m_Lists = nullptr;

    Table() = default;
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;
    ~Table();
    static void operator delete(void* block) noexcept;
  };

  static std::unique_ptr<Table> NewTable(int32_t count);
  static std::unique_ptr<Table> CopyTable(const Table& table);
  // `count` lists, copies of `from`'s when given, else new ones.
  static std::unique_ptr<Table> MakeTable(int32_t count, const Table* from);
  bool UsesScanCopy() const noexcept;
  std::unique_ptr<Table>& CurrentSet() noexcept;
  const Table* CurrentSet() const noexcept;
  std::vector<std::unique_ptr<Table>>& CurrentStack() noexcept;

  std::unique_ptr<Table> m_Live;
  std::unique_ptr<Table> m_ScanCopy;
  std::vector<std::unique_ptr<Table>> m_LiveStack;
  std::vector<std::unique_ptr<Table>> m_ScanStack;
};

extern template class SDKTagC<SDKLongC>;
extern template class SDKTagC<SDKRatC>;
extern template class SDKTagC<SDKAsciiC>;
