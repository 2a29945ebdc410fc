#pragma once
// The messenger's registry key holder: one key, opened or created with full access, read with
// defaults and written without reporting failures (a setting that cannot be saved only means the
// warning shows again).

#include <cstdint>
#include <string_view>

#include "platform/registry/Registry.h"

namespace svc {

class CSvcRegKey {
 public:
  CSvcRegKey() = default;
  ~CSvcRegKey() { Close(); }
  CSvcRegKey(const CSvcRegKey&) = delete;
  CSvcRegKey& operator=(const CSvcRegKey&) = delete;

  // Creates or opens `path` below `root`; ERROR_SUCCESS or the registry's error.
  platform::LONG Create(platform::HKEY root, const char* path);
  platform::LONG Open(platform::HKEY root, const char* path);
  void Close();
  bool IsOpen() const { return m_Key != nullptr; }
  platform::HKEY Handle() const { return m_Key; }

  uint32_t ReadDword(std::string_view name, uint32_t fallback) const;
  uint64_t ReadQword(std::string_view name, uint64_t fallback) const;
  void WriteDword(std::string_view name, uint32_t value);
  void WriteQword(std::string_view name, uint64_t value);
  void WriteString(std::string_view name, std::string_view value);

 private:
  platform::HKEY m_Key = nullptr;
};

}  // namespace svc
