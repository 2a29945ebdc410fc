#include "framework/dialogs/SDKModuleName.h"

#include <dlfcn.h>

#include <cstring>

#include "framework/SDKErrors.h"

std::string SDKModuleNameFromPath(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\:");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.size() > 3 && name.substr(0, 3) == "lib") name.remove_prefix(3);
  return std::string(name.substr(0, name.find('.')));
}

std::string SDKGetModuleName() {
  // The module's file does not change while it is loaded: look it up once, not at every preset,
  // dialog or setting that names it.
  static const std::string name = [] {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&SDKModuleNameFromPath), &info) == 0 || !info.dli_fname || !*info.dli_fname) {
      IsisThrow(ZIZ_ERR_SOFTWARE);
    }
    return SDKModuleNameFromPath(info.dli_fname);
  }();
  return name;
}

void SDKGetModuleName(char* buffer, std::size_t size) {
  if (!buffer || size == 0) IsisThrow(ERR_BAD_ARGUMENT);
  const std::string name = SDKGetModuleName();
  const std::size_t n = std::min(name.size(), size - 1);
  std::memcpy(buffer, name.data(), n);
  buffer[n] = '\0';
}
