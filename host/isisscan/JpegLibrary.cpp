#include "host/isisscan/JpegLibrary.h"

#include <stdexcept>
#include <string>

#include "host/isisscan/RuntimeLibrary.h"

namespace isisscan {

namespace {

struct Loaded {
  JpegLibrary functions{};
  std::string error;
};

Loaded Load() {
  RuntimeLibrary library(M470_LIBJPEG_SONAME);
  Loaded loaded;
  JpegLibrary& f = loaded.functions;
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
  loaded.error = library.Error();
  if (!loaded.error.empty()) loaded.functions = {};
  return loaded;
}

}  // namespace

const JpegLibrary& Jpeg() {
  static const Loaded loaded = Load();
  if (!loaded.error.empty()) throw std::runtime_error(loaded.error);
  return loaded.functions;
}

}  // namespace isisscan
