#pragma once
// A system library opened by its run-time name when it is first needed (the image writers' on the
// first page of their kind, the PNG reader on the first picture loaded): a process that never needs
// it (a batch against an empty feeder, another file format) does not pay for loading and
// relocating it at every start.

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace platform::library {

class RuntimeLibrary {
 public:
  // Kept for the process: pages keep coming, and the library holds no state of ours to give back.
  explicit RuntimeLibrary(const char* soname) : m_Name(soname), m_Handle(dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {
    if (!m_Handle) {
      const char* why = dlerror();
      m_Error = "cannot load " + m_Name + (why ? ": " + std::string(why) : "");
    }
  }
  // Fills `slot`, or notes the first name missing (the slot stays null).
  template <class F>
  void Resolve(F*& slot, const char* name) {
    slot = m_Handle ? reinterpret_cast<F*>(dlsym(m_Handle, name)) : nullptr;
    if (!slot && m_Error.empty()) m_Error = m_Name + " lacks " + name;
  }
  // Empty when the library and every name resolved were found.
  const std::string& Error() const noexcept { return m_Error; }

 private:
  std::string m_Name;
  void* m_Handle;
  std::string m_Error;
};

// A library's functions, resolved by `fill` once for the process; throws why the library cannot be
// used (the same reason at every call).
template <class Functions>
const Functions& OpenOnce(const char* soname, void (*fill)(RuntimeLibrary&, Functions&)) {
  struct Loaded {
    Functions functions{};
    std::string error;
  };
  static const Loaded loaded = [&] {
    RuntimeLibrary library(soname);
    Loaded l;
    fill(library, l.functions);
    l.error = library.Error();
    if (!l.error.empty()) l.functions = {};
    return l;
  }();
  if (!loaded.error.empty()) throw std::runtime_error(loaded.error);
  return loaded.functions;
}

}  // namespace platform::library
