// The page's rotation and deskew processing: the device's corners of the page are read once per
// side and handed to the filter stage with the page.
#include "driver/scan/DeskewSizeDetect.h"

#include <new>

#include "driver/commands/CommandCore.h"
#include "driver/core/DriverTagValues.h"
#include "driver/core/TraceLog.h"
#include "wire/Bytes.h"

namespace {

constexpr const char kUnit[] = "ScanCommon";
constexpr int kReadFailedLine = 1494;
constexpr int kNoRecordLine = 1500;

int32_t Word(const uint8_t (&data)[kDeskewDataLength], int k) {
  return static_cast<int32_t>(wire::LoadBE32(data + 4 * k));
}

}  // namespace

std::array<uint8_t, 10> DeskewSizeDetectCdb() {
  std::array<uint8_t, 10> cdb{};
  cdb[0] = 0x28;
  cdb[2] = kDeskewDataType;
  wire::StoreBE16(cdb.data() + 4, kDeskewIdentification);
  wire::StoreBE24(cdb.data() + 6, kDeskewDataLength);
  return cdb;
}

DESKEW_INFO ParseDeskewSizeDetectData(const uint8_t (&data)[kDeskewDataLength]) {
  DESKEW_INFO info;
  info.leftTop = {Word(data, 0), Word(data, 1)};
  info.rightTop = {Word(data, 2), Word(data, 3)};
  info.leftBottom = {Word(data, 4), Word(data, 5)};
  info.rightBottom = {Word(data, 6), Word(data, 7)};
  info.slantVector = {Word(data, 8), Word(data, 9)};
  info.isPrecise = 1;
  return info;
}

std::unique_ptr<SDKMsgC> DeskewInfoMsgC::Clone() const {
  std::unique_ptr<DESKEW_INFO> copy(new (std::nothrow) DESKEW_INFO(*m_Info));
  if (!copy) return nullptr;
  return std::unique_ptr<SDKMsgC>(new (std::nothrow) DeskewInfoMsgC(std::move(copy)));
}

bool OxaDriverC::ImageRotDeskewProccess(bool send) {
  DriverMembersC& m = *pM;
  if (!m.m_DeskewByDevice) return true;
  // The device measures the page once it has been read to its end: the size first.
  SizeNoticeStep();
  DESKEW_INFO& record = m.m_DeskewInfo[m.m_ReadingBackSide ? 1 : 0];
  const int32_t resolution = TagDpi(*this, "XResolution");
  const bool full = m.m_ReSampling.IsFull();
  if (!record.isPrecise) {
    const std::array<uint8_t, 10> cdb = DeskewSizeDetectCdb();
    uint8_t data[kDeskewDataLength] = {};
    try {
      ExecRead(cdb.data(), data, kDeskewDataLength);
    } catch (int32_t code) {
      WriteTraceLogF("ImageRotDeskewProccess Error %d", code);
      TraceAndThrow(kUnit, kReadFailedLine, code);
    }
    // The device measures across its whole width, and down from the first line it read: the page
    // starts at the window's left edge (and at the document cut from it). A kept sheet read again
    // starts where the re-scan window lies in the first window, and across, the first window
    // starts at its own left edge of the device's width. The corners are in the device's unit.
    const SentWindowC& window = m.m_ScanSetup.m_LastWindow;
    const WindowRectC& first = m.m_ScanSetup.m_SavedWindow[m.m_ReadingBackSide ? 1 : 0];
    const int64_t unit = GetBaseUnit();
    const auto inUnits = [&](const SDKRatC& inches) {
      return inches.m_Den != 0 ? static_cast<int32_t>(int64_t{inches.m_Num} * unit / inches.m_Den) : 0;
    };
    const int32_t offsetX = full ? first.Left + inUnits(m.m_DeskewOffsetRatioX) : m.m_DeskewOffsetX + window.Left;
    const int32_t offsetY = full ? inUnits(m.m_DeskewOffsetRatioY) : m.m_DeskewOffsetY;
    record = ParseDeskewSizeDetectData(data);
    for (DeskewPoint* corner : {&record.leftTop, &record.rightTop, &record.leftBottom, &record.rightBottom}) {
      corner->x -= offsetX;
      corner->y -= offsetY;
    }
    // The device reports in the unit the driver told it, not at the scan's resolution.
    record.resolution = unit > 0 ? static_cast<int32_t>(unit) : resolution;
    if (IsTraceLogOn()) {
      WriteTraceLogF("ImageRotDeskewProccess corners (%d,%d) (%d,%d) (%d,%d) (%d,%d), less (%d,%d), at %d",
                     record.leftTop.x, record.leftTop.y, record.rightTop.x, record.rightTop.y, record.leftBottom.x,
                     record.leftBottom.y, record.rightBottom.x, record.rightBottom.y, offsetX, offsetY,
                     record.resolution);
    }
  }
  if (send) {
    std::unique_ptr<DESKEW_INFO> copy(new (std::nothrow) DESKEW_INFO(record));
    if (!copy) TraceAndThrow(kUnit, kNoRecordLine, ZIZ_ERR_NOMEM);
    if (full && (m.m_RotationCode == 2 || m.m_RotationCode == 3)) {
      for (DeskewPoint* corner : {&copy->leftTop, &copy->rightTop, &copy->leftBottom, &copy->rightBottom}) {
        corner->x -= m.m_DeskewOffsetX;
        corner->y -= m.m_DeskewOffsetY;
      }
    }
    PutPageItem(std::make_unique<DeskewInfoMsgC>(std::move(copy)));
  }
  return true;
}
