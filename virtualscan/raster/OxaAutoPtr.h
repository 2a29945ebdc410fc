#pragma once
// An owning pointer with an owned flag: messages and stages hold their payloads through it. After
// Detach the pointer can still be read with Ptr, but is no longer deleted here.

#include <utility>

template <class T>
class COxaAutoPtr {
 public:
  COxaAutoPtr() = default;
  explicit COxaAutoPtr(T* p) : m_Owned(p != nullptr), m_Ptr(p) {}
  ~COxaAutoPtr() { Reset(nullptr); }
  COxaAutoPtr(const COxaAutoPtr&) = delete;
  COxaAutoPtr& operator=(const COxaAutoPtr&) = delete;
  COxaAutoPtr(COxaAutoPtr&& other) noexcept
      : m_Owned(std::exchange(other.m_Owned, false)), m_Ptr(std::exchange(other.m_Ptr, nullptr)) {}
  COxaAutoPtr& operator=(COxaAutoPtr&& other) noexcept {
    if (this != &other) {
      Reset(nullptr);
      m_Owned = std::exchange(other.m_Owned, false);
      m_Ptr = std::exchange(other.m_Ptr, nullptr);
    }
    return *this;
  }

  // Deletes the old object when owned and takes p (owned when not null).
  void Reset(T* p) {
    if (m_Owned && m_Ptr != p) delete m_Ptr;
    m_Ptr = p;
    m_Owned = p != nullptr;
  }
  T* Detach() {
    m_Owned = false;
    return m_Ptr;
  }
  T* Ptr() const { return m_Ptr; }
  T* operator->() const { return m_Ptr; }
  bool Owned() const { return m_Owned; }

 private:
  bool m_Owned = false;
  T* m_Ptr = nullptr;
};
