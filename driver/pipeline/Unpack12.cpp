// FltUnpack12: the device's packed 12-bit samples become 16-bit words.


#include "driver/OxaClassLib/Tip.h"
#include "driver/core/OxaDriverC.h"
#include "driver/pipeline/PipelineStages.h"

// Two samples share three bytes: 0x21 0x43 0x65 gives 0x321 and then 0x654. Samples at even
// positions fill the first half of the output and those at odd positions the second. With a count
// of 5, half is 3, so samples 0, 2, 4 go to words 0 to 2 and samples 1, 3 to words 3 and 4.
void Unpack12Line(const uint8_t* in, uint16_t* out, int32_t count) {
  if (count <= 0) return;
  const int32_t half = (count + 1) / 2;
  for (int32_t i = 0; i + 1 < count; i += 2) {
    const uint8_t* b = in + (i / 2) * 3;
    out[i / 2] = static_cast<uint16_t>((b[0] | b[1] << 8) & 0xFFF);
    out[half + i / 2] = static_cast<uint16_t>((b[1] | b[2] << 8) >> 4);
  }
  if (count % 2 != 0) {
    const uint8_t* b = in + (count / 2) * 3;
    out[count / 2] = static_cast<uint16_t>((b[0] | b[1] << 8) & 0xFFF);
  }
}

OxaDriverC::ImagePtr OxaDriverC::FltUnpack12(ImagePtr image, CTIP*, int32_t) {
  if (!image || image->Bps() != 12) return image;
  // With order 1 each sample has lines of its own, so a line holds Width samples and there are
  // Height times Spp lines. Otherwise one line holds the samples of all channels.
  const bool planes = image->Order() == 1;
  const int32_t samples = planes ? image->Width() : image->Width() * image->Spp();
  const int32_t planeLines = planes ? image->Spp() : 1;
  // Every line's packed samples must lie inside the buffer.
  const int64_t packed = (3 * int64_t{samples} + 1) / 2;
  const int64_t lines = int64_t{image->Height()} * planeLines;
  // Five samples need (15 + 1) / 2 = 8 bytes. The last line needs just its packed bytes, not a
  // full Sync.
  if (packed > image->Sync() || (lines > 0 && (lines - 1) * image->Sync() + packed > image->GetSize())) {
    OXA_THROW(-4433);
  }
  auto unpacked = std::make_unique<CImageInfo>(image->Width(), image->Height(), 16, image->Spp(), image->Order());
  unpacked->SetResolution(image->XRes(), image->YRes());
  if (image->IsWhiteIsZero()) {
    unpacked->Invert();
    unpacked->SetWhiteIsZero(true);
  }
  const uint8_t* in = image->GetPtr();
  uint8_t* out = unpacked->GetPtr();
  // Lines of the new image start on 4-byte boundaries: the words are written in place.
  for (int64_t i = 0; i < lines; ++i) {
    Unpack12Line(in + i * image->Sync(), reinterpret_cast<uint16_t*>(out + i * unpacked->Sync()), samples);
  }
  return unpacked;
}
