#pragma once
// The choice modifications of a tag: the values an application excluded from, or restricted, its
// choices to. Long and rational tags keep SDKRatC (a long n as n/1); text tags keep
// SDKAsciiChoiceItemC entries, compared by their text.

#include <cstdint>
#include <cstring>
#include <mutex>
#include <utility>

#include "framework/values/SDKAsciiChoiceItemC.h"
#include "framework/values/SDKRatC.h"

// Rationals are equal when their cross products agree; text entries when their texts do (a
// missing text counts as "").
inline bool ChoiceValueEquals(const SDKRatC& a, const SDKRatC& b) noexcept { return a == b; }
inline bool ChoiceValueEquals(const SDKAsciiChoiceItemC& a, const SDKAsciiChoiceItemC& b) noexcept {
  return std::strcmp(a.m_Text.Get(), b.m_Text.Get()) == 0;
}

template <class T>
struct CNode {
  T m_Value;
  CNode* m_Next = nullptr;
};

template <class T>
class CNodeList {
 public:
  CNodeList() = default;
  CNodeList(const CNodeList&) = delete;
  CNodeList& operator=(const CNodeList&) = delete;
  ~CNodeList() { Clear(); }

  // Nothing when the value is there already; else the value becomes the head.
  void Add(const T& value) {
    if (Contains(value)) return;
    m_Head = new CNode<T>{value, m_Head};
    ++m_Count;
  }

  // Removes every node equal to the value.
  void Remove(const T& value) {
    CNode<T>** link = &m_Head;
    while (*link) {
      CNode<T>* node = *link;
      if (ChoiceValueEquals(node->m_Value, value)) {
        *link = node->m_Next;
        delete node;
        --m_Count;
      } else {
        link = &node->m_Next;
      }
    }
  }

  void Clear() noexcept {
    while (m_Head) {
      CNode<T>* next = m_Head->m_Next;
      delete m_Head;
      m_Head = next;
    }
    m_Count = 0;
  }

  bool Contains(const T& value) const noexcept {
    for (const CNode<T>* node = m_Head; node; node = node->m_Next) {
      if (ChoiceValueEquals(node->m_Value, value)) return true;
    }
    return false;
  }

  int32_t GetCount() const noexcept { return m_Count; }
  bool IsEmpty() const noexcept { return m_Count == 0; }
  const CNode<T>* GetHead() const noexcept { return m_Head; }

 private:
  CNode<T>* m_Head = nullptr;
  int32_t m_Count = 0;
};

class CBaseChoiceManager {
 public:
  virtual ~CBaseChoiceManager() = default;
};

// The application changes the lists on its thread while the scan thread may build a choice set
// from them: every change takes the manager's lock, and so does a set reading them (Lock).
template <class T>
class CNodeListManager : public CBaseChoiceManager {
 public:
  void AddExcluded(const T& value) { std::lock_guard lock(m_Mutex); m_Excluded.Add(value); }
  void RemoveExcluded(const T& value) { std::lock_guard lock(m_Mutex); m_Excluded.Remove(value); }
  void ClearExcluded() { std::lock_guard lock(m_Mutex); m_Excluded.Clear(); }
  bool IsExcluded(const T& value) const { std::lock_guard lock(m_Mutex); return m_Excluded.Contains(value); }
  void AddIncluded(const T& value) { std::lock_guard lock(m_Mutex); m_Included.Add(value); }
  void RemoveIncluded(const T& value) { std::lock_guard lock(m_Mutex); m_Included.Remove(value); }
  void ClearIncluded() { std::lock_guard lock(m_Mutex); m_Included.Clear(); }
  bool IsIncluded(const T& value) const { std::lock_guard lock(m_Mutex); return m_Included.Contains(value); }
  bool HasIncluded() const { std::lock_guard lock(m_Mutex); return !m_Included.IsEmpty(); }
  // The lists themselves, to be read under Lock().
  const CNodeList<T>& GetExcludedList() const noexcept { return m_Excluded; }
  const CNodeList<T>& GetIncludedList() const noexcept { return m_Included; }

  std::unique_lock<std::mutex> Lock() const { return std::unique_lock(m_Mutex); }
  // Under Lock(): whether a value stays in a modified choice set, and whether any modification
  // is recorded (a set without any stays as it is).
  bool KeepsLocked(const T& value) const noexcept {
    return (m_Included.IsEmpty() || m_Included.Contains(value)) && !m_Excluded.Contains(value);
  }
  bool IsEmptyLocked() const noexcept { return m_Excluded.IsEmpty() && m_Included.IsEmpty(); }

 private:
  mutable std::mutex m_Mutex;
  CNodeList<T> m_Excluded;
  CNodeList<T> m_Included;
};
