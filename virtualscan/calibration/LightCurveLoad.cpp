// The device's light curve into its cache file, "OxaSlrDkt%08X.dat" after the curve's stamp, in the
// user's application-data folder (or the program folder when that cannot be had). The 512 KiB block
// is read only when the file does not hold the device's stamp, and replaces the file in one rename.

#include <system_error>
#include <vector>

#include "platform/folders/Folders.h"
#include "virtualscan/VsError.h"
#include "virtualscan/brisko/OxaVSBrisko.h"
#include "virtualscan/calibration/LightCurve.h"
#include "virtualscan/cdb/DeviceStatusPages.h"
#include "virtualscan/log/COxaLog.h"
#include "virtualscan/settings/OxaRegistry.h"
#include "wire/Bytes.h"

namespace {

constexpr uint32_t kLightCurveAddress = 0x10080000;
constexpr uint32_t kPiece = 8192;
constexpr const char* kMaker = "Tarvo Electronics";

// The folder exists (made with its parents when missing) and is a folder.
bool MakeFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return std::filesystem::is_directory(std::filesystem::symlink_status(folder, ec));
}

}  // namespace

const std::filesystem::path& COxaVSBrisko::GetLightCurveFileName() {
  if (!m_LightCurveFile.empty()) return m_LightCurveFile;
  const std::string title = OwnModuleTitle();
  std::filesystem::path folder = platform::folders::AppData() / kMaker / title;
  if (!MakeFolder(folder)) {
    folder = platform::folders::ProgramFiles() / kMaker / title;
    MakeFolder(folder);
  }
  // The fallback folder gets the same file name: the folder itself is never the file.
  m_LightCurveFile = folder / LightCurveFileLeaf(m_LightCurveStamp);
  return m_LightCurveFile;
}

int32_t COxaVSBrisko::LoadLightCurveData() {
  if (m_Binding) return 0;
  COxaGetMemoryCDB cdb;
  if (!cdb.SetAddress(kLightCurveAddress) || !cdb.SetTransferLength(4)) {
    Log().WriteLine("COxaVSBrisko::LoadLightCurveData !cdb.SetAddress(dwLightCurveTimeStampAddress) || "
                    "!cdb.SetTransferLength(4)");
    return kVsInvalid;
  }
  uint8_t stampBytes[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  if (const int32_t r = DeviceRead(cdb.Data(), stampBytes, sizeof stampBytes); r != 0) return r;
  const uint32_t stamp = wire::LoadBE32(stampBytes);
  if (stamp == kLightCurveNoStamp) return 0;
  m_LightCurveStamp = stamp;
  const std::filesystem::path& file = GetLightCurveFileName();
  if (file.empty()) return kVsUnexpected;
  // A file of the stamp that does not parse (cut short, spoilt) is read from the device again:
  // the batch filter would otherwise go without the curve until the device's curve changed.
  CLightCurveAdjustData check;
  if (check.CheckTimeStamp(file, stamp) == 0 && check.LoadData(file)) return 0;
  std::vector<uint8_t> block(kLightCurveBlockSize);
  for (uint32_t offset = 0; offset < kLightCurveBlockSize; offset += kPiece) {
    if (!cdb.SetAddress(kLightCurveAddress + offset) || !cdb.SetTransferLength(kPiece)) return kVsInvalid;
    if (const int32_t r = DeviceRead(cdb.Data(), block.data() + offset, kPiece); r != 0) return r;
  }
  // The block holds the stamp it was read under only when the curve did not change meanwhile.
  if (wire::LoadBE32(block.data()) != stamp) Log().WriteLine("COxaVSBrisko::LoadLightCurveData stamp changed");
  if (!WriteFileAtomically(file, block)) Log().Write("COxaVSBrisko::LoadLightCurveData %s not written", file.c_str());
  return 0;
}
