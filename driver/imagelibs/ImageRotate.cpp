#include "driver/imagelibs/ImageRotate.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "driver/OxaClassLib/CImageInfo.h"
#include "driver/OxaClassLib/ClassLibTrace.h"
#include "driver/core/OxaDriverC.h"
#include "framework/SDKErrors.h"

namespace {

constexpr int32_t kFailed = -1;
// The rotation library's offer to fill around the turned sheet itself (makerlibs/torvix/Torvix.h):
// asked in the block's first reserved word, offered in its second, the byte in its third.
constexpr int32_t kFillAsked = 0x4C4C4946;
constexpr int32_t kFillOffered = 0x4C4C494F;
constexpr int32_t kNoRotationLibrary = -4505;

int64_t Cross(DeskewPoint o, DeskewPoint a, DeskewPoint b) {
  return (int64_t{a.x} - o.x) * (int64_t{b.y} - o.y) - (int64_t{a.y} - o.y) * (int64_t{b.x} - o.x);
}

}  // namespace

// The library's 136-byte block (makerlibs/torvix/Torvix.h).
struct CImageRotate::Block {
  uint32_t Size = kBlockBytes;
  int32_t Version = 1;
  int32_t MaxAngle = 180;
  int32_t XRes = 0, YRes = 0;
  DeskewPoint LeftTop{}, RightTop{}, LeftBottom{}, RightBottom{};
  int32_t PaperCx = 0, PaperCy = 0;
  int32_t Reserved[19] = {};
};

namespace {

struct TorvixImage {
  uint8_t* Buffer;
  int32_t Pitch, Lines;
  int32_t UsableWidth, UsableHeight;
  int32_t Bits;
  int32_t Width;
};

}  // namespace

bool IsDeskewQuad(const DESKEW_INFO& info, int32_t width, int32_t height) {
  constexpr int64_t kMinSide = 8;
  const DeskewPoint ring[4] = {{info.leftTop.x, info.leftTop.y},
                         {info.rightTop.x, info.rightTop.y},
                         {info.rightBottom.x, info.rightBottom.y},
                         {info.leftBottom.x, info.leftBottom.y}};
  // A sheet wider than the feeder, turned, reaches past the image: it is straightened all the same
  // and the part the head did not see comes out white. Corners further out are no sheet.
  for (const DeskewPoint& p : ring) {
    if (p.x < -int64_t{width} || p.y < -int64_t{height} || p.x > 2 * int64_t{width} || p.y > 2 * int64_t{height}) {
      return false;
    }
  }
  for (int i = 0; i < 4; ++i) {
    const DeskewPoint a = ring[i], b = ring[(i + 1) % 4], c = ring[(i + 2) % 4];
    const int64_t dx = int64_t{b.x} - a.x, dy = int64_t{b.y} - a.y;
    if (dx * dx + dy * dy < kMinSide * kMinSide) return false;
    if (Cross(a, b, c) <= 0) return false;  // clockwise on the image, y down
  }
  return true;
}

CImageRotate::CImageRotate(OxaDriverC* driver) : m_Driver(driver) {
  try {
    Load();
  } catch (int32_t) {
    OXA_THROW(kNoRotationLibrary);
  }
  m_Torvix2 = GetProc("fnTorvix2", false);
  m_Torvix3 = GetProc("fnTorvix3", false);
  m_PaperSize = GetProc("fnGetPaperSize", false);
  // Made for every side.
  KeepLoadedForTheDriversLife();
}

bool CImageRotate::SetInfo(const DESKEW_INFO& record, int32_t resolution, int32_t fitMode) {
  m_Info = record;
  m_FitMode = fitMode;
  const int64_t from = record.resolution > 0 ? record.resolution : resolution;
  const auto scale = [&](DeskewPoint& p) {
    p.x = static_cast<int32_t>(int64_t{p.x} * resolution / from);
    p.y = static_cast<int32_t>(int64_t{p.y} * resolution / from);
  };
  for (DeskewPoint* p : {&m_Info.leftTop, &m_Info.rightTop, &m_Info.leftBottom, &m_Info.rightBottom}) scale(*p);
  m_Info.resolution = resolution;
  if (OxaClassLib::IsTraceOn()) {
    OxaClassLib::WriteTrace("CImageRotate::SetInfo start");
    OxaClassLib::WriteTraceF("m_Info.leftTop.x = %d, m_Info.leftTop.y = %d", m_Info.leftTop.x, m_Info.leftTop.y);
    OxaClassLib::WriteTraceF("m_Info.rightTop.x = %d, m_Info.rightTop.y = %d", m_Info.rightTop.x, m_Info.rightTop.y);
    OxaClassLib::WriteTraceF("m_Info.leftBottom.x = %d, m_Info.leftBottom.y = %d", m_Info.leftBottom.x,
                             m_Info.leftBottom.y);
    OxaClassLib::WriteTraceF("m_Info.rightBottom.x = %d, m_Info.rightBottom.y = %d", m_Info.rightBottom.x,
                             m_Info.rightBottom.y);
    OxaClassLib::WriteTraceF("m_Info.slantVector.x = %d, m_Info.slantVector.y = %d", m_Info.slantVector.x,
                             m_Info.slantVector.y);
    OxaClassLib::WriteTrace("CImageRotate::SetInfo end");
  }
  return true;
}

bool CImageRotate::Fill(Block& block, const CImageInfo& image) const {
  block.XRes = image.XRes();
  block.YRes = image.YRes();
  block.LeftTop = m_Info.leftTop;
  block.RightTop = m_Info.rightTop;
  block.LeftBottom = m_Info.leftBottom;
  block.RightBottom = m_Info.rightBottom;
  return IsDeskewQuad(m_Info, image.Width(), image.Height());
}

int32_t CImageRotate::IpFunc(std::unique_ptr<CImageInfo>& image) { return Run(image, false); }

int32_t CImageRotate::IpFuncEx(std::unique_ptr<CImageInfo>& image) {
  OxaClassLib::WriteTrace("quendl.IpFuncEx start");
  const int32_t result = Run(image, true);
  OxaClassLib::WriteTrace("quendl.IpFuncEx end");
  return result;
}

int32_t CImageRotate::Run(std::unique_ptr<CImageInfo>& image, bool paperSize) {
  if (!image || !m_PaperSize) return kFailed;
  using PaperSizeFn = int32_t(Block*);
  using TurnFn = int32_t(const TorvixImage*, TorvixImage*, Block*);
  void* turn = m_FitMode == 0 ? m_Torvix2 : m_FitMode == 1 ? m_Torvix3 : nullptr;
  if (!turn) return kFailed;
  static_assert(sizeof(Block) == kBlockBytes);
  Block block;
  if (!Fill(block, *image)) {
    OxaClassLib::WriteTrace("CImageRotate corners out of the image");
    return kFailed;
  }
  block.Reserved[0] = kFillAsked;
  if (reinterpret_cast<PaperSizeFn*>(m_PaperSize)(&block) != 0) return kFailed;
  const bool libraryFills = block.Reserved[1] == kFillOffered;
  if (block.PaperCx <= 0 || block.PaperCy <= 0 || std::min(block.PaperCx, block.PaperCy) <= kSmallestSide) {
    return kFailed;
  }
  const CImageInfo& source = *image;
  const int32_t bps = source.Bps(), spp = source.Spp();
  const int32_t width = paperSize ? block.PaperCx : source.Width();
  const int32_t height = paperSize ? block.PaperCy : source.Height();
  // A sheet cut to its size leaves the page's stages with its lines packed (FLTPacking): multi-bit
  // lines are made packed here, so that packing does not move the whole page a line at a time.
  const int64_t lineBits = int64_t{width} * bps * spp;
  const int32_t sync = static_cast<int32_t>(paperSize && bps >= 8 ? lineBits / 8 : (lineBits + 31) / 32 * 4);
  std::unique_ptr<CImageInfo> destination(new (std::nothrow) CImageInfo());
  bool made = destination != nullptr;
  if (made) {
    try {
      // Filled below: clearing it first would be a second pass over the page.
      destination->Create(width, sync, height, bps, spp, 0, false);
    } catch (int32_t) {
      made = false;
    }
  }
  if (paperSize) {
    OxaClassLib::WriteTraceF(
        "CImageRotate pDstTemp.CreateImage paperSize.cx = %d paperSize.cy = %d pImgTemp->Bps() = %d pImgTemp->Spp() = "
        "%d %s",
        block.PaperCx, block.PaperCy, bps, spp, made ? "succeeded" : "failed");
  }
  if (!made) OXA_THROW(ZIZ_ERR_NOMEM);
  // White paper where the sheet does not reach: multi-bit data are black-is-zero; 1-bit data keep
  // the page's mark (white-is-zero: clear bits), since the library copies bits as they are.
  if (bps == 1) destination->SetWhiteIsZero(source.IsWhiteIsZero());
  const uint8_t white = bps == 1 && source.IsWhiteIsZero() ? 0x00 : 0xFF;
  // A library that fills around the sheet writes each byte once; otherwise the page is cleared.
  if (libraryFills) {
    block.Reserved[2] = white;
  } else {
    block.Reserved[0] = 0;
    std::memset(destination->GetPtr(), white, destination->GetSize());
  }
  // The spare line under the page reads as zeros, as in a cleared image.
  std::memset(destination->GetPtr() + destination->GetSize(), 0, static_cast<size_t>(sync));
  destination->SetResolution(source.XRes(), source.YRes());
  if (m_Driver) m_Driver->DebugDump(image.get(), "FilterRotMae");

  const int32_t bits = spp == 3 && source.Order() == 1 ? 124 : bps * spp;
  const TorvixImage from{source.GetPtr(), source.Sync(), source.Height(), source.Width(), source.Height(), bits,
                         source.Width()};
  TorvixImage to{destination->GetPtr(),
                 destination->Sync(),
                 destination->Height(),
                 std::min(destination->Width(), block.PaperCx),
                 std::min(destination->Height(), block.PaperCy),
                 bps * spp,
                 destination->Width()};
  int32_t result = reinterpret_cast<TurnFn*>(turn)(&from, &to, &block);
  if (result == 0 && m_Driver && m_Driver->ReadFilterValue("DebugDeskewError", 0) != 0) result = kFailed;
  if (result != 0) {
    if (paperSize) OxaClassLib::WriteTrace("ImageRotate Failed");
    else OxaClassLib::WriteTraceF("ImageRotate Failed (%d)", result);
    return result;
  }
  if (m_Driver) m_Driver->DebugDump(destination.get(), "FilterRotAto");
  image = std::move(destination);
  return 0;
}
