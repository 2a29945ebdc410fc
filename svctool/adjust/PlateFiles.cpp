// The plate adjustment's light-curve files: the near/far ratio of every entry, split back into its
// sides, smoothed, and written as records of both files.

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/folders/Folders.h"
#include "platform/profile/FileUpdate.h"
#include "svctool/adjust/PlateAdjustment.h"
#include "svctool/common/ToolLog.h"
#include "svctool/scanner/Scanner.h"

namespace brisko::adjust {

namespace {

// Both sides of an entry's columns: with 3 samples per pixel each colour third is front then back
// (the back reversed), otherwise the whole is. The back comes out reversed again.
void SplitPlateEntry(const CSumBuf& data, uint16_t spp, CSumBuf& front, CSumBuf& back) {
  if (spp != 3) {
    data.SplitPlanar2(front, back);
    back.Reverse();
    return;
  }
  CSumBuf planes[3];
  data.SplitPlanar3(planes[0], planes[1], planes[2]);
  front.SetSize(0);
  back.SetSize(0);
  for (CSumBuf& plane : planes) {
    CSumBuf f, b;
    plane.SplitPlanar2(f, b);
    b.Reverse();
    front.Join(front, f);
    back.Join(back, b);
  }
}

// Each colour third on its own, so that no plane's end is smoothed into the next plane.
void SmoothPlateSide(CSumBuf& out, const CSumBuf& side, uint16_t spp, uint32_t resolution) {
  if (spp != 3) {
    SmoothPlateRatio(out, side, resolution, true);
    return;
  }
  CSumBuf planes[3];
  side.SplitPlanar3(planes[0], planes[1], planes[2]);
  out.SetSize(0);
  for (CSumBuf& plane : planes) {
    CSumBuf smoothed;
    SmoothPlateRatio(smoothed, plane, resolution, true);
    out.Join(out, smoothed);
  }
}

void WritePlateSides(LightCurveFile& file, tagLCAINFOHEADER header, uint32_t smoothed, const CSumBuf& front,
                const CSumBuf& back) {
  header.smoothed = smoothed;
  header.wSide = 0;
  WriteLightCurveRecord(file, file.header, header, front);
  header.wSide = 1;
  WriteLightCurveRecord(file, file.header, header, back);
}

void WritePlateFile(const std::filesystem::path& path, const LightCurveFile& file) {
  const std::string_view content(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size());
  const int error = platform::ReplaceFile(path, content, false, 0600);
  if (error != 0) throw CCmdError(std::string(std::strerror(error)));
}

}  // namespace

void PlateRatio(CSumBuf& ratio, const CSumBuf& near, const CSumBuf& far) {
  ratio.SetSize(near.GetSize());
  ratio.SetLineCount(near.GetLineCount());
  const auto n = near.Elements();
  const auto f = far.Elements();
  const auto r = ratio.Elements();
  for (size_t i = 0; i < n.size(); ++i) {
    const uint64_t scaled = uint64_t{n[i]} * kCurveScale;
    const uint64_t value = i < f.size() && f[i] != 0 ? scaled / f[i] : scaled;
    r[i] = value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
  }
}

PlateFiles BuildPlateFiles(const CLCAInfoHeaderList& nearList, const CLCAInfoHeaderList& farList, uint32_t created) {
  PlateFiles files{LightCurveFile(created), LightCurveFile(created)};
  CSumBuf ratio, front, back, smoothFront, smoothBack;
  for (size_t i = 0; i < nearList.GetCount(); ++i) {
    tagLCAINFOHEADER header = nearList.GetHeader(i);
    PlateRatio(ratio, nearList.GetData(i), farList.GetData(i));
    SplitPlateEntry(ratio, header.wSpp, front, back);
    SmoothPlateSide(smoothFront, front, header.wSpp, header.resolution);
    SmoothPlateSide(smoothBack, back, header.wSpp, header.resolution);
    if (smoothFront.GetMax() == 0 || smoothBack.GetMax() == 0) files.zeroRecord = true;
    header.scale = kCurveScale;
    header.maxWidthBytes = header.maxWidth * 2;
    header.dataLength = static_cast<uint32_t>(smoothFront.GetSize() * 2);
    WritePlateSides(files.smoothed, header, 1, smoothFront, smoothBack);
    WritePlateSides(files.raw, header, 0, front, back);
  }
  files.smoothed.Finish();
  files.raw.Finish();
  return files;
}

void StorePlateFiles(CScanner& scanner, const PlateFiles& files) {
  const std::filesystem::path folder = platform::folders::TempDir();
  WritePlateFile(folder / kPlateFileName, files.smoothed);
  WritePlateFile(folder / kPlateRawFileName, files.raw);
  WriteToolLog("light curve files written\r\n");
  if (files.zeroRecord) throw CCmdError("The light curve has a side of zeros: it was not written into the scanner.");
  // The curve as it was built, not the file read back: the folder is the user's to change.
  scanner.WriteAdjustDataToScanner(files.smoothed.bytes);
}

}  // namespace brisko::adjust
