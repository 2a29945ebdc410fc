// The entry operations of the page filter pipeline.

#include <cinttypes>
#include <thread>

#include "driver/OxaClassLib/CImageInfo.h"
#include "driver/OxaClassLib/Tip.h"
#include "driver/core/OxaDriverC.h"
#include "driver/imagelibs/OxaCFilter.h"
#include "driver/pipeline/PipelineStages.h"
#include "driver/pipeline/ShadingRecord.h"

// Gives 0 only on the thread whose id is stored in m_FilterThreadId. While that holds the default
// id, no filter thread is known and every caller gets 1. The id is loaded once, so both tests see
// the same value.
int32_t OxaDriverC::GetFilterIndex() const {
  const std::thread::id filterThread = m_FilterThreadId.load();
  return filterThread != std::thread::id{} && filterThread == std::this_thread::get_id() ? 0 : 1;
}

// Must come before the first band. The index is kept in pTIP for BlockFilterProcess, but
// EndFilterProcess works it out again from its own thread, so both calls belong on the same
// thread. The returned counter stays owned by the slot and dies with the next Release of that
// index.
OxaCFilter* OxaDriverC::BeginFilterProcess(CTIP* pTIP) {
  const int32_t index = GetFilterIndex();
  pTIP->nFilterIndex = index;
  if (OxaClassLib::IsTraceOn()) {
    OxaClassLib::WriteTraceF("BeginFilterProcess(pTIP=0x%08" PRIxPTR ")", reinterpret_cast<uintptr_t>(pTIP));
    // A zero denominator is traced as 0 instead of being divided by; 600/2 is traced as 300.
    const int32_t xres = pTIP->XResolution.Denominator ? pTIP->XResolution.Numerator / pTIP->XResolution.Denominator : 0;
    OxaClassLib::WriteTraceF("  Width=%d  Length=%d  XRes=%d", pTIP->ImageWidth, pTIP->ImageLength, xres);
    OxaClassLib::WriteTraceF("  nFilterIndex=%d", index);
  }
  // Objects a batch left behind (no EndFilterProcess) go now rather than leak.
  m_FilterStages.Release(index);
  m_FilterStages[index].lineCounter = MakeStageObject<OxaCFilter>();
  return m_FilterStages[index].lineCounter.get();
}

void OxaDriverC::EndFilterProcess() {
  m_FilterStages.Release(GetFilterIndex());
  OxaClassLib::WriteTrace("EndFilterProcess");
}

std::unique_ptr<CImageInfo> OxaDriverC::PreFilterProcess(std::unique_ptr<CImageInfo> image, CTIP* pTIP,
                                                         const ShadingRecord* shading) {
  if (!image) return image;
  if (pTIP->PhotometricInterpretation == 0 && image->IsWhiteIsZero() && image->Bps() != 1) {
    image->SetBlackIsZero(true);
  }
  // Unpacking comes before shading, so the correction gets the unpacked samples.
  image = FltUnpack12(std::move(image), pTIP, 0);
  return FltShading(std::move(image), pTIP, shading);
}

namespace {

// A code leaving a pass: its trace lines, then on. The image held is the caller's unique_ptr, so
// it is deleted on the way out.
[[noreturn]] void PassFailed(const char* pass, int32_t code) {
  OxaClassLib::WriteTraceF("%s(%d) : nErr", __FILE__, __LINE__);
  if (code == -4500) OxaClassLib::WriteTraceF("Error %d occurred in %s", code, pass);
  throw code;
}

}  // namespace

// Runs one band of a page through the stages, telling them by flags where the band lies. With
// ImageLength 100 and bands of 40, 40 and 20 lines, the counter goes 0, 40, 80, 100: the first
// band gets kFirstPiece, the third kLastPiece, and a single band of 100 gets both.
std::unique_ptr<CImageInfo> OxaDriverC::BlockFilterProcess(std::unique_ptr<CImageInfo> band, CTIP* pTIP,
                                                           const ShadingRecord*, CMultiScanList* list) {
  if (!band) return band;
  OxaClassLib::WriteTraceF("BlockFilterProcess Start  pTIP=0x%08" PRIxPTR, reinterpret_cast<uintptr_t>(pTIP));
  try {
    OxaCFilter* counter = m_FilterStages[pTIP->nFilterIndex].lineCounter.get();
    // No counter in the slot means BeginFilterProcess has not prepared this index.
    if (!counter) OXA_THROW(-4433);
    const int32_t before = counter->GetMode();
    // Lines are counted on entry, before a stage can change the band's height.
    counter->AddMode(band->Height());
    const int32_t after = counter->GetMode();
    uint32_t flags = 0;
    if (before == 0) flags |= kFirstPiece;
    if (after >= pTIP->ImageLength) flags |= kLastPiece;
    band = FltClip(std::move(band), pTIP, flags, list);
    band = FltColorToGray(std::move(band), pTIP, flags, list);
    band = FltGamma(std::move(band), pTIP, flags, list);
    band = FltAverage(std::move(band), pTIP, flags, list);
    band = FltEdge(std::move(band), pTIP, flags, list);
    band = FltMedian(std::move(band), pTIP, flags, list);
    band = FltBinarize(std::move(band), pTIP, flags, list, 0);
    band = FltBinFilter(std::move(band), pTIP, flags, list);
    band = FltIsolateErase(std::move(band), pTIP, flags, list);
    band = FltMirror(std::move(band), pTIP, flags, list);
    band = FltAddon(std::move(band), pTIP, flags, list);
    band = FLTPacking(std::move(band), pTIP, flags, list);
    // Null is tested once, after the last stage; FLTPacking hands a null image straight back.
    if (!band) OXA_THROW(-4500);
    // Back to 0 so the next page's first band is seen as first. A failed band skips this, and the
    // count stays until BeginFilterProcess makes a new counter.
    if (flags & kLastPiece) counter->SetMode(0);
  } catch (int32_t code) {
    PassFailed("BlockFilterProcess", code);
  }
  OxaClassLib::WriteTrace("BlockFilterProcess End");
  return band;
}

// Runs a whole page through the stages in one call, without the line counter. The order matters:
// later stages depend on the depth, size and orientation left by earlier ones.
std::unique_ptr<CImageInfo> OxaDriverC::PageFilterProcess(std::unique_ptr<CImageInfo> page, CTIP* pTIP,
                                                          const ShadingRecord* shading, CMultiScanList* list) {
  if (!page) return page;
  OxaClassLib::WriteTraceF("PageFilterProcess Start  pTIP=0x%08" PRIxPTR, reinterpret_cast<uintptr_t>(pTIP));
  const uint32_t flags = kPageFlags;
  auto dumped = [&](ImagePtr image, const char* name) {
    DebugDump(image.get(), name);
    return image;
  };
  try {
    page = dumped(FltShading(std::move(page), pTIP, shading), "RowDebug");
    page = dumped(FltClip(std::move(page), pTIP, flags, list), "ClipDebug");
    page = dumped(FltColorToGray(std::move(page), pTIP, flags, list), "Color2Gray");
    page = dumped(FltGamma(std::move(page), pTIP, flags, list), "GammaDebug");
    // Averaging runs here only for frame detection, while the band path calls the stage every
    // time.
    if (pTIP->IsDetectWaku()) page = dumped(FltAverage(std::move(page), pTIP, flags, list), "AverageDebug");
    page = dumped(FltEdge(std::move(page), pTIP, flags, list), "EdgeDebug");
    page = dumped(FltMedian(std::move(page), pTIP, flags, list), "GFltDebug");
    if (pTIP->IsDeleteHole()) page = dumped(FltDeleteHole(std::move(page), pTIP, list), "FLT_DELETE_HOLE");
    page = dumped(FltAddon(std::move(page), pTIP, flags, list), "AddonDebug");
    page = dumped(FLTSkewCorrection(std::move(page), pTIP, flags, list), "SizeDebug");
    page = dumped(FltMask(std::move(page), pTIP, flags, list), "MaskDebug");
    // Scaling throws on anything but 8-bit, one-sample images, so it has to follow the gray
    // conversion and precede binarizing.
    page = dumped(FltStretch(std::move(page), pTIP, flags, list), "StrechDebug");
    page = dumped(FltBinarize(std::move(page), pTIP, flags, list, 0), "BinDebug");
    page = dumped(FltBinFilter(std::move(page), pTIP, flags, list), "FltDebug");
    page = dumped(FltIsolateErase(std::move(page), pTIP, flags, list), "IsolateDebug");
    page = dumped(FltMirror(std::move(page), pTIP, flags, list), "MirrorDebug");
    page = dumped(FltRotate90(std::move(page), pTIP, flags, list), "Rotate90");
    // The hooks are called on the filter thread alone; index 1 goes straight to packing.
    if (GetFilterIndex() == 0) {
      // A model's hooks may replace the image: each takes the one before it returned.
      page = FltPostRotateHook(std::move(page), pTIP, list);
      page = FltPrePackingHook(std::move(page), pTIP, list);
    }
    // Packing follows the quarter turn because it cuts to AddScaleLength for a turned page and
    // AddScaleWidth otherwise, and a bottom-up reversal must act on the final lines.
    page = FLTPacking(std::move(page), pTIP, flags, list);
    page = FltBlankCheck(std::move(page), pTIP, flags, list);
    if (!page) OXA_THROW(-4500);
  } catch (int32_t code) {
    PassFailed("PageFilterProcess", code);
  }
  OxaClassLib::WriteTrace("PageFilterProcess End");
  return page;
}
