#pragma once
// The page parameters that travel with each page from the scan thread to the filter thread.
//
// For every page that leaves the scan thread the model puts the page's image tags (258, 277, 259,
// 262, 284, 256, 257, in this order) into the scan queue and then tag 2169 whose value is the
// address of a PageParameterRecord (driver/OxaClassLib/Tip.h: 57 words, type 1), carried by a
// PageRecordMsgC that frees it if the item is dropped on its way. The filter thread
// copies the record into its TIP and takes over the records it points to: the DESKEW_INFO copy
// (deleted by the TIP), and the shading and gamma copies, which the filter thread frees with
// ReleasePageShadingRecord and ReleasePageGammaRecord below (install them in its TipBlockRelease).
// A page whose image filter has already run sends the six image tags of its image and no record.
//
// FillPageParams fills a TIP for the current window without scanning (pre-scan, preview, the
// re-sampling pass); the table pointers it stores are the member block's own, not copies.

#include <cstdint>
#include <memory>

#include "driver/OxaClassLib/Tip.h"
#include "driver/core/PointerRecordMsgC.h"
#include "framework/values/SDKRatC.h"

// What the page flow knows of the page image of a page whose image filter already ran.
struct FilteredPageImageC {
  bool Present = false;
  int32_t Width = 0;
  int32_t Length = 0;
  int32_t BitsPerSample = 0;
  int32_t SamplesPerPixel = 0;
  // A bi-level image's white-is-zero mark, set by the forwarding to match the photometric value.
  bool WhiteIsZero = false;
};

// The page image state the page flow leaves for the forwarding of the page's tags.
struct PageImageStateC {
  bool ImageFilterDone = false;
  bool SecondFlag = false;
  FilteredPageImageC Page;
};

// The offsets and factors of a re-sampled page: the deskew corners of a page re-sampled with type 2
// or 3 move by dx = -ShiftX - FactorX x Lines and dy = -ShiftY - Lines x FactorY.
struct ReSamplingShiftC {
  int32_t ShiftX = 0;
  int32_t ShiftY = 0;
  SDKRatC FactorX{0, 1};
  SDKRatC FactorY{0, 1};
  int32_t Lines = 0;
};

// The type of the re-sampling whose corners move (ReSamplingStateC::m_Value).
inline bool IsShiftingReSampling(int32_t type) { return type == 2 || type == 3; }

// The page's copy of a side's deskew record moved by the re-sampling shift.
void ShiftDeskewCorners(DESKEW_INFO& info, const ReSamplingShiftC& shift);

// A record with the copies it carries, freed together unless it was handed on.
struct PageRecordDelete {
  void operator()(PageParameterRecord* record) const;
};
using PageRecordPtr = std::unique_ptr<PageParameterRecord, PageRecordDelete>;

// The page item that carries a page's record and the copies it points to.
class PageRecordMsgC final : public PointerRecordMsgC {
 public:
  explicit PageRecordMsgC(PageRecordPtr record) : PointerRecordMsgC(record.get()), m_Record(std::move(record)) {}
  // The gamma copies do not know their lengths: a page's record has one owner and is not copied.
  std::unique_ptr<SDKMsgC> Clone() const override { return nullptr; }
  const PageParameterRecord* Record() const { return m_Record.get(); }
  intptr_t ReleaseRecord() override { return reinterpret_cast<intptr_t>(m_Record.release()); }

 private:
  PageRecordPtr m_Record;
};

// Free the copies a PageParameterRecord carries (a ShadingTableSet and a GammaDataRecord with its
// four tables); null is allowed.
void ReleasePageShadingRecord(void* record);
void ReleasePageGammaRecord(GammaDataRecord* record);

// The settings sheet's tab list for a dialog kind. Every kind's list is a sheet's page list, the
// TWAIN bridge's (kind 2) too: shown as one dialog template it would find no such template.
struct SheetTabList {
  const char* const* Names;
  int32_t Count;
};
SheetTabList GetSheetTabList(int32_t kind);
