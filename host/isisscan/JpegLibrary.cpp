/*
 * Fills a table of libjpeg function pointers from the shared library at run time, so that callers
 * reach the codec through Jpeg() and its fields.
 */
#include "host/isisscan/JpegLibrary.h"

#include "platform/library/RuntimeLibrary.h"

namespace isisscan {

using platform::library::OpenOnce;
using platform::library::RuntimeLibrary;

const JpegLibrary& Jpeg() {
  // Each string must name the very function its field was typed from in the header: the compiler
  // checks the field's type but not the string. CreateCompress and CreateDecompress are the
  // functions behind libjpeg's create macros, so callers pass the version and struct size
  // themselves.
  return OpenOnce<JpegLibrary>(M470_LIBJPEG_SONAME, [](RuntimeLibrary& library, JpegLibrary& f) {
    library.Resolve(f.StdError, "jpeg_std_error");
    library.Resolve(f.CreateCompress, "jpeg_CreateCompress");
    library.Resolve(f.CreateDecompress, "jpeg_CreateDecompress");
    library.Resolve(f.DestroyCompress, "jpeg_destroy_compress");
    library.Resolve(f.DestroyDecompress, "jpeg_destroy_decompress");
    library.Resolve(f.MemDest, "jpeg_mem_dest");
    library.Resolve(f.MemSrc, "jpeg_mem_src");
    library.Resolve(f.SetDefaults, "jpeg_set_defaults");
    library.Resolve(f.SetQuality, "jpeg_set_quality");
    library.Resolve(f.StartCompress, "jpeg_start_compress");
    library.Resolve(f.WriteScanlines, "jpeg_write_scanlines");
    library.Resolve(f.FinishCompress, "jpeg_finish_compress");
    library.Resolve(f.ReadHeader, "jpeg_read_header");
    library.Resolve(f.StartDecompress, "jpeg_start_decompress");
    library.Resolve(f.ReadScanlines, "jpeg_read_scanlines");
    library.Resolve(f.FinishDecompress, "jpeg_finish_decompress");
  });
}

}  // namespace isisscan
