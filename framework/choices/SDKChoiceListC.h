#pragma once
// A list of values. The array handed to the constructor stays the caller's (it must outlive the
// set) until modifications replace it by an array of the set's own; SetOwnsArray or
// SetOwnsElements hands an array made with new[] over to the set.

#include <memory>
#include <string>

#include "framework/choices/CNodeList.h"
#include "framework/choices/SDKChoiceBaseC.h"
#include "framework/values/SDKAsciiChoiceItemC.h"
#include "framework/values/SDKLongC.h"

template <class T>
class SDKChoiceListC : public SDKChoiceBaseC {
 public:
  SDKChoiceListC(int32_t count, const T* array) : m_Count(array ? count : 0), m_Array(array) {
    if (m_Count < 0) m_Count = 0;
  }
  ~SDKChoiceListC() override { ReleaseCallersArray(); }

  int32_t GetCount() const override { return m_Count; }
  uint32_t GetFlags() const override { return SDK_CHOICE_LIST; }

  // Either flag makes the set delete[] the array it was given (its elements with it).
  void SetOwnsElements(bool owns) noexcept { m_OwnsElements = owns; }
  void SetOwnsArray(bool owns) noexcept { m_OwnsArray = owns; }

  // Entry k (special indexes resolved); ERR_BAD_ARGUMENT for the step and outside the list.
  const T& Entry(int32_t k) const { return m_Array[EntryOf(k, m_Count)]; }
  const T* GetArray() const noexcept { return m_Array; }

 protected:
  // Replaces the array by the surviving entries (or the middle entry when none survives).
  // Returns false when nothing is to be done.
  template <class Key, class ToKey>
  bool Filter(const CBaseChoiceManager* manager, ToKey toKey);

  void ReleaseCallersArray() noexcept {
    if ((m_OwnsArray || m_OwnsElements) && m_Array != m_Own.get()) delete[] m_Array;
    m_OwnsArray = m_OwnsElements = false;
  }

  int32_t m_Count;
  const T* m_Array;
  std::unique_ptr<T[]> m_Own;  // the set's own array, once modifications made one
  bool m_OwnsElements = false;
  bool m_OwnsArray = false;
};

class SDKChoiceListLongC final : public SDKChoiceListC<SDKLongC> {
 public:
  // manager: a CNodeListManager<SDKRatC> or null.
  SDKChoiceListLongC(int32_t count, const SDKLongC* array, int32_t defaultValue,
                     const CBaseChoiceManager* manager);
  int32_t GetLong(int32_t k) const override { return Entry(k); }
  int32_t GetLongDefault(int32_t) const override { return m_Default; }
  void ApplyModifications(const CBaseChoiceManager* manager) override;

 private:
  int32_t m_Default;
};

class SDKChoiceListRatC final : public SDKChoiceListC<SDKRatC> {
 public:
  // manager: a CNodeListManager<SDKRatC> or null.
  SDKChoiceListRatC(int32_t count, const SDKRatC* array, const SDKRatC& defaultValue,
                    const CBaseChoiceManager* manager);
  SDKRatC GetRat(int32_t k) const override { return Entry(k); }
  SDKRatC GetRatDefault(int32_t) const override { return m_Default; }
  void ApplyModifications(const CBaseChoiceManager* manager) override;

 private:
  SDKRatC m_Default;
};

class SDKChoiceListAsciiC final : public SDKChoiceListC<SDKAsciiChoiceItemC> {
 public:
  // manager: a CNodeListManager<SDKAsciiChoiceItemC> or null. The default entry is copied.
  SDKChoiceListAsciiC(int32_t count, const SDKAsciiChoiceItemC* entries,
                      const SDKAsciiChoiceItemC& defaultEntry, const CBaseChoiceManager* manager);

  const char* GetAscii(int32_t k) const override { return Entry(k).m_Text.Get(); }
  int32_t GetAsciiLength(int32_t k) const override;
  const char* GetAsciiDefault() const override { return m_DefaultText.c_str(); }
  int32_t GetDefaultCount() const override { return static_cast<int32_t>(m_DefaultText.size()) + 1; }
  int32_t FindAscii(const char* text, int32_t* second) const override;
  void ApplyModifications(const CBaseChoiceManager* manager) override;

  const SDKAsciiChoiceItemC& GetItem(int32_t k) const { return Entry(k); }
  const SDKAsciiChoiceItemC& GetDefaultItem() const noexcept { return m_DefaultItem; }

 private:
  SDKAsciiChoiceItemC m_DefaultItem;
  std::string m_DefaultText;  // the default entry's text until modifications change it
};
