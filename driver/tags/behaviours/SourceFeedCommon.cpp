/*
 * Sends the change notices of the source and feeding tags through the driver's notice object, and
 * derives the panel's kind and the document-source code from values held elsewhere.
 */
#include "driver/tags/behaviours/SourceFeedCommon.h"

#include "driver/core/OxaDriverC.h"
#include "driver/tags/TagNotices.h"

namespace sourcefeed {

void NoticeB(const CatalogueTagI& tag) { tag.Driver().Tags().Notices().ClearPreferenceSelection(); }

void NoticeC(const CatalogueTagI& tag) {
  NoticeB(tag);
  PushReadPage(tag);
}

void PushReadPage(const CatalogueTagI& tag) {
  tag.Driver().Tags().Notices().PushPanelSetting(kPanelReadPage, kPanelReasonChanged);
}

int32_t PanelKind(const CatalogueTagI& tag) {
  const int32_t state = tag.Driver().Tags().Notices().PanelItemState();
  // The sign is tested before the mask, since -1 & 0xF would be 15 and pass for a kind; a state of
  // 0x12 gives 2.
  return state < 0 ? -1 : (state & 0xF);
}

// The feeder's scan types run up to back-only scanning.
constexpr int32_t kLastFeederScanType = 6;

void UpdateDocumentSourceCode(const CatalogueTagI& tag) {
  const int32_t scanType = tag.LongOf("ScanType");
  int32_t code = 0;
  if (scanType == kScanTypeFlatbed) {
    code = 1;
  } else if (scanType >= kScanTypeFeeder && scanType <= kLastFeederScanType) {
    code = 2;
  }
  tag.Members().m_DocumentSourceCode = code;
}

}  // namespace sourcefeed
