/*
 * Fills a table of libdeflate function pointers through OpenOnce, looking each one up by its
 * exported name.
 */
#include "host/isisscan/DeflateLibrary.h"

#include "platform/library/RuntimeLibrary.h"

namespace isisscan {

using platform::library::OpenOnce;
using platform::library::RuntimeLibrary;

const DeflateLibrary& Deflate() {
  return OpenOnce<DeflateLibrary>(M470_LIBDEFLATE_SONAME, [](RuntimeLibrary& library, DeflateLibrary& f) {
    // The compiler cannot check a name against its field's type, so the two must be kept in step
    // by hand.
    library.Resolve(f.AllocCompressor, "libdeflate_alloc_compressor");
    library.Resolve(f.FreeCompressor, "libdeflate_free_compressor");
    library.Resolve(f.ZlibCompressBound, "libdeflate_zlib_compress_bound");
    library.Resolve(f.ZlibCompress, "libdeflate_zlib_compress");
    library.Resolve(f.Crc32, "libdeflate_crc32");
  });
}

}  // namespace isisscan
