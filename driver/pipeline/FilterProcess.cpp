// The entry operations of the page filter pipeline.

#include <thread>

#include "driver/OxaClassLib/CImageInfo.h"
#include "driver/OxaClassLib/Tip.h"
#include "driver/core/OxaDriverC.h"
#include "driver/imagelibs/OxaCFilter.h"
#include "driver/pipeline/ShadingRecord.h"

int32_t OxaDriverC::GetFilterIndex() const {
  const std::thread::id filterThread = m_FilterThreadId.load();
  return filterThread != std::thread::id{} && filterThread == std::this_thread::get_id() ? 0 : 1;
}

OxaCFilter* OxaDriverC::BeginFilterProcess(CTIP* pTIP) {
  const int32_t index = GetFilterIndex();
  if (pTIP) pTIP->nFilterIndex = index;
  return nullptr;
}

void OxaDriverC::EndFilterProcess() { m_FilterStages.Release(GetFilterIndex()); }

std::unique_ptr<CImageInfo> OxaDriverC::PreFilterProcess(std::unique_ptr<CImageInfo> image, CTIP*,
                                                         const ShadingRecord*) {
  return image;
}

std::unique_ptr<CImageInfo> OxaDriverC::BlockFilterProcess(std::unique_ptr<CImageInfo> band, CTIP*,
                                                           const ShadingRecord*, CMultiScanList*) {
  return band;
}

std::unique_ptr<CImageInfo> OxaDriverC::PageFilterProcess(std::unique_ptr<CImageInfo> page, CTIP*,
                                                          const ShadingRecord*, CMultiScanList*) {
  return page;
}

std::unique_ptr<CImageInfo> OxaDriverC::CreateImageInfoFromMsg(const SDKMsgDataBaseC*, const TIP*) { return nullptr; }

std::unique_ptr<CImageInfo> OxaDriverC::CreateImageInfoFromBuffer(CLargeBuffer&, const TIP*) { return nullptr; }
