// The page to the application: parameter tags and data messages.
#include "driver/filter/SendImage.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "driver/commands/CommandCore.h"
#include "driver/core/OxaDriverC.h"
#include "driver/core/TraceLog.h"
#include "framework/SDKErrors.h"
#include "framework/queue/SDKMsgBufferC.h"

namespace {

constexpr const char kUnit[] = "Thread";
constexpr int kParameterLine = 737;
constexpr int kDataLine = 841;
constexpr int kNoMessageLine = 860;

enum : int32_t {
  kTagImageWidth = 256,
  kTagImageLength = 257,
  kTagBitsPerSample = 258,
  kTagPhotometric = 262,
  kTagSamplesPerPixel = 277,
  kTagPlanarConfiguration = 284,
};

// The bytes of `from`, every bit inverted, in one pass: inverting the copy after it is made would
// read and write the message a second time.
void CopyInverted(uint8_t* to, const uint8_t* from, size_t n) {
  using Block = uint8_t __attribute__((vector_size(16)));
  size_t i = 0;
  for (; i + sizeof(Block) <= n; i += sizeof(Block)) {
    Block b;
    std::memcpy(&b, from + i, sizeof b);
    b = ~b;
    std::memcpy(to + i, &b, sizeof b);
  }
  for (; i < n; ++i) to[i] = static_cast<uint8_t>(~from[i]);
}

void InvertInPlace(uint8_t* bytes, size_t n) { CopyInverted(bytes, bytes, n); }

std::unique_ptr<SDKMsgDataBaseC> NewMessage(uint32_t bytes) {
  switch (bytes) {
    case kSendMessage8K: return std::unique_ptr<SDKMsgDataBaseC>(new (std::nothrow) SDKMsgDataC<kSendMessage8K>);
    case kSendMessage64K: return std::unique_ptr<SDKMsgDataBaseC>(new (std::nothrow) SDKMsgDataC<kSendMessage64K>);
    default: return std::unique_ptr<SDKMsgDataBaseC>(new (std::nothrow) SDKMsgDataC<kSendMessage1M>);
  }
}

// Fills messages with a stream of bytes and hands each on when full.
class MessageWriter {
 public:
  MessageWriter(FilterOutputC& out, uint32_t capacity) : m_Out(out), m_Capacity(capacity) {}
  // The bytes, every bit inverted when `invert`.
  void Write(const uint8_t* bytes, size_t n, bool invert = false) {
    while (n > 0) {
      if (!m_Message) Start();
      const size_t room = m_Capacity - m_Used;
      const size_t take = std::min(room, n);
      uint8_t* const target = m_Message->GetData() + m_Used;
      if (invert) {
        CopyInverted(target, bytes, take);
      } else {
        std::memcpy(target, bytes, take);
      }
      m_Used += static_cast<uint32_t>(take);
      bytes += take;
      n -= take;
      if (m_Used == m_Capacity) Flush();
    }
  }
  void Flush() {
    if (!m_Message) return;
    m_Message->SetSize(m_Used);
    m_Sent += m_Used;
    m_Used = 0;
    m_Out.Put(std::move(m_Message), kUnit, kDataLine);
  }
  int64_t Sent() const { return m_Sent; }

 private:
  void Start() {
    m_Message = NewMessage(m_Capacity);
    if (!m_Message) TraceAndThrow(kUnit, kNoMessageLine, ZIZ_ERR_NOMEM);
    m_Capacity = m_Message->GetCapacity();
  }
  FilterOutputC& m_Out;
  uint32_t m_Capacity;
  std::unique_ptr<SDKMsgDataBaseC> m_Message;
  uint32_t m_Used = 0;
  int64_t m_Sent = 0;
};

bool IsSendable(int32_t bps, int32_t spp) {
  if (spp == 1) return bps == 1 || bps == 8 || bps == 16;
  if (spp == 3) return bps == 8 || bps == 16;
  return false;
}

// The lines go out as wide as the packing makes them, which may be narrower than the device's line
// (rounded up to four pixels) the page was read with.
int32_t Packed(int32_t target, int32_t extent) { return target > 0 && target < extent ? target : extent; }

}  // namespace

void FilterOutputC::Put(std::unique_ptr<SDKMsgC> item, const char* unit, int line) {
  if (m_Driver.IsDriverEnding()) TraceAndThrow(unit, line, ZIZ_ERR_SOFTWARE);
  m_Driver.PutBuffer(&m_Queue, item);
}

void FilterOutputC::PutLong(int32_t tag, int32_t value, const char* unit, int line) {
  Put(std::make_unique<SDKMsgTagLongC>(tag, value), unit, line);
}

int32_t OutputPhotometric(const TIP& tip) {
  if (tip.SamplesPerPixel == 3) return 2;
  return tip.PhotometricInterpretation == 1 ? 1 : 0;
}

uint8_t WhiteByte(int32_t photometric) { return photometric == 0 ? 0x00 : 0xFF; }

bool SendsInterleaved(const TIP& tip) { return tip.PlanarConfiguration != 2; }

void SendImageParameters(const CTIP& tip, FilterOutputC& out) {
  WriteTraceLog("CustomFilterPages Image Parameter Send");
  // A page read deeper than the application asked (8 bits for the geometry or the binariser)
  // leaves in the format asked for.
  const int32_t bits = tip.TrueBitsPerSample > 0 ? tip.TrueBitsPerSample : tip.BitsPerSample;
  const int32_t samples = tip.TrueSamplesPerPixel > 0 ? tip.TrueSamplesPerPixel : tip.SamplesPerPixel;
  out.PutLong(kTagBitsPerSample, bits, kUnit, kParameterLine);
  out.PutLong(kTagSamplesPerPixel, samples, kUnit, kParameterLine);
  out.PutLong(kTagPhotometric, OutputPhotometric(tip), kUnit, kParameterLine);
  if (samples == 3) {
    out.PutLong(kTagPlanarConfiguration, SendsInterleaved(tip) ? 1 : 2, kUnit, kParameterLine);
  }
  out.PutLong(kTagImageWidth, DeliveredWidth(tip), kUnit, kParameterLine);
  out.PutLong(kTagImageLength, DeliveredLength(tip), kUnit, kParameterLine);
}

int32_t DeliveredWidth(const CTIP& tip) {
  return tip.IsRotated90() ? Packed(tip.AddScaleLength, tip.ImageLength) : Packed(tip.AddScaleWidth, tip.ImageWidth);
}

// A page turned a quarter has as many lines as the device's line had pixels the application gets,
// not the rounding's padding.
int32_t DeliveredLength(const CTIP& tip) {
  return tip.IsRotated90() ? Packed(tip.AddScaleWidth, tip.ImageWidth) : tip.ImageLength;
}

int64_t SendImageShared(CImageInfo& image, const TIP& tip, FilterOutputC& out, SDKMsgBufferC& shared,
                        uint32_t messageBytes) {
  const int32_t width = image.Width();
  const int32_t height = image.Height();
  const int32_t bps = image.Bps();
  const int32_t spp = image.Spp();
  if (!IsSendable(bps, spp) || height <= 0 || width <= 0 || !image.GetPtr()) return -1;
  const int64_t planeLine = spp == 3 ? width * int64_t{bps / 8} : (int64_t{width} * bps + 7) / 8;
  const int64_t lineBytes = planeLine * (spp == 3 ? 3 : 1);
  const bool reorders = spp == 3 && (image.Order() == 1 || !SendsInterleaved(tip));
  if (reorders || image.LinePitch() != lineBytes) return -1;
  const int64_t bytes = lineBytes * height;
  // The band may be a stage's own image anywhere in memory: only lines inside the shared bytes qualify.
  const auto base = reinterpret_cast<uintptr_t>(shared.GetData());
  uint8_t* const first = image.GetPtr();
  const auto at = reinterpret_cast<uintptr_t>(first);
  if (at < base || bytes > int64_t{image.GetSize()} || at - base + static_cast<uint64_t>(bytes) > shared.GetSize()) {
    return -1;
  }
  if (spp == 1 && (OutputPhotometric(tip) == 0) != image.IsWhiteIsZero()) {
    InvertInPlace(first, static_cast<size_t>(bytes));
    image.MarkWhiteIsZero(!image.IsWhiteIsZero());
  }
  // Cut as the messages SendImage fills would be: full ones, the last one shorter.
  const uint32_t capacity =
      messageBytes == kSendMessage8K || messageBytes == kSendMessage64K ? messageBytes : kSendMessage1M;
  const auto offset = static_cast<uint32_t>(at - base);
  for (int64_t done = 0; done < bytes;) {
    const auto n = static_cast<uint32_t>(std::min<int64_t>(capacity, bytes - done));
    std::unique_ptr<SDKMsgDataVarC> item = SDKMsgDataVarC::Create(0);
    if (!item) TraceAndThrow(kUnit, kNoMessageLine, ZIZ_ERR_NOMEM);
    item->AttachBuffer(&shared, offset + static_cast<uint32_t>(done), n);
    out.Put(std::move(item), kUnit, kDataLine);
    done += n;
  }
  return bytes;
}

int64_t SendImage(const CImageInfo& image, const TIP& tip, FilterOutputC& out, uint32_t messageBytes) {
  const int32_t width = image.Width();
  const int32_t height = image.Height();
  const int32_t bps = image.Bps();
  const int32_t spp = image.Spp();
  if (!IsSendable(bps, spp)) TraceAndThrow(kUnit, kDataLine, ZIZ_ERR_UNKNOWN);
  if (height <= 0 || width <= 0) return 0;
  const int64_t sampleBytes = bps / 8;
  const int64_t planeLine = spp == 3 ? width * sampleBytes : (int64_t{width} * bps + 7) / 8;
  const int64_t lineBytes = planeLine * (spp == 3 ? 3 : 1);
  const bool planesInImage = spp == 3 && image.Order() == 1;
  // The bytes each line reads must lie inside the image's buffer.
  const int64_t pitch = image.LinePitch();
  const int64_t readPerLine = planesInImage ? int64_t{image.Sync()} * 2 + planeLine : lineBytes;
  if (!image.GetPtr() || pitch < readPerLine || (planesInImage && image.Sync() < planeLine) ||
      pitch * (height - 1) + readPerLine > int64_t{image.GetSize()}) {
    TraceAndThrow(kUnit, kDataLine, ZIZ_ERR_SOFTWARE);
  }

  // The pipeline works on grey levels black-is-zero whatever the page came as: every one-sample
  // image leaves in the photometric the application was told.
  const bool invert = spp == 1 && (OutputPhotometric(tip) == 0) != image.IsWhiteIsZero();
  const bool wantPlanes = spp == 3 && !SendsInterleaved(tip);
  const bool direct = !invert && !planesInImage && !wantPlanes;
  // Only a reordering goes through a line of its own.
  std::vector<uint8_t> line(direct || invert ? 0 : static_cast<size_t>(lineBytes));
  MessageWriter writer(out, messageBytes);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* source = image.GetPtr() + pitch * y;
    if (direct || invert) {
      writer.Write(source, static_cast<size_t>(lineBytes), invert);
      continue;
    }
    if (planesInImage && wantPlanes) {
      for (int32_t p = 0; p < 3; ++p) {
        std::memcpy(line.data() + p * planeLine, source + int64_t{p} * image.Sync(), planeLine);
      }
    } else if (wantPlanes) {
      // Interleaved samples to three plane lines.
      for (int32_t p = 0; p < 3; ++p) {
        uint8_t* plane = line.data() + p * planeLine;
        for (int32_t x = 0; x < width; ++x) {
          std::memcpy(plane + x * sampleBytes, source + (int64_t{x} * 3 + p) * sampleBytes, sampleBytes);
        }
      }
    } else {
      // Three plane lines to interleaved samples.
      for (int32_t p = 0; p < 3; ++p) {
        const uint8_t* plane = source + int64_t{p} * image.Sync();
        for (int32_t x = 0; x < width; ++x) {
          std::memcpy(line.data() + (int64_t{x} * 3 + p) * sampleBytes, plane + x * sampleBytes, sampleBytes);
        }
      }
    }
    writer.Write(line.data(), line.size());
  }
  writer.Flush();
  return writer.Sent();
}

std::unique_ptr<CImageInfo> MakeFillerImage(const CTIP& tip, int32_t lines) {
  const int32_t width = DeliveredWidth(tip);
  if (lines <= 0 || width <= 0 || !IsSendable(tip.BitsPerSample, tip.SamplesPerPixel)) return nullptr;
  std::unique_ptr<CImageInfo> filler;
  try {
    filler = std::make_unique<CImageInfo>(width, lines, tip.BitsPerSample, tip.SamplesPerPixel, 0);
  } catch (...) {
    return nullptr;
  }
  const int32_t photometric = OutputPhotometric(tip);
  // Marked as the application wants it, so that nothing is inverted on the way out.
  filler->SetWhiteIsZero(photometric == 0);
  if (filler->GetPtr()) std::memset(filler->GetPtr(), WhiteByte(photometric), filler->GetSize());
  return filler;
}
