#pragma once
// libjpeg, opened on the first page that needs it (JPEG files, JPEG streams written to PNG or TIFF):
// see platform/library/RuntimeLibrary.h.

#include <cstddef>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

namespace isisscan {

// The libjpeg functions the writers call, typed as the header declares them.
struct JpegLibrary {
  decltype(&::jpeg_std_error) StdError;
  decltype(&::jpeg_CreateCompress) CreateCompress;
  decltype(&::jpeg_CreateDecompress) CreateDecompress;
  decltype(&::jpeg_destroy_compress) DestroyCompress;
  decltype(&::jpeg_destroy_decompress) DestroyDecompress;
  decltype(&::jpeg_mem_dest) MemDest;
  decltype(&::jpeg_mem_src) MemSrc;
  decltype(&::jpeg_set_defaults) SetDefaults;
  decltype(&::jpeg_set_quality) SetQuality;
  decltype(&::jpeg_start_compress) StartCompress;
  decltype(&::jpeg_write_scanlines) WriteScanlines;
  decltype(&::jpeg_finish_compress) FinishCompress;
  decltype(&::jpeg_read_header) ReadHeader;
  decltype(&::jpeg_start_decompress) StartDecompress;
  decltype(&::jpeg_read_scanlines) ReadScanlines;
  decltype(&::jpeg_finish_decompress) FinishDecompress;
};

// The library, loaded once for the process; throws std::runtime_error naming what is missing.
const JpegLibrary& Jpeg();

}  // namespace isisscan
