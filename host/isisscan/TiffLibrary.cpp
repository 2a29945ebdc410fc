/*
 * Fills a table of function pointers from libtiff's shared library at run time, for callers to
 * reach through Tiff().
 */
#include "host/isisscan/TiffLibrary.h"

#include "platform/library/RuntimeLibrary.h"

namespace isisscan {

using platform::library::OpenOnce;
using platform::library::RuntimeLibrary;

const TiffLibrary& Tiff() {
  return OpenOnce<TiffLibrary>(M470_LIBTIFF_SONAME, [](RuntimeLibrary& library, TiffLibrary& f) {
    // The field's declared signature must match the named export, since a lookup by name cannot
    // check it.
    library.Resolve(f.SetErrorHandler, "TIFFSetErrorHandler");
    library.Resolve(f.SetWarningHandler, "TIFFSetWarningHandler");
    library.Resolve(f.ClientOpen, "TIFFClientOpen");
    library.Resolve(f.SetField, "TIFFSetField");
    library.Resolve(f.WriteRawStrip, "TIFFWriteRawStrip");
    library.Resolve(f.Flush, "TIFFFlush");
    library.Resolve(f.Close, "TIFFClose");
  });
}

}  // namespace isisscan
