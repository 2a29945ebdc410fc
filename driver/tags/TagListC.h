#pragma once
// The driver's list of tag pointers, which the settings save and restore code fills. It owns its
// nodes, never the tags.

#include <cstdint>
#include <list>

class SDKTagBaseC;

class TagListC {
 public:
  void Add(SDKTagBaseC* tag) { m_Tags.push_back(tag); }
  void Clear() noexcept { m_Tags.clear(); }
  int32_t Count() const noexcept { return static_cast<int32_t>(m_Tags.size()); }
  const std::list<SDKTagBaseC*>& Tags() const noexcept { return m_Tags; }

 private:
  std::list<SDKTagBaseC*> m_Tags;
};
