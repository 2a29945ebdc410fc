#include "host/isisscan/TiffLibrary.h"

#include <stdexcept>
#include <string>

#include "host/isisscan/RuntimeLibrary.h"

namespace isisscan {

namespace {

struct Loaded {
  TiffLibrary functions{};
  std::string error;
};

Loaded Load() {
  RuntimeLibrary library(M470_LIBTIFF_SONAME);
  Loaded loaded;
  TiffLibrary& f = loaded.functions;
  library.Resolve(f.SetErrorHandler, "TIFFSetErrorHandler");
  library.Resolve(f.SetWarningHandler, "TIFFSetWarningHandler");
  library.Resolve(f.ClientOpen, "TIFFClientOpen");
  library.Resolve(f.SetField, "TIFFSetField");
  library.Resolve(f.WriteRawStrip, "TIFFWriteRawStrip");
  library.Resolve(f.Flush, "TIFFFlush");
  library.Resolve(f.Close, "TIFFClose");
  loaded.error = library.Error();
  if (!loaded.error.empty()) loaded.functions = {};
  return loaded;
}

}  // namespace

const TiffLibrary& Tiff() {
  static const Loaded loaded = Load();
  if (!loaded.error.empty()) throw std::runtime_error(loaded.error);
  return loaded.functions;
}

}  // namespace isisscan
