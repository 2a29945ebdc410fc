// The preview scan: the settings turned to a quick whole-page scan, each side run through the
// runtime's image module "PIXMISIS" into an image, the settings put back; and the dropper, entered
// and left on the open preview pane.
#include "framework/SDKErrors.h"
#include "framework/dialogs/SDKPreviewC.h"
#include "framework/driver/SDKDriverBaseC.h"
#include "framework/tags/SDKTagBaseC.h"
#include "host/isis/IsisAbi.h"
#include "host/isis/runtime/Dv1.h"

namespace {

constexpr int32_t kPreviewBufferSize = 8192;

}  // namespace

// Changes the live settings through the driver's own message handler, so RunPreviewScan must have
// saved them first. Answers to the set messages are not checked.
void SDKDriverBaseC::SetPreviewTags() {
  SDKInstanceBlock* block = GetInstanceBlock();
  auto send = [&](uint32_t message, intptr_t arg1, intptr_t arg2) { return HandleMessage(block, message, arg1, arg2); };
  send(ZIZ_TAG_SET_LONG, IsisTagArgument(1293), 0);
  send(ZIZ_TAG_SET_LONG, IsisTagArgument(ISIS_TAG_COMPRESSION), 1);
  IsisRational resolution{0, 1};
  // The resolution is replaced only when the choice query succeeds; otherwise the current one
  // stays.
  if (send(ZIZ_CHOICE_GET_RATIONAL, IsisTagArgument(ISIS_TAG_XRESOLUTION, 0xFFFF), reinterpret_cast<intptr_t>(&resolution)) >= 0) {
    send(ZIZ_TAG_SET_RATIONAL, IsisTagArgument(ISIS_TAG_XRESOLUTION), reinterpret_cast<intptr_t>(&resolution));
  }
  send(ZIZ_TAG_SET_LONG, IsisTagArgument(286), 0);
  send(ZIZ_TAG_SET_LONG, IsisTagArgument(287), 0);
  // Pixel limits depend on the resolution, as in GetAxisLimits, so the extents are asked for after
  // it is set.
  for (uint16_t extent : {ISIS_TAG_IMAGE_WIDTH, ISIS_TAG_IMAGE_LENGTH}) {
    int32_t whole = 0;
    if (send(ZIZ_CHOICE_GET_LONG, IsisTagArgument(extent, 0xFFFE), reinterpret_cast<intptr_t>(&whole)) >= 0) {
      send(ZIZ_TAG_SET_LONG, IsisTagArgument(extent), whole);
    }
  }
}

int32_t SDKDriverBaseC::RunPreviewScan() {
  TagSaveValue(0);
  int32_t result = 0;
  try {
    SetPreviewTags();
    result = RunPreviewPipe(m_PreviewImages);
  } catch (int code) {
    // Turning the thrown code into a result lets control reach the restore below, so the user's
    // settings come back after such a failure too.
    result = ErrorResult(code);
  }
  TagRestoreValue(0);
  // One failed side discards the sides already scanned, so the list holds a complete set or
  // nothing.
  if (result < 0) ReleasePreviewImages();
  return result;
}

void SDKDriverBaseC::ReleasePreviewImages() {
  for (void* image : m_PreviewImages) Dv1ImageClose(nullptr, image);
  // Emptied right after closing, so no image is closed a second time.
  m_PreviewImages.clear();
}

int32_t SDKDriverBaseC::RunPreviewPipe(std::vector<void*>& images) {
  for (void* image : images) Dv1ImageClose(nullptr, image);
  images.clear();
  SDKInstanceBlock* block = GetInstanceBlock();
  auto read = [&](uint16_t number) {
    int32_t value = 0;
    // A value that cannot be read counts as 0, which adds no sides to the scan.
    return HandleMessage(block, ZIZ_TAG_GET_LONG, IsisTagArgument(number), reinterpret_cast<intptr_t>(&value)) < 0 ? 0 : value;
  };
  const int32_t front = read(1708);
  const int32_t back = read(1707);
  const int32_t scanType = read(ISIS_TAG_SCAN_TYPE);
  // Types 4 and 5 add both counts, type 6 takes the back alone, and others the front alone: with 1
  // and 1, type 4 makes two passes. A count of 0 returns success with no images.
  const int32_t count = scanType == 4 || scanType == 5 ? front + back : scanType == 6 ? back : front;
  int32_t result = 0;
  for (int32_t k = 0; k < count; ++k) {
    void* image = nullptr;
    if ((result = Dv1ImageOpen(nullptr, &image)) < 0) return result;
    // Listed before the pipe is built, so the list owns the image and a later failure leaves it
    // for ReleasePreviewImages to close.
    images.push_back(image);
    SDKPipeLink link{};
    if ((result = Dv1OpenModule(0, "PIXMISIS", &link, 0)) < 0) return result;
    // Closes the module on every way out of this pass, early returns included.
    struct Close {
      SDKPipeLink* link;
      ~Close() { Dv1CloseModule(link); }
    } close{&link};
    if ((result = Dv1BindModule(&link, 0, image)) < 0) return result;
    if ((result = HandleMessage(block, ZIZ_DRV_SETNEXT, reinterpret_cast<intptr_t>(&link), 0)) < 0) return result;
    void* buffer = Dv1GlobalAlloc(kPreviewBufferSize, 0);
    if (!buffer) {
      HandleMessage(block, ZIZ_DRV_SETNEXT, 0, 0);
      return ErrorResult(ZIZ_ERR_NOMEM);
    }
    // The result is checked only after the buffer is freed and the link is taken out of the
    // driver, so a failed scan cleans up as well. The link must leave the driver before the module
    // closes at the end of the pass.
    result = Dv1RunPipe(block, buffer, kPreviewBufferSize);
    Dv1GlobalFree(buffer);
    HandleMessage(block, ZIZ_DRV_SETNEXT, 0, 0);
    if (result < 0) return result;
  }
  return result;
}

// ---- The dropper: entered and left on the open preview pane ----

SDKPreviewC* SDKDriverBaseC::FindPreviewPane() {
  try {
    for (SDKCustCtrlC* c = m_ControlList; c; c = c->m_Next) {
      // The first control that calls itself a preview ends the search, even if the cast then
      // yields null.
      if (c->IsPreview()) return dynamic_cast<SDKPreviewC*>(c);
    }
  } catch (int) {
    // A control that cannot answer ends the search: no pane.
  }
  return nullptr;
}

int32_t SDKDriverBaseC::SelectColorBegin(intptr_t) {
  // Without an open pane nothing happens and the answer is still 0.
  if (SDKPreviewC* pane = FindPreviewPane()) {
    pane->SelectColorBegin();
    RequestPreviewRefresh();
    UpdateDialogs(1);
  }
  return 0;
}

int32_t SDKDriverBaseC::SelectColorEnd(bool keep) {
  if (SDKPreviewC* pane = FindPreviewPane()) {
    // The pane changes its state first, so the refresh and the dialog update that follow work from
    // the new one.
    pane->SelectColorEnd(keep);
    RequestPreviewRefresh();
    UpdateDialogs(1);
  }
  return 0;
}
