/*
 * Builds images from raw or JPEG page data. The free function copies a raw buffer, works out a
 * missing height or sync from the buffer's size and moves lines apart or together when the pitches
 * differ. The two driver members take the geometry from the TIP, one for a message and one for a
 * large buffer, and both finish with the resolution and then the white-is-zero mark. Bad geometry
 * and failed allocations are thrown as negative codes.
 */
#include "driver/pipeline/CreateImageInfo.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <new>

#include "driver/OxaClassLib/CImageInfo.h"
#include "driver/OxaClassLib/CLargeBuffer.h"
#include "driver/OxaClassLib/ClassLibTrace.h"
#include "driver/OxaClassLib/Tip.h"
#include "driver/core/OxaDriverC.h"
#include "driver/imagelibs/JpegCodec.h"
#include "driver/pipeline/JpegStream.h"
#include "framework/queue/SDKMsgC.h"

std::unique_ptr<CImageInfo> CreateImageInfo(const void* buffer, uint32_t size, int32_t width, int32_t sync,
                                            int32_t height, int32_t bps, int32_t spp, int32_t order) {
  OxaClassLib::WriteTraceF(
      "CreateImageInfo  lpBuffer=0x%08" PRIxPTR "  dwBufferSize=%u  lWidth=%d  lSync=%d  lHeight=%d  lBps=%d  lSpp=%d"
      "  lRGBOrder=%d",
      reinterpret_cast<uintptr_t>(buffer), size, width, sync, height, bps, spp, order);
  // At most one of height and sync may be missing, and then the size must be known to derive it.
  if ((height == 0 && sync == 0) || (size == 0 && (height == 0 || sync == 0))) OXA_THROW(-4433);
  if (width <= 0 || height < 0 || sync < 0 || spp <= 0 || bps <= 0) OXA_THROW(-4433);
  if (height == 0 || sync == 0) {
    if (order != 1) {
      // No message box on a worker thread: the trace line and the code.
      OxaClassLib::WriteTraceF("CreateImageInfo: no height or sync for order %d", order);
      OXA_THROW(-4433);
    }
    // For 60000 bytes, 3 samples and a sync of 100 this gives 200 lines. The sync counts one
    // sample's row, and a remainder is dropped.
    if (height == 0) height = static_cast<int32_t>(size / (uint64_t{uint32_t(spp)} * uint32_t(sync)));
    if (height == 0) OXA_THROW(-4433);
    if (sync == 0) sync = static_cast<int32_t>(size / (uint64_t{uint32_t(spp)} * uint32_t(height)));
    if (sync == 0) OXA_THROW(-4433);
  }
  std::unique_ptr<CImageInfo> image(new (std::nothrow) CImageInfo);
  if (!image) OXA_THROW(-4500);
  image->Create(width, sync, height, bps, spp, order);
  // Without data the caller still gets the created image, with nothing copied into it.
  if (!buffer || size == 0) return image;
  const auto* in = static_cast<const uint8_t*>(buffer);
  // The pitch the buffer really has, which can differ from the image's: 20200 bytes for 200
  // interleaved lines make 101, where the image may use 104. Such a buffer cannot be copied in one
  // block.
  const uint64_t bufferPitch = size / (uint64_t{uint32_t(height)} * (order == 1 ? uint32_t(spp) : 1u));
  if (bufferPitch == static_cast<uint64_t>(image->Sync())) {
    std::memcpy(image->GetPtr(), in, std::min<uint64_t>(size, image->GetSize()));
    return image;
  }
  OxaClassLib::WriteTraceF("CreateImageInfo adjust sync (pImg->Sync()=%d, lBufSync=%" PRIu64 ")", image->Sync(),
                           bufferPitch);
  // Each plane's row counts as a line of its own here: 200 lines of 3 planes make 600 copies.
  const uint64_t lines = uint64_t{uint32_t(height)} * (order == 1 ? uint32_t(spp) : 1u);
  // The shorter pitch limits the copy, so it neither runs into the next image line nor takes bytes
  // of the next buffer line.
  const uint64_t copy = std::min<uint64_t>(bufferPitch, static_cast<uint64_t>(image->Sync()));
  for (uint64_t i = 0; i < lines; ++i) std::memcpy(image->GetPtr() + i * image->Sync(), in + i * bufferPitch, copy);
  return image;
}

namespace {

// Divides the resolution by the scale: 600/1 with a percentage of 2/1 gives 300. A percentage
// whose numerator is not positive counts as 1/1, and denominators below 1 count as 1, so nothing
// divides by zero.
void SetPageResolution(CImageInfo& image, const TIP& tip) {
  auto scaled = [](const TipRational& resolution, const TipRational& percentage) -> int32_t {
    const int64_t rn = resolution.Numerator, rd = std::max(resolution.Denominator, 1);
    const int64_t pn = percentage.Numerator > 0 ? percentage.Numerator : 1;
    const int64_t pd = percentage.Numerator > 0 ? std::max(percentage.Denominator, 1) : 1;
    return static_cast<int32_t>(rn * pd / (rd * pn));
  };
  image.SetResolution(scaled(tip.XResolution, tip.ImageWidthPercentage),
                      scaled(tip.YResolution, tip.ImageLengthPercentage));
}

// The image's data are inverted only when its mark changes, so a fresh image takes the mark alone.
void MarkWhiteIsZero(CImageInfo& image, const TIP& tip) {
  if (tip.PhotometricInterpretation == 0 && !image.IsWhiteIsZero()) {
    image.Invert();
    image.SetWhiteIsZero(true);
  }
}

constexpr int32_t kCompressionJpeg = 6;

// The page's JPEG stream read whole, its size set from the TIP, decoded.
std::unique_ptr<CImageInfo> ImageFromJpegBuffer(CLargeBuffer& buffer, const TIP& tip) {
  const uint32_t bytes = buffer.GetSize();
  if (bytes == 0) OXA_THROW(-4433);
  std::unique_ptr<uint8_t[]> stream(new (std::nothrow) uint8_t[bytes]);
  if (!stream) OXA_THROW(-4500);
  // The read must start at the first byte, wherever the buffer's position was left.
  buffer.SetPointer(0, nullptr, 0);
  if (!buffer.Read(stream.get(), bytes)) OXA_THROW(-4546);
  // The size is written into the stream before the codec gets it, as PutData works on these same
  // bytes.
  SetJpegImageSize(stream.get(), bytes, tip.ImageWidth, tip.ImageLength);
  CJpegDecomp codec;
  codec.SetBlankPageSize(tip.ImageWidth, tip.ImageLength);
  codec.PutData(stream.get(), bytes);
  codec.Finish();
  std::unique_ptr<CImageInfo> image = codec.TakeImage();
  // Callers use the result without a null test, so a decode that left no image ends here.
  if (!image) OXA_THROW(-4433);
  return image;
}

}  // namespace

// Returns null for a missing or empty message or a missing TIP, but throws on unusable geometry,
// so a caller has to handle both.
std::unique_ptr<CImageInfo> OxaDriverC::CreateImageInfoFromMsg(const SDKMsgDataBaseC* message, const TIP* pTIP) {
  if (!message || message->GetSize() < 1 || !pTIP) return nullptr;
  const int32_t samples = pTIP->TrueSamplesPerPixel > 0 ? pTIP->TrueSamplesPerPixel : 1;
  const int32_t transfer = pTIP->TransferWidthSync;
  if (transfer <= 0) OXA_THROW(-4433);
  // Interleaved colour takes three bytes per pixel; other data round the transfer width up to a
  // multiple of 4, so 101 becomes 104. CreateImageInfo then evens out the difference from the
  // message's own pitch.
  const int32_t sync = samples == 3 && pTIP->PlanarConfiguration == 1 ? 3 * pTIP->ImageWidth : (transfer + 3) / 4 * 4;
  // The line count comes from the data, not from the TIP: 744000 bytes with a transfer width of
  // 2480 and 3 samples are 100 lines.
  const auto height = static_cast<int32_t>(message->GetSize() / (uint64_t{uint32_t(transfer)} * uint32_t(samples)));
  if (height == 0) OXA_THROW(-4433);
  auto image = CreateImageInfo(message->GetData(), message->GetSize(), pTIP->ImageWidth, sync, height,
                               pTIP->BitsPerSample, samples, pTIP->PlanarConfiguration == 1 ? 0 : 1);
  SetPageResolution(*image, *pTIP);
  MarkWhiteIsZero(*image, *pTIP);
  return image;
}

std::unique_ptr<CImageInfo> OxaDriverC::CreateImageInfoFromBuffer(CLargeBuffer& buffer, const TIP* pTIP) {
  if (!pTIP) OXA_THROW(-4433);
  if (pTIP->Compression == kCompressionJpeg) {
    std::unique_ptr<CImageInfo> image = ImageFromJpegBuffer(buffer, *pTIP);
    SetPageResolution(*image, *pTIP);
    MarkWhiteIsZero(*image, *pTIP);
    return image;
  }
  if (pTIP->TransferWidthSync <= 0) OXA_THROW(-4433);
  const uint32_t bytes = buffer.GetSize();
  const bool interleaved = pTIP->PlanarConfiguration == 1 || pTIP->PlanarConfiguration == 5000;
  const int32_t spp = pTIP->SamplesPerPixel > 0 ? pTIP->SamplesPerPixel : 1;
  // Here the transfer width of interleaved data already spans all samples, unlike in
  // CreateImageInfoFromMsg, which multiplies it by the sample count. Only separate planes are
  // multiplied.
  const uint64_t perLine = uint64_t{uint32_t(pTIP->TransferWidthSync)} * (interleaved ? 1u : uint32_t(spp));
  const auto lines = static_cast<int32_t>(bytes / perLine);
  if (lines == 0) OXA_THROW(-4433);
  std::unique_ptr<CImageInfo> image(new (std::nothrow) CImageInfo);
  if (!image) OXA_THROW(-4500);
  image->Create(pTIP->ImageWidth, pTIP->TransferWidthSync, lines, pTIP->BitsPerSample, spp, interleaved ? 0 : 1);
  buffer.SetPointer(0, nullptr, 0);
  // Bounded by the image's memory and by the whole lines, so a partial last line stays unread.
  buffer.Read(image->GetPtr(), static_cast<uint32_t>(std::min<uint64_t>(image->GetSize(), static_cast<uint64_t>(lines) * perLine)));
  // Single-sample 1-bit pages get the mark whatever the photometric setting says, so
  // MarkWhiteIsZero below finds it set and does not invert them again.
  if (pTIP->BitsPerSample == 1 && spp == 1) {
    image->Invert();
    image->SetWhiteIsZero(true);
  }
  SetPageResolution(*image, *pTIP);
  MarkWhiteIsZero(*image, *pTIP);
  return image;
}
