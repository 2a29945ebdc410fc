#pragma once
// Holds the choice set a tag built for one call and deletes it at the end of the call.
//
// Sets up to kInline bytes are built inside the holder itself, so the usual any, one and list
// sets cost no allocation; larger ones go to the heap. The holder is neither copied nor moved:
// a tag returns it as a prvalue (`return SDKChoicePtrC::Make<SDKChoiceOneLongC>(0);`).

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

#include "framework/choices/SDKChoiceBaseC.h"

class SDKChoicePtrC {
 public:
  static constexpr size_t kInline = 96;

  SDKChoicePtrC() noexcept {}
  // Takes over a set made with new (null: no set).
  explicit SDKChoicePtrC(SDKChoiceBaseC* set) noexcept : m_Set(set) {}

  template <class T, class... Args>
  explicit SDKChoicePtrC(std::in_place_type_t<T>, Args&&... args) {
    static_assert(std::is_base_of_v<SDKChoiceBaseC, T>);
    if constexpr (sizeof(T) <= kInline && alignof(T) <= alignof(std::max_align_t)) {
      m_Set = ::new (static_cast<void*>(m_Storage)) T(std::forward<Args>(args)...);
      m_Inline = true;
    } else {
      m_Set = new T(std::forward<Args>(args)...);
    }
  }

  template <class T, class... Args>
  static SDKChoicePtrC Make(Args&&... args) {
    return SDKChoicePtrC(std::in_place_type<T>, std::forward<Args>(args)...);
  }

  SDKChoicePtrC(const SDKChoicePtrC&) = delete;
  SDKChoicePtrC& operator=(const SDKChoicePtrC&) = delete;

  ~SDKChoicePtrC() {
    if (m_Inline) {
      m_Set->~SDKChoiceBaseC();
    } else {
      delete m_Set;
    }
  }

  SDKChoiceBaseC* Get() const noexcept { return m_Set; }
  operator SDKChoiceBaseC*() const noexcept { return m_Set; }
  SDKChoiceBaseC* operator->() const noexcept { return m_Set; }
  SDKChoiceBaseC& operator*() const noexcept { return *m_Set; }
  explicit operator bool() const noexcept { return m_Set != nullptr; }
  bool IsInline() const noexcept { return m_Inline; }

 private:
  SDKChoiceBaseC* m_Set = nullptr;
  bool m_Inline = false;
  alignas(std::max_align_t) unsigned char m_Storage[kInline];
};
