// Value storage of the tags: live set, scan copy and saved sets.
#include "framework/tags/SDKTagC.h"

#include <algorithm>
#include <new>
#include <type_traits>

#include "framework/SDKErrors.h"
#include "framework/tags/SDKTagRegistryC.h"
#include "framework/tags/SDKWindowCursorC.h"

namespace {
[[noreturn]] void Refuse() { IsisThrow(ERR_BAD_ARGUMENT); }

// Whether a stored value is the one already there, as its readers would see it: a rational by its
// own terms (1/2 and 2/4 are written differently), a text by its null state and characters.
bool SameStored(const SDKLongC& a, const SDKLongC& b) noexcept { return int32_t(a) == int32_t(b); }
bool SameStored(const SDKRatC& a, const SDKRatC& b) noexcept { return a.m_Num == b.m_Num && a.m_Den == b.m_Den; }
bool SameStored(const SDKAsciiC& a, const SDKAsciiC& b) noexcept { return a.IsNull() == b.IsNull() && a == b; }
}  // namespace

template <class T>
SDKTagC<T>::~SDKTagC() = default;

template <class T>
SDKTagC<T>::Table::~Table() {
  for (int32_t i = 0; i < m_Count; ++i) m_Lists[i].~ValueList();
}

template <class T>
void SDKTagC<T>::Table::operator delete(void* block) noexcept {
  ::operator delete(block);
}

template <class T>
std::unique_ptr<typename SDKTagC<T>::Table> SDKTagC<T>::MakeTable(int32_t count, const Table* from) {
  static_assert(sizeof(Table) % alignof(ValueList) == 0);
  if (count < 0) IsisThrow(ZIZ_ERR_NOMEM);
  void* const block = ::operator new(sizeof(Table) + sizeof(ValueList) * static_cast<size_t>(count), std::nothrow);
  if (!block) IsisThrow(ZIZ_ERR_NOMEM);
  // Owned from here on: the table destroys the lists made so far if a later one fails.
  std::unique_ptr<Table> table(new (block) Table);
  table->m_Lists = reinterpret_cast<ValueList*>(static_cast<char*>(block) + sizeof(Table));
  try {
    for (int32_t i = 0; i < count; ++i) {
      if (from) {
        new (table->m_Lists + i) ValueList(from->m_Lists[i]);
      } else {
        new (table->m_Lists + i) ValueList();
      }
      table->m_Count = i + 1;
    }
  } catch (const std::bad_alloc&) {
    IsisThrow(ZIZ_ERR_NOMEM);
  }
  return table;
}

template <class T>
std::unique_ptr<typename SDKTagC<T>::Table> SDKTagC<T>::NewTable(int32_t count) {
  return MakeTable(count, nullptr);
}

template <class T>
std::unique_ptr<typename SDKTagC<T>::Table> SDKTagC<T>::CopyTable(const Table& table) {
  return MakeTable(table.m_Count, &table);
}

template <class T>
void SDKTagC<T>::InitValues() {
  if (m_Registry) m_Registry->NoteValueChange();
  BuildDimensions();
  m_Live = NewTable(m_ElementCount);
  m_ScanCopy.reset();
  m_LiveStack.clear();
  m_ScanStack.clear();
}

template <class T>
void SDKTagC<T>::MakeScanCopy() {
  if (!m_Live) return;
  m_ScanCopy = CopyTable(*m_Live);
  if (m_Registry) m_Registry->NoteValueChange();
}

template <class T>
void SDKTagC<T>::FreeScanCopy() {
  if (m_Registry) m_Registry->NoteValueChange();
  m_ScanCopy.reset();
  m_ScanStack.clear();
}

template <class T>
void SDKTagC<T>::CopyToOtherSet() {
  if (!m_ScanCopy || !m_Live) return;
  const bool fromScan = UsesScanCopy();
  const Table& from = fromScan ? *m_ScanCopy : *m_Live;
  Table& to = fromScan ? *m_Live : *m_ScanCopy;
  const int32_t count = std::min(from.m_Count, to.m_Count);
  for (int32_t i = 0; i < count; ++i) to.m_Lists[i] = from.m_Lists[i];
  if (m_Registry) m_Registry->NoteValueChange();
}

template <class T>
bool SDKTagC<T>::UsesScanCopy() const noexcept {
  return m_ScanCopy && m_Registry && m_Registry->IsScanning() && m_Registry->IsScanThread();
}

template <class T>
std::unique_ptr<typename SDKTagC<T>::Table>& SDKTagC<T>::CurrentSet() noexcept {
  return UsesScanCopy() ? m_ScanCopy : m_Live;
}

template <class T>
const typename SDKTagC<T>::Table* SDKTagC<T>::CurrentSet() const noexcept {
  return UsesScanCopy() ? m_ScanCopy.get() : m_Live.get();
}

template <class T>
std::vector<std::unique_ptr<typename SDKTagC<T>::Table>>& SDKTagC<T>::CurrentStack() noexcept {
  return UsesScanCopy() ? m_ScanStack : m_LiveStack;
}

template <class T>
int32_t SDKTagC<T>::GetSavedCount() const noexcept {
  return static_cast<int32_t>(UsesScanCopy() ? m_ScanStack.size() : m_LiveStack.size());
}

template <class T>
void SDKTagC<T>::SaveValue() {
  std::unique_ptr<Table>& set = CurrentSet();
  if (!set) Refuse();
  auto copy = CopyTable(*set);
  CurrentStack().push_back(std::move(copy));
}

template <class T>
void SDKTagC<T>::RestoreValue() {
  auto& stack = CurrentStack();
  if (stack.empty()) Refuse();
  CurrentSet() = std::move(stack.back());
  stack.pop_back();
  if (m_Registry) m_Registry->NoteValueChange();
}

template <class T>
void SDKTagC<T>::FlushValue() {
  auto& stack = CurrentStack();
  if (stack.empty()) Refuse();
  stack.pop_back();
}

template <class T>
typename SDKTagC<T>::ValueList& SDKTagC<T>::CurrentElement() {
  std::unique_ptr<Table>& set = CurrentSet();
  // Values exist from InitValues on; a tag read before it has none to give.
  if (!set) Refuse();
  const int32_t index = GetElementIndex();
  if (index < 0 || index >= set->m_Count) Refuse();
  return set->m_Lists[index];
}

template <class T>
const typename SDKTagC<T>::ValueList& SDKTagC<T>::CurrentElement() const {
  const Table* const set = CurrentSet();
  if (!set) Refuse();
  const int32_t index = GetElementIndex();
  if (index < 0 || index >= set->m_Count) Refuse();
  return set->m_Lists[index];
}

template <class T>
int32_t SDKTagC<T>::GetValueCount() const {
  return static_cast<int32_t>(CurrentElement().GetCount());
}

template <class T>
void SDKTagC<T>::SetValueCount(int32_t n) {
  // The count comes from the application: a table larger than any tag holds is refused.
  if (n < 0 || n > kMaxValues) Refuse();
  ValueList& values = CurrentElement();
  // The same count again changes nothing that was worked out from the tags: a reset of every
  // element sets each one's count before its values.
  if (values.GetCount() == n) return;
  values.Resize(n);
  if (m_Registry) m_Registry->NoteValueChange();
}

template <class T>
const T& SDKTagC<T>::StoredValue(int32_t i) const {
  if constexpr (std::is_same_v<T, SDKLongC>) {
    if (i == 0) {
      if (const SDKLongC* const own = SDKWindowCursorC::Find(this)) return *own;
    }
  }
  return CurrentElement().At(i);
}

template <class T>
void SDKTagC<T>::StoreValue(int32_t i, const T& value) {
  if constexpr (std::is_same_v<T, SDKLongC>) {
    // A window this thread moves to for itself: no other thread reads it, and no value changes.
    if (i == 0) {
      if (SDKLongC* const own = SDKWindowCursorC::Find(this)) {
        *own = value;
        return;
      }
    }
  }
  T& stored = CurrentElement().At(i);
  // A value stored again changes nothing that was worked out from it: the settings a restore or a
  // re-validation sets to themselves keep what was worked out from the tags.
  if (SameStored(stored, value)) return;
  stored = value;
  Changed();
}

template class SDKTagC<SDKLongC>;
template class SDKTagC<SDKRatC>;
template class SDKTagC<SDKAsciiC>;
