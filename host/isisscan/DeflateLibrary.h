#pragma once
// libdeflate, opened on the first PNG page: see platform/library/RuntimeLibrary.h.

#include <libdeflate.h>

namespace isisscan {

// The libdeflate functions the PNG writer calls, typed as the header declares them.
struct DeflateLibrary {
  decltype(&::libdeflate_alloc_compressor) AllocCompressor;
  decltype(&::libdeflate_free_compressor) FreeCompressor;
  decltype(&::libdeflate_zlib_compress_bound) ZlibCompressBound;
  decltype(&::libdeflate_zlib_compress) ZlibCompress;
  decltype(&::libdeflate_crc32) Crc32;
};

// The library, loaded once for the process; throws std::runtime_error naming what is missing.
const DeflateLibrary& Deflate();

}  // namespace isisscan
