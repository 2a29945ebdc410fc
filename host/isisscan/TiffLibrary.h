#pragma once
// libtiff, opened on the first TIFF page: a batch that writes none (an empty feeder, PNG or JPEG
// files) does not pay for loading it and the libraries it pulls in at every start.

#include <tiffio.h>

namespace isisscan {

// The libtiff functions the writers call.
struct TiffLibrary {
  TIFFErrorHandler (*SetErrorHandler)(TIFFErrorHandler);
  TIFFErrorHandler (*SetWarningHandler)(TIFFErrorHandler);
  TIFF* (*ClientOpen)(const char*, const char*, thandle_t, TIFFReadWriteProc, TIFFReadWriteProc, TIFFSeekProc,
                      TIFFCloseProc, TIFFSizeProc, TIFFMapFileProc, TIFFUnmapFileProc);
  int (*SetField)(TIFF*, uint32_t, ...);
  tmsize_t (*WriteRawStrip)(TIFF*, uint32_t, void*, tmsize_t);
  int (*Flush)(TIFF*);
  void (*Close)(TIFF*);
};

// The library, loaded once for the process; throws std::runtime_error naming what is missing.
const TiffLibrary& Tiff();

}  // namespace isisscan
