#pragma once
// The binding of the image-processing library "roruz.dll": COxaLibrary finds and holds it,
// CRorUzBase adds "IpGetLastError" and the binding of a wrapper's own functions. The wrappers
// (DetectSize.h, DetectSlantAndSize.h, DetectColorOrGray.h) pass copies of raster descriptors and
// records that start with their size; the record layouts are those of makerlibs/roruz/RorUz.h.
//
// Where the library is taken from: the folder of the virtual scanner's own module, when that folder
// lies in the install tree, else the install tree's shared-files folder. Nothing else: no path from
// the registry or another setting, no search path, never a bare name.

#include <cstdint>

#include "makerlibs/roruz/RorUz.h"
#include "platform/library/Library.h"
#include "virtualscan/raster/ImageRaster.h"

inline constexpr const char* kRorUzLibraryName = "roruz.dll";

class COxaLibrary {
 public:
  COxaLibrary() = default;
  virtual ~COxaLibrary() = default;
  COxaLibrary(const COxaLibrary&) = delete;
  COxaLibrary& operator=(const COxaLibrary&) = delete;

  // moduleAddress: any address inside the module the library should sit beside (null: this code's
  // own module). True when the library is loaded (also when it already was).
  bool LoadLibrary(const void* moduleAddress = nullptr);
  bool IsLoaded() const { return m_Library.Loaded(); }

  template <class F>
  F* Resolve(const char* symbol) const {
    return m_Library.Resolve<F>(symbol);
  }

 protected:
  platform::library::Library m_Library;
};

class CRorUzBase : public COxaLibrary {
 public:
  // Loads the library, takes "IpGetLastError" and binds the wrapper's functions; true only when
  // all were found.
  virtual bool Initialize();
  virtual bool BindFunctions() = 0;
  // The library's last error on this thread, for trace lines; 0 when it cannot tell.
  int32_t LastError() const { return m_IpGetLastError != nullptr ? m_IpGetLastError() : 0; }

 protected:
  RorUzIpGetLastErrorFn* m_IpGetLastError = nullptr;
};

// The library's copy of a raster's descriptor, refreshed from its buffer (made one block in memory
// first); an empty raster gives a descriptor without lines.
RorUzImageInfo LibraryImageInfo(COxaImageRaster& raster);

// value x unit / resolution, in 64 bits and rounded towards zero; the value itself when the
// resolution or the unit is 0. Results beyond 32 bits are held at the nearest end.
int32_t ScaleToUnit(int64_t value, uint32_t unit, uint32_t resolution);
