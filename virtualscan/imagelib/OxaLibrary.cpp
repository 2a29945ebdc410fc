/*
 * Finds and loads the image library, then binds functions for the wrappers built on it. Initialize
 * loads first, resolves the error function next and lets the wrapper bind its own last; it stops
 * at the first failure. The helpers at the end turn a raster into the descriptor the library takes
 * and convert its pixel measures to the caller's unit.
 */
#include "virtualscan/imagelib/OxaLibrary.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <limits>
#include <string>

#include "platform/folders/Folders.h"
#include "virtualscan/log/COxaLog.h"

namespace fs = std::filesystem;

// These stop the build if the raster's descriptor and the library's drift apart in size or at the
// checked fields.
static_assert(sizeof(RorUzImageInfo) == sizeof(VSImageInfo));
static_assert(offsetof(RorUzImageInfo, Image) == offsetof(VSImageInfo, Image));
static_assert(offsetof(RorUzImageInfo, Width) == offsetof(VSImageInfo, Width));
static_assert(offsetof(RorUzImageInfo, Order) == offsetof(VSImageInfo, Order));
static_assert(offsetof(RorUzImageInfo, YRes) == offsetof(VSImageInfo, YRes));
static_assert(kRorUzLineOrder == LINE_ORDER);

namespace {

constexpr size_t kMaxPath = 259;

// The folder of the module below the install root, or nothing when it lies elsewhere.
bool ModuleFolder(const void* address, std::string& folder) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) {
    Log().Write("COxaLibrary::LoadLibrary GetMoudleFileName failed, hModule is %08lx",
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(address)));
    return false;
  }
  const std::string path = info.dli_fname;
  const size_t separator = path.rfind('/');
  if (separator == std::string::npos) {
    Log().WriteLine("COxaLibrary::LoadLibrary lpLastPathSep == NULL");
    return false;
  }
  // The folder with its slash may take 250 characters, since the file name adds 9 to reach the
  // limit of 259.
  if (separator + 1 + std::char_traits<char>::length(kRorUzLibraryName) > kMaxPath) {
    Log().WriteLine("COxaLibrary::LoadLibrary MAX_PATH < lstrlen(szLibFileName) + lstrlen( lpModulePath )");
    return false;
  }
  const fs::path dir = fs::path(path.substr(0, separator)).lexically_normal();
  // Compared as text, without following links: below a root /opt/scan, /opt/scan/bin gives "bin",
  // while /opt/other gives "../other" and is refused.
  const fs::path relative = dir.lexically_relative(platform::folders::InstallRoot().lexically_normal());
  if (!dir.is_absolute() || relative.empty() || *relative.begin() == "..") return false;
  folder = relative == "." ? std::string() : relative.string();
  return true;
}

}  // namespace

bool COxaLibrary::LoadLibrary(const void* moduleAddress) {
  // Once loaded, the library stays, whatever address a later call passes, so functions already
  // resolved from it remain usable.
  if (m_Library.Loaded()) return true;
  const void* address = moduleAddress != nullptr ? moduleAddress : reinterpret_cast<const void*>(&ModuleFolder);
  Log().Write("COxaLibrary::LoadLibrary start, hModue = %08lx, szLibFileName = %s",
              static_cast<unsigned long>(reinterpret_cast<uintptr_t>(address)), kRorUzLibraryName);
  std::string folder;
  // Failing here is not final: a module outside the install tree, or no loadable library beside
  // it, leads on to the shared folder.
  if (ModuleFolder(address, folder)) {
    if (auto beside = platform::library::Library::Load(folder, kRorUzLibraryName)) {
      m_Library = beside.Take();
      return true;
    }
  }
  const std::string shared =
      platform::folders::SharedFiles().lexically_relative(platform::folders::InstallRoot()).string();
  auto found = platform::library::Library::Load(shared, kRorUzLibraryName);
  if (!found) {
    Log().WriteLine("COxaLibrary::LoadLibrary OxaLoadLibrary(szLibraryPath) failed!");
    return false;
  }
  m_Library = found.Take();
  return true;
}

bool CRorUzBase::Initialize() {
  if (!LoadLibrary()) return false;
  m_IpGetLastError = Resolve<RorUzIpGetLastErrorFn>("IpGetLastError");
  return m_IpGetLastError != nullptr && BindFunctions();
}

RorUzImageInfo LibraryImageInfo(COxaImageRaster& raster) {
  RorUzImageInfo out{};
  out.StructSize = sizeof out;
  if (raster.GetSize() == 0) return out;
  // Called for its effect on the raster; it must run before the descriptor is read, or the copied
  // image address could be out of date.
  raster.GetBuffer();
  const VSImageInfo& in = raster.GetImageInfo();
  out.Image = in.Image;
  out.Reserved1 = in.Reserved1;
  out.Reserved2 = in.Reserved2;
  out.Width = in.Width;
  out.Height = in.Height;
  out.Sync = in.Sync;
  out.Size = in.Size;
  out.Bps = in.Bps;
  out.Spp = in.Spp;
  out.Order = in.Order;
  out.XRes = in.XRes;
  out.YRes = in.YRes;
  return out;
}

int32_t ScaleToUnit(int64_t value, uint32_t unit, uint32_t resolution) {
  if (unit == 0 || resolution == 0) return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
  // The 128-bit product cannot overflow and keeps the sign: 2480 pixels at 300 per inch in units
  // of 1200 give 9920, and -5 x 100 / 300 gives -1.
  const __int128 scaled = static_cast<__int128>(value) * unit / resolution;
  return static_cast<int32_t>(std::clamp<__int128>(scaled, INT32_MIN, INT32_MAX));
}
