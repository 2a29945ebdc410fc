/*
 * Runs one decoded JPEG page through a fixed chain of stages and hands the result back through the
 * decoder's own record. Each stage takes ownership of the image and returns the one to go on with,
 * so a single pointer moves down the chain. The page starts out in the decoder's buffer and may
 * end in memory a stage allocated, which the holder must then keep alive.
 */
#include "driver/pipeline/CFltJpegPage.h"

#include "driver/OxaClassLib/ClassLibTrace.h"
#include "driver/OxaClassLib/Tip.h"
#include "driver/core/OxaDriverC.h"
#include "driver/pipeline/PipelineStages.h"

namespace {


// Whole dots per inch, rounded down: 2997/10 gives 299. A zero denominator gives 0 instead of a
// division by zero.
int32_t Dpi(const TipRational& r) { return r.Denominator ? r.Numerator / r.Denominator : 0; }

}  // namespace

CFltJpegPage::CFltJpegPage(OxaDriverC& driver, CTIP* pTIP, CMultiScanList* list)
    : COxaJpgDC(oxajpgdc::kDecodeAndEncode), m_Driver(driver), m_Tip(pTIP), m_List(list) {}

void CFltJpegPage::DecompPage(IMAGEINFO* page) {
  if (!page) OXA_THROW(ZIZ_ERR_NOMEM);
  if (!page->lpBuffer || page->lWidth <= 0 || page->lHeight <= 0 || page->lSync <= 0) OXA_THROW(ZIZ_ERR_SOFTWARE);
  uint8_t* const decoded = page->lpBuffer;
  using ImagePtr = OxaDriverC::ImagePtr;
  ImagePtr image = std::make_unique<CImageInfo>(page->lWidth, page->lSync, page->lHeight, page->lBps, page->lSpp,
                                                page->lRGBOrder, decoded, page->dwBufferSize);
  // The page's resolution counts only if both axes are positive; otherwise both come from the TIP,
  // so the two sources are never mixed.
  const bool ownResolution = page->lXResolution > 0 && page->lYResolution > 0;
  image->SetResolution(ownResolution ? page->lXResolution : Dpi(m_Tip->XResolution),
                       ownResolution ? page->lYResolution : Dpi(m_Tip->YResolution));

  OxaDriverC& d = m_Driver;
  auto dumped = [&](ImagePtr result, const char* name, const char* jpegName = nullptr) {
    d.DebugDump(result.get(), name);
    if (jpegName) d.DebugDump(result.get(), jpegName);
    return result;
  };
  // The whole page, without the whole-page mark of the page pass.
  const uint32_t flags = kFirstPiece | kLastPiece;
  image = dumped(std::move(image), "RowDebug", "RowDebugJpeg");
  image = dumped(d.FltColorToGray(std::move(image), m_Tip, flags, m_List), "Color2Gray");
  image = dumped(d.FltDeleteHole(std::move(image), m_Tip, m_List), "FLT_DELETE_HOLE");
  image = dumped(d.FltAddon(std::move(image), m_Tip, flags, m_List), "AddonDebug", "AddonDebugJpeg");
  image = dumped(d.FLTSkewCorrection(std::move(image), m_Tip, flags, m_List), "SizeDebug", "SizeDebugJpeg");
  image = dumped(d.FltMask(std::move(image), m_Tip, flags, m_List), "MaskDebug", "MaskDebugJpeg");
  // A model's hooks may replace the image: each takes the one before it returned.
  image = d.FltPostRotateHook(std::move(image), m_Tip, m_List);
  image = d.FltPrePackingHook(std::move(image), m_Tip, m_List);
  image = dumped(d.FltRotate90(std::move(image), m_Tip, flags, m_List), "Rotate90", "Rotate90Jpeg");
  image = d.FltBlankCheck(std::move(image), m_Tip, flags, m_List);
  // A null image is tested for only here, after the last stage and before the record is filled
  // from it.
  if (!image) OXA_THROW(ZIZ_ERR_NOMEM);

  const IMAGEINFO result = image->GetImageInfo();
  // The assignment below overwrites the whole record, so the dwSize it came with is saved and put
  // back.
  const uint32_t size = page->dwSize;
  *page = result;
  page->dwSize = size;
  // An image still in the decoder's buffer needs no owner here. Any other one is what the record
  // now points into; storing it releases the one kept for the page before.
  if (image->GetPtr() != decoded) m_Image = std::move(image);
  OxaClassLib::WriteTrace("CFltJpegPage::DecompPage end");
}
