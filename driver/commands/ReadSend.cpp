// Page image data, gamma tables, service data, paper sensor and colour mode through READ(10) and
// SEND(10); the largest transfer of the connection; the one-second value.
#include "driver/commands/ReadSend.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "driver/commands/CommandCore.h"
#include "driver/commands/SenseTable.h"
#include "driver/commands/VendorInquiry.h"
#include "driver/core/BrskDriverC.h"
#include "driver/core/TraceLog.h"
#include "framework/tags/SDKTagBaseC.h"
#include "framework/SDKErrors.h"
#include "platform/time/Clock.h"
#include "platform/ui/KeyState.h"
#include "wire/Bytes.h"

namespace {

constexpr const char kUnit[] = "OxaScsiData";

// Each back-side identification is the front one plus 0x4000, for example 0x9000 and 0xD000 for
// red. FindGammaChannel takes the first row with a matching Number, so the numbers have to stay
// distinct.
constexpr GammaChannelRow kGammaChannels[] = {
    {.Tag = "GammaGrayFront", .Number = 1387, .TransferIdentification = 0x8200},
    {.Tag = "GammaGrayBack", .Number = 1801, .TransferIdentification = 0xC200},
    {.Tag = "GammaRedFront", .Number = 1384, .TransferIdentification = 0x9000},
    {.Tag = "GammaRedBack", .Number = 1798, .TransferIdentification = 0xD000},
    {.Tag = "GammaGreenFront", .Number = 1385, .TransferIdentification = 0x8800},
    {.Tag = "GammaGreenBack", .Number = 1799, .TransferIdentification = 0xC800},
    {.Tag = "GammaBlueFront", .Number = 1386, .TransferIdentification = 0x8400},
    {.Tag = "GammaBlueBack", .Number = 1800, .TransferIdentification = 0xC400},
};

// The service page's two vendor values the driver passes on.
constexpr size_t kVendorValueOffsets[] = {68, 72};
// The limit itself still passes: 2000 and -2000 are reported, 2001 becomes 0.
constexpr int32_t kVendorValueLimit = 2000;
// Has to match the start of VendorUnique in both service page layouts: four dwords and 48 reserved
// bytes make 64.
constexpr size_t kVendorAreaOffset = 64;

constexpr uint8_t kSimulatedFill = 0x80;

// Reads four big-endian bytes as a signed number: FF FF FF F6 gives -10, while 00 00 07 D1 (2001)
// gives 0. The caller must have four bytes left at the offset.
int32_t PlausibleValue(const uint8_t* page, size_t offset) {
  const auto value = static_cast<int32_t>(wire::LoadBE32(page + offset));
  return value > kVendorValueLimit || value < -kVendorValueLimit ? 0 : value;
}

// The key state is a signed 16-bit value whose top bit means "down now", hence the test for a
// negative number.
bool CtrlHeld() { return platform::ui::GetAsyncKeyState(platform::ui::VK_CONTROL) < 0; }

}  // namespace

std::span<const GammaChannelRow> GammaChannels() { return kGammaChannels; }

const GammaChannelRow* FindGammaChannel(uint32_t tagNumber) {
  for (const GammaChannelRow& row : kGammaChannels) {
    if (row.Number == tagNumber) return &row;
  }
  return nullptr;
}

void TimedValueC::Set(int32_t value) {
  m_Value = value;
  m_Tick = platform::GetClock().TickCount();
  m_Valid = true;
}

// A value 999 ms old still counts, one of 1000 ms does not. The flag itself is dropped, so an
// expired value stays invalid until the next Set.
bool TimedValueC::IsValid() {
  if (m_Valid && platform::GetClock().TickCount() - m_Tick >= kTimeoutMs) m_Valid = false;
  return m_Valid;
}

// Returns true on failure, with the code in error; an end of page is reported the same way. No int
// exception gets out, because the catch turns it into the code.
bool OxaDriverC::ReadImageData(uint8_t* buffer, uint32_t count, int32_t* error) {
  int32_t code = 0;
  try {
    ReadImageCDB cdb;
    cdb.Set(ReadImageCDB::TransferLength, count);
    pM->m_PendingSides.SetFront();
    ExecRead(&cdb, buffer, count);
    if (StiDevice().IsSimulated()) {
      // The inner min keeps the unsigned subtraction from wrapping should more than a page be
      // counted as delivered.
      const uint32_t left = pM->m_SimulatedPageSize - std::min(pM->m_SimulatedPageDelivered, pM->m_SimulatedPageSize);
      const uint32_t n = std::min(count, left);
      std::memset(buffer, kSimulatedFill, n);
      pM->m_SimulatedPageDelivered += n;
      // With a page of 1000 bytes, 900 delivered and 300 asked for, 100 bytes are filled, the
      // residue is 200 and the read ends the page. A read that takes exactly the last 100
      // succeeds, and only the next one reports the end.
      if (n < count) {
        pM->m_ShortReadResidue = count - n;
        IsisThrow(kErrEndOfPage);
      }
    }
  } catch (int thrown) {
    code = thrown;
  }
  if (error) *error = code;
  const TIP& window = pM->m_NowImageParameter;
  // One-bit, single-sample data is handed out inverted, so a simulated 0x80 arrives as 0x7F. This
  // stands after the catch so that the bytes of a short last read are inverted too.
  if (buffer && window.BitsPerSample * window.SamplesPerPixel == 1) {
    for (uint32_t i = 0; i < count; ++i) buffer[i] = static_cast<uint8_t>(~buffer[i]);
  }
  return code != 0;
}

// Returns true on failure. A number outside the gamma channels and a channel whose tag is not
// found both give ERR_BAD_ARGUMENT, and no command is sent.
bool OxaDriverC::WriteGammaTable(int32_t tagNumber, int32_t* error) {
  if (error) *error = 0;
  const GammaChannelRow* channel = FindGammaChannel(static_cast<uint32_t>(tagNumber));
  SDKTagBaseC* tag = channel ? FindTag(channel->Number) : nullptr;
  if (!tag) {
    if (error) *error = ERR_BAD_ARGUMENT;
    return true;
  }
  // The nothrow form turns a lack of memory into an error code; std::bad_alloc would pass the
  // handlers for int.
  std::unique_ptr<uint8_t[]> table(new (std::nothrow) uint8_t[kGammaTableSize]);
  if (!table) {
    if (error) *error = ZIZ_ERR_NOMEM;
    return true;
  }
  // Only the low byte of each tag value is kept: 255 stays 255, 300 becomes 44.
  for (uint32_t i = 0; i < kGammaTableSize; ++i) table[i] = static_cast<uint8_t>(tag->GetLong(static_cast<int32_t>(i)));
  return SendGammaData(channel->TransferIdentification, table.get(), error);
}

// The table must hold kGammaTableSize bytes. The block's transfer length is preset to the same
// constant, so only the identification is filled in here.
bool OxaDriverC::SendGammaData(uint16_t identification, const uint8_t* table, int32_t* error) {
  try {
    SendGammaCDB cdb;
    cdb.Set(SendGammaCDB::TransferIdentification, identification);
    ExecWrite(&cdb, table, kGammaTableSize);
    if (error) *error = 0;
    return false;
  } catch (int code) {
    if (error) *error = code;
    return true;
  }
}

// Returns true on success, the opposite of the image and gamma methods. With a null info it only
// refreshes m_ServicePage, which is what SetServiceData needs.
bool OxaDriverC::GetServiceData(ServiceInfo* info) {
  try {
    ReadServiceCDB cdb;
    ReadServiceData page;
    WriteTraceLog("Read Service Data");
    ExecRead(&cdb, static_cast<SDKCmdC*>(&page), kServicePageSize);
    if (info) {
      info->FrontBackOffset = static_cast<int32_t>(page.Get(ReadServiceData::FrontBackOffset));
      info->PaperSupply = static_cast<int32_t>(page.Get(ReadServiceData::PaperSupply));
      info->FrontLightOnTime = static_cast<int32_t>(page.Get(ReadServiceData::FrontLightOnTime));
      info->BackLightOnTime = static_cast<int32_t>(page.Get(ReadServiceData::BackLightOnTime));
      // The previous read's values: the device updates them only after the page has been read once.
      info->VendorValue1 = PlausibleValue(pM->m_ServicePage.data(), kVendorValueOffsets[0]);
      info->VendorValue2 = PlausibleValue(pM->m_ServicePage.data(), kVendorValueOffsets[1]);
    }
    // Must follow the reads of the vendor values above, which want the old page. If ExecRead
    // throws, neither info nor the kept page has changed.
    std::copy_n(page.GetBuffer(), kServicePageSize, pM->m_ServicePage.begin());
    return true;
  } catch (int) {
    return false;
  }
}

// A read-modify-write: the device's page is fetched, three values are replaced and the vendor area
// goes back as it came. FrontBackOffset and the two vendor values of info are not sent.
bool OxaDriverC::SetServiceData(const ServiceInfo* info) {
  if (!info) return true;
  // Without a fresh page the vendor area would go back as zeros and wipe the device's own.
  if (!GetServiceData(nullptr)) return false;
  try {
    SendServiceCDB cdb;
    SendServiceData page;
    const std::span<uint8_t> vendor = page.Bytes(SendServiceData::VendorUnique);
    // The span's size, 64 bytes, sets the length, so the copy runs from byte 64 to the end of the
    // 128-byte kept page.
    std::copy_n(pM->m_ServicePage.begin() + kVendorAreaOffset, vendor.size(), vendor.begin());
    page.Set(SendServiceData::PaperSupply, static_cast<uint32_t>(info->PaperSupply));
    page.Set(SendServiceData::FrontLightOnTime, static_cast<uint32_t>(info->FrontLightOnTime));
    page.Set(SendServiceData::BackLightOnTime, static_cast<uint32_t>(info->BackLightOnTime));
    ExecWrite(&cdb, static_cast<const SDKCmdC*>(&page), 0);
    return true;
  } catch (int) {
    return false;
  }
}

bool OxaDriverC::GetReadPaperCheck() {
  WriteTraceLog("GetReadPaperCheck Start");
  // Declared outside the try so that the answer can still be read after kErrNoPaper was caught.
  ReadPaperCheckCDB cdb;
  PaperCheckData data;
  try {
    ExecRead(&cdb, static_cast<SDKCmdC*>(&data), 0);
    // On a simulated device, holding Ctrl plays the part of a sheet in the feeder.
    if (StiDevice().IsSimulated() && CtrlHeld()) data.Set(PaperCheckData::DocDetected, 1);
  } catch (int code) {
    // No paper is an answer here and falls through to the return; any other code is traced and
    // thrown on to the caller.
    if (code != kErrNoPaper) TraceAndThrow(kUnit, __LINE__, code);
  }
  WriteTraceLog("GetReadPaperCheck End");
  return data.Get(PaperCheckData::DocDetected) != 0;
}

bool OxaDriverC::GetColorMode() {
  WriteTraceLog("GetColorMode Start");
  ReadColorModeCDB cdb;
  ReadColorModeCDBData data;
  // Taken once, so that the simulated result is set and read back for the same side.
  const bool back = pM->m_ReadingBackSide;
  try {
    ExecRead(&cdb, static_cast<SDKCmdC*>(&data), 0);
    if (StiDevice().IsSimulated() && CtrlHeld()) {
      data.Set(back ? ReadColorModeCDBData::ResultBack : ReadColorModeCDBData::ResultFront, 1);
    }
  } catch (int code) {
    if (code != kErrNoPaper) TraceAndThrow(kUnit, __LINE__, code);
  }
  const bool colour = data.Get(back ? ReadColorModeCDBData::ResultBack : ReadColorModeCDBData::ResultFront) != 0;
  WriteTraceLog(colour ? "This page is color" : "This page is binary");
  return colour;
}

uint32_t OxaDriverC::GetMaxTransferBytes(int32_t adapter) {
  (void)adapter;
  OxaDeviceC& device = StiDevice();
  // The fixed STI limit needs a real device, no ASPI selection and an STI object; in all other
  // cases the device's own limit is used.
  if (!device.IsSimulated() && !device.IsAspiSelected() && device.GetSti()) {
    WriteTraceLogF("CONTROL_TYPE_GET_MAXTRANSBYTES return %d", static_cast<int32_t>(kStiMaxTransferBytes));
    return kStiMaxTransferBytes;
  }
  // Over ASPI the framework asked the host adapter for its limit when the device was selected.
  const auto limit = static_cast<int32_t>(device.GetMaxTransfer());
  // A limit of zero, or one that is negative as a signed number, falls back to 65536 bytes.
  return limit > 0 ? static_cast<uint32_t>(limit) : 0x10000;
}

// The model can only lower the common limit, never raise it.
uint32_t BrskDriverC::GetMaxTransferBytes(int32_t adapter) {
  return std::min(OxaDriverC::GetMaxTransferBytes(adapter), kM470MaxTransferBytes);
}
