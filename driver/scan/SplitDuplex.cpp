// Duplex data that the device interleaves: split into the front part, which goes on to the scan
// queue at once, and the back part, which is kept in the back page image buffer and replayed as
// the back side's data after the front side ended.
//
// Interleave kinds: 1 every line pair is {front line, back line}; 2 the bytes alternate, front
// on the even bytes; 4 the device sends one side per message and nothing is split.
#include <algorithm>
#include <cstring>

#include "driver/commands/CommandCore.h"
#include "driver/core/DriverTagValues.h"
#include "driver/core/OxaDriverC.h"
#include "driver/commands/SenseTable.h"
#include "driver/core/TraceLog.h"
#include "framework/SDKErrors.h"

namespace {

constexpr const char kUnit[] = "ScanReadData";
constexpr uint32_t kMessageBytes = 0x100000;
constexpr int32_t kInterleaveLinePairs = 1;
constexpr int32_t kInterleaveBytes = 2;
constexpr int32_t kInterleaveOneSide = 4;

// What the message carries: the kinds of SplitDuplex.
enum SplitKind : int32_t {
  kFrontOnly = 1,
  kBackOnly = 2,
  kBoth = 3,
  kSwapped = 4,
};

// The model's duplex mode (0 to 7) names the kind; its bit 2 does not matter here.
constexpr SplitKind kKindOfMode[4] = {kFrontOnly, kBackOnly, kBoth, kSwapped};

std::unique_ptr<SDKMsgDataBaseC> NewMessage() {
  std::unique_ptr<SDKMsgDataBaseC> message(new (std::nothrow) SDKMsgDataC<kMessageBytes>());
  if (!message) TraceAndThrow(kUnit, __LINE__, ZIZ_ERR_NOMEM);
  message->SetSize(0);
  return message;
}

}  // namespace

void OxaDriverC::SplitDuplexData(std::unique_ptr<SDKMsgDataBaseC>& message, std::unique_ptr<SDKMsgDataBaseC>& front,
                                 std::unique_ptr<SDKMsgDataBaseC>& back, uint32_t frontLineBytes,
                                 uint32_t backLineBytes, int32_t kind) {
  if (!message) IsisThrow(kErrUnknown);
  const int32_t interleave = GetInterleaveKind();
  if (interleave != kInterleaveLinePairs && interleave != kInterleaveBytes && interleave != kInterleaveOneSide) {
    TraceAndThrow(kUnit, __LINE__, kErrControlSoftware);
  }
  if (interleave == kInterleaveOneSide || kind == kFrontOnly) {
    front = std::move(message);
    return;
  }
  // The parts of each unit (a line pair, or a byte pair) and what each side takes of it.
  const bool lines = interleave == kInterleaveLinePairs;
  const uint32_t first = lines ? frontLineBytes : 1;
  const uint32_t second = lines ? backLineBytes : 1;
  const uint32_t unit = first + second;
  if (first == 0 || second == 0) TraceAndThrow(kUnit, __LINE__, kErrControlSoftware);
  const uint32_t units = message->GetSize() / unit;
  std::unique_ptr<SDKMsgDataBaseC> a = NewMessage();  // the first part of each unit
  std::unique_ptr<SDKMsgDataBaseC> b = NewMessage();  // the second part
  if (static_cast<uint64_t>(units) * std::max(first, second) > a->GetCapacity()) {
    TraceAndThrow(kUnit, __LINE__, kErrControlSoftware);
  }
  const uint8_t* in = message->GetData();
  uint8_t* outA = a->GetData();
  uint8_t* outB = b->GetData();
  for (uint32_t u = 0; u < units; ++u) {
    std::memcpy(outA + static_cast<size_t>(u) * first, in, first);
    std::memcpy(outB + static_cast<size_t>(u) * second, in + first, second);
    in += unit;
  }
  a->SetSize(units * first);
  b->SetSize(units * second);
  switch (kind) {
    case kBackOnly:
      front = NewMessage();
      back = std::move(b);
      break;
    case kSwapped:
      front = std::move(b);
      back = std::move(a);
      break;
    default:
      front = std::move(a);
      back = std::move(b);
      break;
  }
  message.reset();
}

void OxaDriverC::SplitDuplex(std::unique_ptr<SDKMsgDataBaseC>& message, bool, bool writeFront, bool writeBack,
                             int32_t kind) {
  if (kind == 0) {
    const int32_t mode = GetDuplexMode();
    if (mode < 0 || mode > 7) TraceAndThrow(kUnit, __LINE__, kErrUnknown);
    kind = kKindOfMode[mode & 3];
  }
  // A device that sends one side per message needs no split, whatever the mode.
  if (GetInterleaveKind() == kInterleaveOneSide) return;
  const uint32_t frontLineBytes = BytesPerLine(true);
  const uint32_t backLineBytes = BytesPerLine(false);
  std::unique_ptr<SDKMsgDataBaseC> front;
  std::unique_ptr<SDKMsgDataBaseC> back;
  SplitDuplexData(message, front, back, frontLineBytes, backLineBytes, kind);
  message = std::move(front);
  auto keep = [&](PageImageBufferC* buffer, const SDKMsgDataBaseC* part, int32_t side, int line, const char* name) {
    if (!buffer || !part || part->GetSize() == 0) return;
    try {
      buffer->Buffer().Write(part->GetData(), part->GetSize());
    } catch (int32_t code) {
      WriteTraceLogF("%s(%d) : %s->Write throw %d (LastError = %d)", kUnit, line, name, code, errno);
      throw;
    }
    pM->m_Spine.m_Replay[side].BytesPerLine = side == 0 ? frontLineBytes : backLineBytes;
  };
  if (writeFront) keep(pM->m_pPageFrontImageBuffer.get(), message.get(), 0, 1010, "pM->m_pPageFrontImageBuffer");
  if (writeBack) keep(pM->m_pPageBackImageBuffer.get(), back.get(), 1, 1022, "pM->m_pPageBackImageBuffer");
}

uint32_t OxaDriverC::MessageFromPageBuffer(int32_t side, std::unique_ptr<SDKMsgDataBaseC>& message) {
  PageImageBufferC* buffer = side == 0 ? pM->m_pPageFrontImageBuffer.get() : pM->m_pPageBackImageBuffer.get();
  if (!buffer) IsisThrow(kErrUnknown);
  SideReplayC& replay = pM->m_Spine.m_Replay[side];
  message = NewMessage();
  CLargeBuffer& stream = buffer->Buffer();
  const uint32_t left = stream.GetSize() - std::min(stream.GetOffset(), stream.GetSize());
  uint32_t take = std::min(left, message->GetCapacity());
  if (pM->m_Spine.m_lCompression != 6 && replay.BytesPerLine > 0) {
    // Whole lines only; a stored tail shorter than a line is not a line.
    take = take / replay.BytesPerLine * replay.BytesPerLine;
    if (left - take < replay.BytesPerLine) replay.Ended = true;
  } else if (take == left) {
    replay.Ended = true;
  }
  if (take > 0) stream.Read(message->GetData(), take);
  message->SetSize(take);
  if (take == 0) message.reset();
  return take;
}

void OxaDriverC::EndSideFromBuffer(bool front, bool back) {
  ScanSpineC& s = pM->m_Spine;
  for (auto [wanted, buffer] : {std::pair{front, pM->m_pPageFrontImageBuffer.get()},
                                std::pair{back, pM->m_pPageBackImageBuffer.get()}}) {
    if (wanted && buffer) buffer->Buffer().Truncate();
  }
  ClearPageImageBuffers(front, back);
  WriteTraceLog("ScanReadData ZIZ_ERR_ENDZONE");
  // A folded sheet's back is part of its front's page: it goes with it.
  if (front && !back && TagOn(*this, "TagSpreadSize")) {
    if (PageImageBufferC* const other = pM->m_pPageBackImageBuffer.get()) other->Buffer().Truncate();
    ClearPageImageBuffers(false, true);
  }
  ++s.m_PagesRead;
  PageProcessingDone(0);
  WriteTraceLog("ScanReadData ZIZ_ERR_ENDZONE");
  IsisThrow(ZIZ_ERR_ENDZONE);
}
