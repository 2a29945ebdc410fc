// The image functions exported for other programs. Each one is its own error boundary: whatever
// goes wrong inside answers 0 (or null), never an exception across the C boundary. Handles are
// kept in a table of live handles, so a released or foreign pointer is refused instead of used.

#include "virtualscan/ImageEntryPoints.h"

#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>

#include "host/isis/IsisErrorBoundary.h"
#include "virtualscan/image/ResCon.h"
#include "virtualscan/image/SRGBConversion.h"
#include "virtualscan/settings/OxaRegistry.h"
#include "virtualscan/settings/RegistryValues.h"

#define VS_IMAGE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

class VSHandle {
 public:
  virtual ~VSHandle() = default;
  virtual void Release() { delete this; }
  virtual uint32_t GetType() const = 0;
};

constexpr uint32_t kImageRasterHandle = 1;

class VSImageRasterExportHandle : public VSHandle, public COxaImageRaster {
 public:
  uint32_t GetType() const override { return kImageRasterHandle; }
};

std::mutex g_HandlesLock;
std::unordered_set<VSHandle*> g_Handles;

void Register(VSHandle* handle) {
  std::lock_guard<std::mutex> lock(g_HandlesLock);
  g_Handles.insert(handle);
}

// The live handle behind h, taken out of the table when `forget`.
VSHandle* Find(VSHANDLE h, bool forget = false) {
  if (!h) return nullptr;
  std::lock_guard<std::mutex> lock(g_HandlesLock);
  const auto it = g_Handles.find(static_cast<VSHandle*>(h));
  if (it == g_Handles.end()) return nullptr;
  VSHandle* handle = *it;
  if (forget) g_Handles.erase(it);
  return handle;
}

VSImageRasterExportHandle* FindImage(VSHANDLE h) {
  VSHandle* handle = Find(h);
  if (!handle || handle->GetType() != kImageRasterHandle) return nullptr;
  return static_cast<VSImageRasterExportHandle*>(handle);
}

uint64_t PackedLineBytes(const VSImageInfo& info) {
  return (uint64_t{info.Width} * info.Bps * info.Spp + 7) / 8;
}

// The image's first byte when its Height lines of Sync bytes, each holding its pixels, lie inside
// its buffer.
uint8_t* WholeImage(COxaImageRaster& image) {
  const VSImageInfo& info = image.Info();
  if (info.Sync < PackedLineBytes(info) || uint64_t{info.Sync} * info.Height > image.GetSize()) return nullptr;
  return image.GetBuffer();
}

}  // namespace

VS_IMAGE_EXPORT VSHANDLE VSCreateImageRaster(VSImageInfo* info) {
  return IsisGuardOr<VSHANDLE>(nullptr, [&]() -> VSHANDLE {
    if (!info) return nullptr;
    auto* handle = new (std::nothrow) VSImageRasterExportHandle();
    if (!handle) return nullptr;
    if (!handle->CreateImageEx(*info)) {
      handle->Release();
      return nullptr;
    }
    *info = handle->GetImageInfo();
    Register(handle);
    return static_cast<VSHandle*>(handle);
  });
}

VS_IMAGE_EXPORT int32_t VSFilter(int32_t mode, VSHANDLE destination, VSHANDLE source) {
  return IsisGuardOr<int32_t>(0, [&]() -> int32_t {
    VSImageRasterExportHandle* dst = FindImage(destination);
    VSImageRasterExportHandle* src = FindImage(source);
    if (!dst || !src) return 0;
    const uint32_t bytes = src->GetSize();
    // A destination smaller than the source would be written past its end.
    if (dst->GetSize() < bytes) return 0;
    if (dst != src && bytes) {
      uint8_t* to = dst->GetBuffer();
      const uint8_t* from = src->GetBuffer();
      if (!to || !from) return 0;
      std::memmove(to, from, bytes);
    }
    if (mode != VS_FILTER_SRGB) return 0;
    COxaRegistry filterKey;
    filterKey.Open(VsRegistryKeyPath(VsRegistryKey::Filter, OwnModuleTitle()));
    return SRGBConvertImage(*dst, filterKey) ? 1 : 0;
  });
}

VS_IMAGE_EXPORT int32_t VSResize(VSHANDLE destination, VSHANDLE source) {
  return IsisGuardOr<int32_t>(0, [&]() -> int32_t {
    VSImageRasterExportHandle* dst = FindImage(destination);
    VSImageRasterExportHandle* src = FindImage(source);
    if (!dst || !src || dst == src) return 0;
    const VSImageInfo& to = dst->Info();
    const VSImageInfo& from = src->Info();
    if (to.Bps != from.Bps || to.Spp != from.Spp) return 0;
    // The converter reads colour pixels side by side.
    if (from.Spp == 3 && (from.Order != PIXEL_ORDER || to.Order != PIXEL_ORDER)) return 0;
    COxaResCon converter;
    if (!converter.SetFormat(from.Bps, from.Spp) || !converter.SetXRatio(to.Width, from.Width) ||
        !converter.SetYRatio(to.Height, from.Height)) {
      return 0;
    }
    uint8_t* out = WholeImage(*dst);
    const uint8_t* in = WholeImage(*src);
    if (!out || !in) return 0;
    converter.m_SrcLine = 0;
    converter.SetOutputBuffer(out, size_t{to.Sync} * to.Height);
    converter.SetOutputSync(to.Sync);
    for (uint32_t y = 0; y < from.Height; ++y) {
      if (converter.WriteLine(in + size_t{y} * from.Sync, from.Width) < 0) return 0;
    }
    return 1;
  });
}

VS_IMAGE_EXPORT int32_t VSSaveImageRasterA(VSHANDLE handle, const char* fileName) {
  return IsisGuardOr<int32_t>(0, [&]() -> int32_t {
    VSImageRasterExportHandle* image = FindImage(handle);
    if (!image || !fileName) return 0;
    return COxaImageRaster::WriteBitmap(fileName, *image) ? 1 : 0;
  });
}

VS_IMAGE_EXPORT int32_t VSSaveImageRasterW(VSHANDLE, const wchar_t*) { return 0; }

VS_IMAGE_EXPORT void VSReleaseHandle(VSHANDLE handle) {
  IsisGuardOr<int32_t>(0, [&]() -> int32_t {
    if (VSHandle* h = Find(handle, true)) h->Release();
    return 0;
  });
}
