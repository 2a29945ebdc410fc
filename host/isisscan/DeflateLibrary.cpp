#include "host/isisscan/DeflateLibrary.h"

#include <stdexcept>
#include <string>

#include "host/isisscan/RuntimeLibrary.h"

namespace isisscan {

namespace {

struct Loaded {
  DeflateLibrary functions{};
  std::string error;
};

Loaded Load() {
  RuntimeLibrary library(M470_LIBDEFLATE_SONAME);
  Loaded loaded;
  DeflateLibrary& f = loaded.functions;
  library.Resolve(f.AllocCompressor, "libdeflate_alloc_compressor");
  library.Resolve(f.FreeCompressor, "libdeflate_free_compressor");
  library.Resolve(f.ZlibCompressBound, "libdeflate_zlib_compress_bound");
  library.Resolve(f.ZlibCompress, "libdeflate_zlib_compress");
  library.Resolve(f.Crc32, "libdeflate_crc32");
  loaded.error = library.Error();
  if (!loaded.error.empty()) loaded.functions = {};
  return loaded;
}

}  // namespace

const DeflateLibrary& Deflate() {
  static const Loaded loaded = Load();
  if (!loaded.error.empty()) throw std::runtime_error(loaded.error);
  return loaded.functions;
}

}  // namespace isisscan
