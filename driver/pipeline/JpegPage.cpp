/*
 * Carries a JPEG page from the device's data list to the message handed on. JpegPageProcess
 * gathers the list into one message and passes it to RunRotaryJpeg, which repairs the stream in
 * place and then either returns it as it is or sends it through a codec and returns the codec's
 * output. Messages pass by unique_ptr, so each step owns the page until it hands it on.
 * CreateBlankJpegMsgData uses the same codec sequence, PutData, Finish, then Output, for a white
 * page.
 */
#include "driver/pipeline/JpegPage.h"

#include <cstdio>
#include <cstring>

#include "driver/OxaClassLib/CLargeBuffer.h"
#include "driver/OxaClassLib/CRegistryKey.h"
#include "driver/OxaClassLib/ClassLibTrace.h"
#include "driver/OxaClassLib/Tip.h"
#include "driver/core/DriverMembersC.h"
#include "driver/core/OxaDriverC.h"
#include "driver/filter/MsgDataList.h"
#include "driver/imagelibs/JpegCodec.h"
#include "driver/imagelibs/JpegHeader.h"
#include "driver/pipeline/CFltJpegPage.h"
#include "driver/pipeline/CreateMsgData.h"
#include "driver/pipeline/JpegMarkers.h"
#include "driver/pipeline/PipelineDebug.h"

namespace {

constexpr int32_t kErrReadFailed = -4546;
// An APP0 segment and an end marker.
constexpr uint32_t kRepairRoom = CJpegAPP0::kLength + 2;

int32_t Dpi(const TipRational& r) { return r.Denominator ? r.Numerator / r.Denominator : 0; }

// Data that starts 0xFF 0xFF has no SOI in front: it skips the repair and always goes through a
// codec.
bool IsBlock(const SDKMsgDataBaseC& message) {
  return message.GetSize() >= 2 && message.GetData()[0] == 0xFF && message.GetData()[1] == 0xFF;
}

// Takes the caller's line, since __LINE__ in here would name this function in the trace.
[[noreturn]] void NoMemory(int line) {
  OxaClassLib::WriteTraceF("%s(%d) : ZIZ_ERR_NOMEM", __FILE__, line);
  OXA_THROW(ZIZ_ERR_NOMEM);
}

// The codec's encoded stream as a new message.
std::unique_ptr<SDKMsgDataBaseC> MessageFromOutput(CLargeBuffer& output) {
  const uint32_t size = output.GetSize();
  if (size == 0) NoMemory(__LINE__);
  std::unique_ptr<SDKMsgDataBaseC> message = CreateSDKMsgDataCWithRetry(size);
  if (!message) NoMemory(__LINE__);
  // Back to the start, so that the read returns the stream from its first byte.
  output.SetPointer(0, nullptr, 0);
  if (!output.Read(message->GetData(), size)) OXA_THROW(kErrReadFailed);
  return message;
}

// A message the repair may write into: its own bytes, with room after the stream.
std::unique_ptr<SDKMsgDataBaseC> WithRoom(std::unique_ptr<SDKMsgDataBaseC> message) {
  const uint32_t size = message->GetSize();
  // Copies only when it must: a message with a non-null GetBuffer(), or with fewer than 20 spare
  // bytes (an APP0 of 18 and an EOI of 2), is replaced by a larger one.
  if (!message->GetBuffer() && uint64_t{message->GetCapacity()} >= uint64_t{size} + kRepairRoom) return message;
  std::unique_ptr<SDKMsgDataBaseC> copy = CreateSDKMsgDataCWithRetry(size + kRepairRoom);
  if (!copy) NoMemory(__LINE__);
  std::memcpy(copy->GetData(), message->GetData(), size);
  // The size covers the stream alone; the room behind it must not count as page data.
  copy->SetSize(size);
  return copy;
}

}  // namespace

// The registry value called `name` is both switch and counter: 0 or absent writes nothing, while 3
// under "JpegInDebug" writes JpegInDebug003.jpg and leaves 4 for the next page.
void OxaDriverC::DebugDumpJpeg(const SDKMsgDataBaseC* message, const char* name) {
  CRegistryKey* key = pM ? pM->m_GeneralKey.get() : nullptr;
  if (!message || !key || !key->IsOpen()) return;
  const uint32_t n = key->ReadDwordDefault(name, 0);
  if (n == 0) return;
  char file[128];
  std::snprintf(file, sizeof file, "%s%03u.jpg", name, n);
  // A file that cannot be written is skipped; the counter moves on all the same.
  WriteTempFile(file, message->GetData(), message->GetSize());
  key->WriteDword(n + 1, name);
}

std::unique_ptr<SDKMsgDataBaseC> OxaDriverC::JpegPageProcess(SDKMsgDataListC* data, CTIP* pTIP,
                                                             const ShadingRecord* unused, CMultiScanList* list) {
  // Set before GetAllData, so that the gathered message has room for the repair; SetSize below
  // then limits the size to the page's own bytes.
  data->SetPadding(kJpegPagePadding);
  const uint64_t total = data->GetTotal();
  std::unique_ptr<SDKMsgDataBaseC> message = data->GetAllData();
  if (!message) NoMemory(__LINE__);
  message->SetSize(static_cast<uint32_t>(total));
  return RunRotaryJpeg(std::move(message), pTIP, unused, list);
}

std::unique_ptr<SDKMsgDataBaseC> OxaDriverC::RunRotaryJpeg(std::unique_ptr<SDKMsgDataBaseC> message, CTIP* pTIP,
                                                           const ShadingRecord*, CMultiScanList* list) {
  if (!message) NoMemory(__LINE__);
  DebugDumpJpeg(message.get(), "JpegInDebug");
  if (message->GetSize() >= 2 && !IsBlock(*message)) {
    message = WithRoom(std::move(message));
    // The capacity given is the size plus the room WithRoom guarantees, which may be less than the
    // message really has.
    const uint32_t size = RepairJpegStream(message->GetData(), message->GetSize(), message->GetSize() + kRepairRoom,
                                           Dpi(pTIP->XResolution), Dpi(pTIP->YResolution), pTIP->ImageWidth,
                                           pTIP->ImageLength);
    message->SetSize(size);
  }
  std::unique_ptr<COxaJpgDC> codec;
  // The filter codec is chosen first, for blocks too. A block that needs no filter is still
  // decoded and encoded; any other page without a filter keeps its repaired stream untouched.
  if (pTIP->IsJpegFilterNeeded()) {
    codec = std::make_unique<CFltJpegPage>(*this, pTIP, list);
  } else if (IsBlock(*message)) {
    codec = std::make_unique<COxaJpgDC>(oxajpgdc::kDecodeAndEncode);
  }
  if (codec) {
    codec->SetBlankPageSize(pTIP->ImageWidth, pTIP->ImageLength);
    OxaClassLib::WriteTrace("RunRotaryJpeg start");
    codec->PutData(message->GetData(), message->GetSize());
    codec->Finish();
    OxaClassLib::WriteTrace("RunRotaryJpeg end");
    message = MessageFromOutput(codec->Output());
  }
  // Dumped after the codec step, so the file holds exactly what the caller receives.
  DebugDumpJpeg(message.get(), "JpegOutDebug");
  return message;
}

// The codec is fed a built-in header in place of page data; the page's size and format come from
// the constructor's arguments.
std::unique_ptr<SDKMsgDataBaseC> CreateBlankJpegMsgData(int32_t width, int32_t length, int32_t bps, int32_t spp) {
  CJpegBlankPage codec(width, length, bps, spp);
  codec.PutData(kBuiltInJpegHeader.data(), kBuiltInJpegHeaderBytes);
  codec.Finish();
  return MessageFromOutput(codec.Output());
}
