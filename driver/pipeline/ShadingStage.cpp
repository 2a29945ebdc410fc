// FltShading: the page's shading record into the index's CShading, then the correction.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "driver/OxaClassLib/CLightAdjFile.h"
#include "driver/OxaClassLib/Tip.h"
#include "driver/core/OxaDriverC.h"
#include "driver/pipeline/PipelineDebug.h"
#include "driver/pipeline/PipelineStages.h"
#include "driver/pipeline/Shading.h"
#include "driver/pipeline/ShadingRecord.h"

namespace {

// One side's line of a table as 16-bit elements: bytes widen, 16-bit words are read as they are,
// and packed 12-bit samples are unpacked and de-interleaved as FltUnpack12 arranges the image,
// every table line alike.
std::vector<uint16_t> TableLine(const ShadingRecord& record, int32_t word, bool back, int32_t bits) {
  // A word outside the record's tables is treated like a line the device did not deliver.
  const uint8_t* table = word >= 0 && word < ShadingRecord::kTables ? record.Tables[word] : nullptr;
  if (!table || record.LineBytes <= 0) OXA_THROW(-4433);
  const uint8_t* line = table + (back ? record.LineBytes : 0);
  const size_t bytes = static_cast<size_t>(record.LineBytes);
  std::vector<uint16_t> out;
  if (bits == 8) {
    out.assign(line, line + bytes);
  } else if (bits == 16) {
    // An odd last byte is dropped. The copy goes through memcpy because the byte pointer need not
    // be aligned for 16-bit reads.
    out.resize(bytes / 2);
    std::memcpy(out.data(), line, out.size() * 2);
  } else {
    // Three bytes hold two samples, so a 7500-byte line gives 5000 elements; a remainder too small
    // for a sample is dropped.
    out.resize(bytes * 8 / 12);
    Unpack12Line(line, out.data(), static_cast<int32_t>(out.size()));
  }
  return out;
}

// Even elements to the first half, odd ones to the second.
std::vector<uint16_t> Deinterleave(const std::vector<uint16_t>& in) {
  std::vector<uint16_t> out(in.size());
  // The first half takes the extra element of an odd count: five elements come out in the order 0,
  // 2, 4, 1, 3.
  const size_t half = (in.size() + 1) / 2;
  for (size_t i = 0; i < in.size(); ++i) out[i % 2 == 0 ? i / 2 : half + i / 2] = in[i];
  return out;
}

std::vector<uint16_t> CurveRecord(CLightAdjFile& file, uint8_t kind) {
  uint32_t length = 0;
  // The length is in bytes, and less than one 16-bit entry counts as no record. The throw lands in
  // FltShading's light curve handler, which goes on without the curve.
  if (!file.FindRecord(kind, 600, 1, length) || length < 2) OXA_THROW(-4514);
  std::vector<uint16_t> curve(length / 2);
  if (!file.ReadData(curve.data(), static_cast<uint32_t>(curve.size() * 2))) OXA_THROW(-4514);
  return curve;
}

}  // namespace

OxaDriverC::ImagePtr OxaDriverC::FltShading(ImagePtr image, CTIP* pTIP, const ShadingRecord* shading) {
  if (!image || !shading || pTIP->IsShadingOff() || ReadFilterValue("Shading Cancel", 0) != 0) return image;
  const int32_t recordBits = pTIP->BitsPerSample;
  if (recordBits != 8 && recordBits != 12 && recordBits != 16) OXA_THROW(-4433);
  // The object is kept per filter index, so the maxima below are read only when it is made, not
  // for each page.
  std::unique_ptr<CShading>& object = FilterStages(pTIP->nFilterIndex).shading;
  if (!object) {
    if (recordBits == 8) {
      object = MakeStageObject<CShading>(
          static_cast<int32_t>(ReadFilterValue("Shading White Max", 255)),
          static_cast<int32_t>(ReadFilterValue("Shading Red Max", 243)),
          static_cast<int32_t>(ReadFilterValue("Shading Green Max", 255)),
          static_cast<int32_t>(ReadFilterValue("Shading Blue Max", 255)));
    } else {
      // The zero targets make no channel tables, so the fill and load helpers below do nothing for
      // them.
      object = MakeStageObject<CShading>(4095, 0, 0, 0);
    }
  }
  CShading& sh = *object;
  const int32_t bits = recordBits == 16 ? pTIP->UsedBitsPerSample : image->Bps();
  // The ratio is image resolution over table resolution, cross-multiplied in 64 bits: a 300/1
  // image with 600/1 tables gives 300/600, which keeps every second element. Products that do not
  // fit 32 bits are refused before the narrowing.
  const int64_t num = int64_t{pTIP->XResolution.Numerator} * std::max(shading->Resolution.Denominator, 1);
  const int64_t den = int64_t{std::max(pTIP->XResolution.Denominator, 1)} * shading->Resolution.Numerator;
  if (num <= 0 || den <= 0 || num > INT32_MAX || den > INT32_MAX) OXA_THROW(-4433);
  // This has to come before any table data is set, because tables are resampled at that moment
  // with the ratio given here.
  sh.Configure(image->Width(), bits, image->Spp(), static_cast<int32_t>(num), static_cast<int32_t>(den));

  const ShadingTableWords& words = pTIP->IsShadingSecondSet() ? kShadingSecondSet : kShadingFirstSet;
  const bool back = !pTIP->IsFrontSide();
  const bool debug = ReadFilterValue("ShadingDebug", 0) != 0;
  // Reads by the record's own depth, which can differ from the bits the correction was configured
  // with.
  auto line = [&](int32_t word) { return TableLine(*shading, word, back, recordBits); };
  sh.Black().SetData(line(words.black), {});
  if (debug) WriteElementDump("ShBlack.txt", sh.Black().Data().data(), sh.Black().Data().size());
  // The object outlives the page, so a light curve position left by an earlier page is cleared
  // here.
  sh.SetCurveIndex(-1, 0);

  auto fill = [&](int32_t k) {
    // The length comes from the main table, so that table must be loaded before any channel is
    // filled.
    if (CShadingTable* table = sh.Channel(k)) table->Fill(255, sh.Main().Data().size());
  };
  auto load = [&](int32_t k, int32_t word) {
    if (CShadingTable* table = sh.Channel(k)) table->SetData(line(word), {});
  };
  const int32_t dropout = pTIP->GetDropout();
  const int32_t emphasis = pTIP->GetColorEmphasis();
  if ((dropout >= 1 && dropout <= 3) || (emphasis >= 1 && emphasis <= 3)) {
    // Dropout wins when both settings name a colour. Colours count from 1 and the word arrays from
    // 0: dropout 2 in the first set reads word 5.
    const bool isDropout = dropout >= 1 && dropout <= 3;
    const int32_t colour = isDropout ? dropout : emphasis;
    const auto& lines = isDropout ? words.whiteDropout : words.whiteEmphasis;
    sh.Main().SetData(line(lines[colour - 1]), {});
    // The other channels pass white; the colour's own channel is corrected by its line, so that a
    // colour page never meets a channel table left from another page.
    for (int32_t k = 0; k < 3; ++k) {
      if (k != colour - 1) fill(k);
    }
    load(colour - 1, lines[colour - 1]);
  } else if (pTIP->IsDetectWaku() && recordBits != 8) {
    // Any error code thrown in this block, such as a missing file or record, leads to the plain
    // white line instead of failing the page.
    try {
      const std::string path = GetLightAdjPath();
      CLightAdjFile file;
      if (path.empty() || !file.OpenForReading(path.c_str())) OXA_THROW(-4515);
      const auto lens = static_cast<uint8_t>(pTIP->CondenserLensPosition);
      const std::vector<uint16_t> mainCurve = Deinterleave(CurveRecord(file, lens | 0x10));
      const std::vector<uint16_t> subCurve = CurveRecord(file, lens | 0x20);
      // A scratch table brings both curves from 600 to the image's resolution, so the main curve
      // matches the white line element by element.
      CShadingTable resampled;
      const int64_t cn = int64_t{pTIP->XResolution.Numerator};
      const int64_t cd = int64_t{std::max(pTIP->XResolution.Denominator, 1)} * 600;
      resampled.SetRatio(static_cast<int32_t>(std::min<int64_t>(cn, INT32_MAX)),
                         static_cast<int32_t>(std::min<int64_t>(cd, INT32_MAX)));
      resampled.SetData(mainCurve, subCurve);
      const std::vector<uint16_t> curveMain = resampled.Data();
      const std::vector<uint16_t> curveSub = resampled.Curve();
      if (debug) {
        WriteElementDump("MLgtCur.txt", curveMain.data(), curveMain.size());
        WriteElementDump("SLgtCur.txt", curveSub.data(), curveSub.size());
      }
      CShadingTable& main = sh.Main();
      main.SetData(line(words.whiteMain), {});
      std::vector<uint16_t>& white = main.Data();
      // Scales the white line by the curve in 1/4096 steps with rounding: curve 2048 and white
      // 4000 give 2000. Elements beyond the curve's end keep their value.
      for (size_t i = 0; i < white.size() && i < curveMain.size(); ++i) {
        const uint32_t c = curveMain[i] & 0xFFF;
        white[i] = static_cast<uint16_t>(std::min<uint32_t>(4095, (c * (white[i] & 0xFFFu) + 2048) / 4096));
      }
      // The sub curve runs along the page: one entry per line.
      main.SetCurve(curveSub);
      sh.SetCurveIndex(pTIP->AbsoluteYPosition, static_cast<int32_t>(curveSub.size()));
      if (debug) WriteElementDump("ShMain.txt", white.data(), white.size());
    } catch (int32_t code) {
      OxaClassLib::WriteTraceF("light curve not used (%d)", code);
      // Reloads the main table, since the failure may have come before it was set. If the white
      // line itself is missing, this throws again, now outside the handler, and the stage fails.
      sh.Main().SetData(line(words.whiteMain), {});
      sh.SetCurveIndex(-1, 0);
      if (debug) WriteElementDump("ShMainNoLens.txt", sh.Main().Data().data(), sh.Main().Data().size());
    }
  } else {
    sh.Main().SetData(line(words.whiteMain), {});
    // For deep data there are no channel tables and only the main white line is used.
    for (int32_t k = 0; k < 3; ++k) load(k, words.whiteChannel[k]);
  }
  // Table lengths are checked against the image's line only here, so a short calibration line
  // shows up as -4433 from this call.
  sh.Correct(*image);
  return image;
}
