/*
 * Filters value lists through a manager's recorded modifications and keeps each list's default
 * among the values still offered. The constructors store the caller's array and the default, then
 * call ApplyModifications, which runs the shared Filter and afterwards repairs the default. Filter
 * swaps in an array owned by the set, so the caller's array itself is never edited.
 */
#include "framework/choices/SDKChoiceListC.h"

#include <cstring>
#include <new>

#include "framework/SDKErrors.h"

template <class T>
template <class Key, class ToKey>
bool SDKChoiceListC<T>::Filter(const CBaseChoiceManager* manager, ToKey toKey) {
  // The cast gives null for a null manager as well as for one with another key type; both leave
  // the list unchanged.
  const auto* lists = dynamic_cast<const CNodeListManager<Key>*>(manager);
  if (!lists) return false;
  // Held until the function returns, so the modifications cannot change between the empty test and
  // the last KeepsLocked call.
  const auto lock = lists->Lock();
  // A manager without any recorded modification changes nothing.
  if (lists->IsEmptyLocked()) return false;
  std::unique_ptr<T[]> kept;
  try {
    // At least one element is allocated, even for an empty list.
    kept.reset(new T[m_Count > 0 ? m_Count : 1]);
  } catch (const std::bad_alloc&) {
    IsisThrow(ZIZ_ERR_NOMEM);
  }
  int32_t n = 0;
  for (int32_t i = 0; i < m_Count; ++i) {
    if (lists->KeepsLocked(toKey(m_Array[i]))) kept[n++] = m_Array[i];
  }
  // A list that had entries never becomes empty: if all 5 are excluded, entry 5 / 2 = 2 stays, the
  // third one.
  if (n == 0 && m_Count > 0) kept[n++] = m_Array[m_Count / 2];
  // The old array may be deleted here, so this has to come after the last read from m_Array. It
  // also clears the ownership flags, which applied to the old array only.
  ReleaseCallersArray();
  m_Own = std::move(kept);
  m_Array = m_Own.get();
  m_Count = n;
  return true;
}

// Filter is defined in this file only, so the classes that call it must have their
// ApplyModifications here too.
template class SDKChoiceListC<SDKLongC>;
template class SDKChoiceListC<SDKRatC>;
template class SDKChoiceListC<SDKAsciiChoiceItemC>;

// ---- Longs ----

SDKChoiceListLongC::SDKChoiceListLongC(int32_t count, const SDKLongC* array, int32_t defaultValue,
                                       const CBaseChoiceManager* manager)
    : SDKChoiceListC(count, array), m_Default(defaultValue) {
  // The ownership flags are still false at this point, so filtering during construction does not
  // delete the caller's array.
  ApplyModifications(manager);
}

void SDKChoiceListLongC::ApplyModifications(const CBaseChoiceManager* manager) {
  // The manager's keys are rationals, so each long is converted for the lookup; the kept entries
  // remain longs.
  if (!Filter<SDKRatC>(manager, [](const SDKLongC& v) { return SDKRatC(static_cast<long>(v)); })) return;
  for (int32_t i = 0; i < m_Count; ++i) {
    if (m_Array[i] == m_Default) return;
  }
  // The old default was filtered out, so the first survivor replaces it: 1, 2, 3 with default 2
  // excluded gives default 1.
  if (m_Count > 0) m_Default = m_Array[0];
}

// ---- Rationals ----

SDKChoiceListRatC::SDKChoiceListRatC(int32_t count, const SDKRatC* array,
                                     const SDKRatC& defaultValue, const CBaseChoiceManager* manager)
    : SDKChoiceListC(count, array) {
  defaultValue.CopyTo(m_Default);
  ApplyModifications(manager);
}

void SDKChoiceListRatC::ApplyModifications(const CBaseChoiceManager* manager) {
  if (!Filter<SDKRatC>(manager, [](const SDKRatC& v) -> const SDKRatC& { return v; })) return;
  for (int32_t i = 0; i < m_Count; ++i) {
    if (m_Array[i] == m_Default) return;
  }
  if (m_Count > 0) m_Array[0].CopyTo(m_Default);
}

// ---- Texts ----

SDKChoiceListAsciiC::SDKChoiceListAsciiC(int32_t count, const SDKAsciiChoiceItemC* entries,
                                         const SDKAsciiChoiceItemC& defaultEntry,
                                         const CBaseChoiceManager* manager)
    : SDKChoiceListC(count, entries), m_DefaultItem(defaultEntry), m_DefaultText(defaultEntry.m_Text.Get()) {
  ApplyModifications(manager);
}

int32_t SDKChoiceListAsciiC::GetAsciiLength(int32_t k) const {
  return static_cast<int32_t>(std::strlen(GetAscii(k)));
}

// A null text is searched as "". With duplicate texts the first entry wins, and a text that is not
// found gives 0 for both values.
int32_t SDKChoiceListAsciiC::FindAscii(const char* text, int32_t* second) const {
  const char* const wanted = text ? text : "";
  for (int32_t i = 0; i < m_Count; ++i) {
    if (std::strcmp(m_Array[i].m_Text.Get(), wanted) == 0) {
      if (second) *second = m_Array[i].m_Value2;
      return m_Array[i].m_Value1;
    }
  }
  if (second) *second = 0;
  return 0;
}

void SDKChoiceListAsciiC::ApplyModifications(const CBaseChoiceManager* manager) {
  if (!Filter<SDKAsciiChoiceItemC>(manager, [](const SDKAsciiChoiceItemC& v) -> const SDKAsciiChoiceItemC& {
        return v;
      })) {
    return;
  }
  for (int32_t i = 0; i < m_Count; ++i) {
    // Only the text decides whether the default survived; the entry's two values are not compared.
    if (m_DefaultText == m_Array[i].m_Text.Get()) return;
  }
  if (m_Count > 0) m_DefaultText = m_Array[0].m_Text.Get();
}
