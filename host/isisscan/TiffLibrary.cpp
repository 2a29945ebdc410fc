#include "host/isisscan/TiffLibrary.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>
#include <type_traits>

namespace isisscan {

namespace {

struct Loaded {
  TiffLibrary functions{};
  std::string error;
};

Loaded Load() {
  Loaded loaded;
  // Kept for the process: pages keep coming, and libtiff holds no state of ours to give back.
  void* library = dlopen(M470_LIBTIFF_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = dlerror();
    loaded.error = std::string("cannot load " M470_LIBTIFF_SONAME) + (why ? ": " + std::string(why) : "");
    return loaded;
  }
  bool complete = true;
  auto resolve = [&](auto& slot, const char* name) {
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(library, name));
    if (!slot && complete) {
      complete = false;
      loaded.error = std::string(M470_LIBTIFF_SONAME " lacks ") + name;
    }
  };
  TiffLibrary& f = loaded.functions;
  resolve(f.SetErrorHandler, "TIFFSetErrorHandler");
  resolve(f.SetWarningHandler, "TIFFSetWarningHandler");
  resolve(f.ClientOpen, "TIFFClientOpen");
  resolve(f.SetField, "TIFFSetField");
  resolve(f.WriteRawStrip, "TIFFWriteRawStrip");
  resolve(f.Flush, "TIFFFlush");
  resolve(f.Close, "TIFFClose");
  if (!complete) loaded.functions = {};
  return loaded;
}

}  // namespace

const TiffLibrary& Tiff() {
  static const Loaded loaded = Load();
  if (!loaded.error.empty()) throw std::runtime_error(loaded.error);
  return loaded.functions;
}

}  // namespace isisscan
