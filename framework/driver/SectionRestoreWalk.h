#pragma once
// A restore of a tag file's section asks only for the tags whose keys the section holds: a tag it
// holds no key of would find every key missing. A driver whose restore does something for such a
// tag too names it for the restores of a scope: while an SDKSectionRestoreAlsoC is open on a
// thread, that thread's section restores walk the tags it names whatever the section holds.
#include <utility>

class SDKTagBaseC;

class SDKSectionRestoreAlsoC {
 public:
  using Test = bool (*)(const SDKTagBaseC& tag);
  explicit SDKSectionRestoreAlsoC(Test walks) noexcept : m_Previous(std::exchange(Current(), walks)) {}
  ~SDKSectionRestoreAlsoC() { Current() = m_Previous; }
  SDKSectionRestoreAlsoC(const SDKSectionRestoreAlsoC&) = delete;
  SDKSectionRestoreAlsoC& operator=(const SDKSectionRestoreAlsoC&) = delete;

  static bool Walks(const SDKTagBaseC& tag) {
    const Test walks = Current();
    return walks && walks(tag);
  }

 private:
  static Test& Current() noexcept {
    static thread_local Test current = nullptr;
    return current;
  }
  Test m_Previous;
};
