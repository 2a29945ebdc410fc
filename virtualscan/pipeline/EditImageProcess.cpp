/*
 * Edits a batch's pieces with a filter that itself arrives as a queue message; until it does,
 * pieces and result pages go on unchanged. IMAGE_START sets the filter back to a first piece,
 * IMAGE runs EditImage, and IMAGE_DONE draws out the lines still held back. The result pages that
 * follow are rewritten from the filter for the side in m_Side, with kept copies of the paper size
 * and margins as its input. Those copies last for one side: IMAGE_DONE and NEXT_INFORMATION drop
 * them. The derived class collects the back in m_BackImage while the front streams, then pumps the
 * queue itself from inside its IMAGE_DONE handler.
 */
#include "virtualscan/pipeline/EditImageProcess.h"

#include <algorithm>
#include <cstdio>

#include "virtualscan/filter/OxaFilter.h"
#include "virtualscan/log/COxaLog.h"

namespace {

using ReadPagePtr = COxaTagPtrMsg<COxaReadData>;
using FilterPtr = COxaTagPtrMsg<COxaFilter>;

// The result pages the scan thread queues after a page; reading ahead for measurements passes these.
bool IsPageResult(const COxaMsg& msg) {
  // The ID test has to come first: the static_cast below is unchecked and holds only for tagged
  // messages.
  if (msg.GetID() != OXA_MSG_TAG_POINTER) return false;
  const uint32_t tag = static_cast<const COxaTagMsg&>(msg).GetTagID();
  return tag == OXA_AUTO_SIZE_RESULT || tag == OXA_MARGIN_RESULT || tag == OXA_DETECT_COLOR_OR_GRAY_RESULT ||
         tag == OXA_DETECT_SLANT_RESULT || tag == OXA_PAPER_SIZE_RESULT;
}

// The page itself moves downstream with its message, so whatever the stage needs later must be its
// own copy.
std::unique_ptr<COxaReadData> CopyOf(const COxaReadData& page) {
  auto copy = std::make_unique<COxaReadData>();
  copy->Copy(page.Data(), page.GetSize());
  return copy;
}

int32_t Signed(uint32_t v) { return static_cast<int32_t>(v); }

}  // namespace

// The key is opened here because each DebugValue and counter update goes through m_GeneralKey.
COxaEditImageProcess::COxaEditImageProcess(COxaQueue& scanImage, COxaQueue& editedImage)
    : COxaProcess(scanImage, editedImage) {
  m_GeneralKey.Open(GetVScanKeyName() + "\\General");
}

// Defined here, where OxaFilter.h is included: the header only forward-declares COxaFilter, and
// unique_ptr needs the complete type to delete it.
COxaEditImageProcess::~COxaEditImageProcess() = default;

// Last resort of the failing steps, so it reports its own failures to the log only and returns
// nothing. When no error message can be made, nothing is sent.
void COxaEditImageProcess::SendInnerError() {
  Log().WriteLine("Inner error");
  std::unique_ptr<COxaErrorMsg> error = MakeUnknownErrorMsg();
  if (!error) {
    Log().WriteLine("SetUnKnownError error (SendInnerError)");
    return;
  }
  if (!Forward(std::move(error))) Log().WriteLine("m_PushQueue.Push error (SendInnerError)");
}

// The switches are also the file counters: a value of 7 means both "on" and "the next file is
// number 7". The flags keep the on/off state for the batch, while WriteDebug reads the number
// afresh.
void COxaEditImageProcess::OnBatchStart(OxaMsgPtr msg) {
  m_DebugImage = DebugValue("DebugImage") != 0;
  m_DebugDuplexImage = DebugValue("DebugDuplexImage") != 0;
  Forward(std::move(msg));
}

// Brings the filter and m_ImageStatus back to the start together, so that the page's first piece
// is filtered as FIRST_IMAGE and no state of the previous page reaches it.
void COxaEditImageProcess::OnImageStart(OxaMsgPtr msg) {
  if (m_FilterObject) {
    m_FilterObject->ResetBatch();
    m_ImageStatus = FIRST_IMAGE;
  }
  m_Error = false;
  Forward(std::move(msg));
}

// Edits the piece in place. It may come back empty when the filter keeps the lines for later,
// which is not a failure. Needs m_FilterObject; OnImageData checks it before the call.
bool COxaEditImageProcess::EditImage(COxaImageRaster& raster) {
  Log().WriteLine("COxaEditImageProcess::EditImage(COxaImageRaster &imageRaster) start");
  if (!m_FilterObject->ArrayCollect(raster)) return false;
  return m_FilterObject->Filter(raster, m_ImageStatus, m_Side);
}

// PutContent takes a non-const raster, so it is given a copy and not the piece that still has to
// go downstream.
void COxaEditImageProcess::AppendDebug(COxaImageRaster& target, COxaImageRaster& piece) {
  COxaImageRaster copy(piece);
  target.PutContent(copy);
}

// Writes the collected image under the counter's number and empties it for the next page. With
// counter 7, "DebugImage%03d.bmp" gives DebugImage007.bmp, and advance then stores 8. A counter of
// 0 means off and returns before anything is touched. The image is changed on the way (inverted,
// emptied), so a caller that still needs it must pass a copy.
void COxaEditImageProcess::WriteDebug(COxaImageRaster& image, const char* pattern, const char* counter,
                                      bool advance) {
  const uint32_t n = DebugValue(counter);
  if (n == 0) return;
  char name[64];
  std::snprintf(name, sizeof name, pattern, n);
  if (image.GetSize() != 0) {
    // One bit per sample times one sample per pixel: only bilevel images are inverted for the
    // bitmap.
    if (image.Info().Bps * image.Info().Spp == 1) image.Invert();
    COxaImageRaster::WriteBitmap(name, image);
  }
  if (advance) m_GeneralKey.SetDWord(counter, n + 1);
  image.SetSize(0);
}

// Takes the raster out of the message, edits it and puts the result back into the same message.
// After a failure the message no longer holds its raster, so the caller must not use it as an
// image.
bool COxaEditImageProcess::PushPieceImage(OxaMsgPtr& msg) {
  auto* image = static_cast<COxaImgMsg*>(msg.get());
  std::unique_ptr<COxaImageRaster> raster = image->Release();
  if (!raster) {
    Log().WriteLine("COxaEditImageProcess::PushPieceImage ImageRaster == NULL");
    return false;
  }
  if (!EditImage(*raster)) {
    Log().WriteLine("COxaEditImageProcess::PushPieceImage !EditImage(*ImageRaster.Ptr())");
    return false;
  }
  // Set as soon as one piece has been filtered, even if it yields no lines: the filter has seen
  // its first piece, and the next one must not be announced as FIRST_IMAGE again.
  m_ImageStatus = MIDLE_IMAGE;
  if (raster->GetSize() == 0) return true;  // the filter holds these lines back for now
  if (m_DebugDuplexImage) AppendDebug(m_DebugFront, *raster);
  if (m_DebugImage) AppendDebug(m_DebugPage, *raster);
  image->Reset(std::move(raster));
  return Forward(std::move(msg));
}

void COxaEditImageProcess::OnImageData(OxaMsgPtr msg) {
  if (!m_FilterObject) {
    Forward(std::move(msg));
    return;
  }
  if (!PushPieceImage(msg)) {
    Log().WriteLine("COxaEditImageProcess::OnImageData() PushPieceImage(msg) failed.");
    SendInnerError();
  }
}

// LAST_IMAGE with an empty raster makes the filter give out what it held back. Must run before the
// side's IMAGE_DONE is forwarded, or these lines would arrive after the end of their page. No
// remaining lines counts as success and sends nothing.
bool COxaEditImageProcess::FlushSide(VSSide side, const char* failure) {
  COxaImageRaster rest;
  if (!m_FilterObject->Filter(rest, LAST_IMAGE, side)) {
    Log().WriteLine(failure);
    SendInnerError();
    return false;
  }
  if (rest.GetSize() == 0) return true;
  auto piece = std::make_unique<COxaImageRaster>();
  if (!piece->Attach(rest)) {
    SendInnerError();
    return false;
  }
  if (m_DebugImage && side == m_Side) AppendDebug(m_DebugPage, *piece);
  if (side == BACK) {
    if (!m_DebugBack.GetSize() && m_DebugDuplexImage) AppendDebug(m_DebugBack, *piece);
  } else if (m_DebugDuplexImage) {
    AppendDebug(m_DebugFront, *piece);
  }
  if (!Forward(std::make_unique<COxaImgMsg>(OXA_MSG_IMAGE, std::move(piece)))) {
    Log().WriteLine("COxaEditImageProcess::OnImageDone() m_PushQueue.Push((COxaMsg *)pNewMsg is failed.");
    SendInnerError();
    return false;
  }
  return true;
}

// The flush result is not looked at, since FlushSide has already reported a failure and the page
// must end either way. Measurements are dropped here because the page's own result pages are
// queued after its IMAGE_DONE; a copy still present belongs to an earlier page.
void COxaEditImageProcess::OnImageDone(OxaMsgPtr msg) {
  if (!m_FilterObject) {
    Forward(std::move(msg));
    return;
  }
  FlushSide(m_Side, "COxaEditImageProcess::OnImageDone() m_FilterObject->Filter(tmp, LAST_IMAGE, m_Side) failed.");
  WriteDebug(m_DebugPage, "DebugImage%03d.bmp", "DebugImage", true);
  ReleaseMeasurements();
  Forward(std::move(msg));
}

void COxaEditImageProcess::ReleaseMeasurements() {
  m_PaperSizeResult.reset();
  m_MarginResult.reset();
}

// Ends the front's results: from here on m_Side makes the result handlers ask the filter about the
// back. The message is replaced by NEXT_PAGE, and the front's measurements go, so that
// WaitForMeasurements cannot take them for the back's.
void COxaEditImageProcess::OnNextInformation(OxaMsgPtr) {
  m_Side = BACK;
  if (Forward(std::make_unique<COxaMsg>(OXA_MSG_NEXT_PAGE))) {
    ReleaseMeasurements();
  } else {
    Log().WriteLine("m_PushQueue.Push error (OnNextInformation)");
  }
}

void COxaEditImageProcess::OnTagLong(OxaMsgPtr msg) {
  if (static_cast<COxaTagMsg*>(msg.get())->GetTagID() == OXA_SCAN_SIDE) {
    OnScanSide(std::move(msg));
    return;
  }
  Forward(std::move(msg));
}

// A value other than FRONT or BACK leaves m_Side as it was but is still passed on.
void COxaEditImageProcess::OnScanSide(OxaMsgPtr msg) {
  const uint32_t value = static_cast<COxaTagLongMsg*>(msg.get())->GetLong();
  if (value == FRONT) m_Side = FRONT;
  if (value == BACK) m_Side = BACK;
  Forward(std::move(msg));
}

void COxaEditImageProcess::OnPointer(OxaMsgPtr msg) {
  Log().WriteLine("COxaEditImageProcess::OnPointer(COxaMsg *pMsg) start");
  const uint32_t tag = static_cast<COxaTagMsg*>(msg.get())->GetTagID();
  switch (tag) {
    case OXA_FILTER_OBJECT:
      // The filter stays in this stage: its message is consumed and not forwarded. A new filter
      // replaces, and so destroys, the previous one.
      if (auto* filter = dynamic_cast<FilterPtr*>(msg.get())) m_FilterObject = filter->Release();
      break;
    case OXA_AUTO_SIZE_RESULT: OnAutoSizeResult(std::move(msg)); break;
    case OXA_MARGIN_RESULT:
      if (auto* page = dynamic_cast<ReadPagePtr*>(msg.get()); page && page->Get()) m_MarginResult = CopyOf(*page->Get());
      Forward(std::move(msg));
      break;
    case OXA_DETECT_COLOR_OR_GRAY_RESULT: OnDetectColorOrGrayResult(std::move(msg)); break;
    case OXA_DETECT_SLANT_RESULT: OnDetectSlantResult(std::move(msg)); break;
    case OXA_PAPER_SIZE_RESULT: OnDetectPaperSize(std::move(msg)); break;
    default: Forward(std::move(msg)); break;
  }
  Log().WriteLine("COxaEditImageProcess::OnPointer(COxaMsg *pMsg) end");
}

// Pages read ahead are handled in full, so they go downstream before the page that waits, and the
// call can nest. With auto-size, slant, margin, paper size queued, auto-size waits and pops slant,
// slant waits and pops the other two, and the output order is margin, paper size, slant,
// auto-size. Copies already present are used without reading. The callers check m_FilterObject
// first.
bool COxaEditImageProcess::WaitForMeasurements() {
  while (!(m_PaperSizeResult && m_MarginResult) && !IsEnd()) {
    OxaMsgPtr next;
    if (!PopInput(next)) return false;
    if (!IsPageResult(*next)) {
      // Put back before leaving, so the next pop sees it in its proper place. The check after the
      // loop then returns false if a measurement is still missing.
      PutBack(std::move(next));
      break;
    }
    HandleMessage(std::move(next));
  }
  if (!m_PaperSizeResult || !m_MarginResult) return false;
  m_FilterObject->SetPaperSizeResult(0, m_PaperSizeResult->GetDataContent(ReadDataField::Length),
                                     Signed(m_PaperSizeResult->GetDataContent(ReadDataField::ULY)), m_Side);
  m_FilterObject->SetMarginResult(Signed(m_MarginResult->GetDataContent(ReadDataField::LeftMargin)),
                                  Signed(m_MarginResult->GetDataContent(ReadDataField::RightMargin)),
                                  Signed(m_MarginResult->GetDataContent(ReadDataField::TopMargin)),
                                  Signed(m_MarginResult->GetDataContent(ReadDataField::BottomMargin)), m_Side);
  return true;
}

// Overwrites the device's position and size with the filter's, if they are plausible. On every
// path the page is forwarded exactly once, because a command downstream may be waiting for it.
void COxaEditImageProcess::OnAutoSizeResult(OxaMsgPtr msg) {
  Log().WriteLine("COxaEditImageProcess::OnAutoSizeResult start");
  auto* page = dynamic_cast<ReadPagePtr*>(msg.get());
  if (!m_FilterObject || !page || !page->Get()) {
    Forward(std::move(msg));
    return;
  }
  // Without the device's measurements the filter has nothing to size by: the device's own page goes on.
  if (WaitForMeasurements()) {
    int32_t ulx = 0, uly = 0, width = 0, length = 0;
    if (!m_FilterObject->GetAutoSizeResult(ulx, uly, width, length, m_Side)) {
      Log().WriteLine(
          "COxaEditImageProcess::OnAutoSizeResult() m_FilterObject->GetAutoSizeResult(ulx, uly, width, length, "
          "m_Side) is failed.");
      SendInnerError();
    } else {
      const uint32_t xMargin = std::max(m_MarginResult->GetDataContent(ReadDataField::LeftMargin),
                                        m_MarginResult->GetDataContent(ReadDataField::RightMargin));
      const uint32_t yMargin = std::max(m_MarginResult->GetDataContent(ReadDataField::TopMargin),
                                        m_MarginResult->GetDataContent(ReadDataField::BottomMargin));
      // The size must exceed the larger margin of its direction. With left 20 and right 30,
      // xMargin is 30: a width of 30 is refused, 31 is accepted. A refused result is only logged,
      // and the page goes on with the device's values.
      if (yMargin < static_cast<uint32_t>(length) && xMargin < static_cast<uint32_t>(width)) {
        Log().Write("Auto Size[%s]ulx=%d,uly=%d,width=%d,length=%d", m_Side == BACK ? "back" : "front", ulx, uly,
                    width, length);
        COxaReadData& p = *page->Get();
        if (!p.SetDataContent(ReadDataField::ULX, static_cast<uint32_t>(ulx)) ||
            !p.SetDataContent(ReadDataField::ULY, static_cast<uint32_t>(uly)) ||
            !p.SetDataContent(ReadDataField::Width, static_cast<uint32_t>(width)) ||
            !p.SetDataContent(ReadDataField::Length, static_cast<uint32_t>(length))) {
          Log().WriteLine("COxaEditImageProcess::OnAutoSizeResult() (*msg)->SetDataContent is failed.");
          SendInnerError();
        }
      } else {
        Log().Write("COxaEditImageProcess::OnAutoSizeResult invalid result! length=%d, width=%d, xMargin=%d, yMargin=%d",
                    length, width, xMargin, yMargin);
      }
    }
  }
  Forward(std::move(msg));
  Log().WriteLine("COxaEditImageProcess::OnAutoSizeResult end");
}

// Tests run in order, so reading ahead starts only for a page the filter can answer. If a
// measurement is missing, the page goes on as the device sent it.
void COxaEditImageProcess::OnDetectSlantResult(OxaMsgPtr msg) {
  auto* page = dynamic_cast<ReadPagePtr*>(msg.get());
  if (!m_FilterObject || !page || !page->Get() || !WaitForMeasurements()) {
    Forward(std::move(msg));
    return;
  }
  RorUzPoint lt{}, rt{}, lb{}, rb{}, slant{};
  if (!m_FilterObject->GetDetectSlantResult(lt, rt, lb, rb, slant, m_Side)) {
    Log().WriteLine(
        "COxaEditImageProcess::OnDetectSlantResult() m_FilterObject->GetDetectSlantResult(leftTop, rightTop, "
        "leftBottom, rightBottom, slantVector, m_Side) is failed.");
    SendInnerError();
    Forward(std::move(msg));
    return;
  }
  const char* side = m_Side == BACK ? "back" : "front";
  Log().Write("Slant Detect result[%s](GetFourPointResult(Upper side)):leftTop.x=0x%x, leftTop.y=0x%x; rightTop.x=0x%x, "
              "rightTop.y=0x%x",
              side, lt.x, lt.y, rt.x, rt.y);
  Log().Write("Slant Detect result[%s](GetFourPointResult(Lower side)):leftBottom.x=0x%x, leftBottom.y=0x%x; "
              "rightBottom.x=0x%x, rightBottom.y=0x%x",
              side, lb.x, lb.y, rb.x, rb.y);
  const std::pair<ReadDataField, int32_t> fields[] = {
      {ReadDataField::LeftTopX, lt.x},    {ReadDataField::LeftTopY, lt.y},    {ReadDataField::RightTopX, rt.x},
      {ReadDataField::RightTopY, rt.y},   {ReadDataField::LeftBottomX, lb.x}, {ReadDataField::LeftBottomY, lb.y},
      {ReadDataField::RightBottomX, rb.x}, {ReadDataField::RightBottomY, rb.y}, {ReadDataField::SlantX, slant.x},
      {ReadDataField::SlantY, slant.y}};
  // Negative coordinates are stored as their 32-bit two's complement pattern, so -1 becomes
  // 0xFFFFFFFF. The loop stops at the first field that fails; fields written before it keep the
  // filter's values.
  for (const auto& [field, value] : fields) {
    if (!page->Get()->SetDataContent(field, static_cast<uint32_t>(value))) {
      Log().WriteLine("COxaEditImageProcess::OnDetectSlantResult() (*msg)->SetDataContent is failed.");
      SendInnerError();
      break;
    }
  }
  Forward(std::move(msg));
}

// Needs no paper size or margins, so unlike the auto-size and slant answers it never reads ahead.
// Front and back have separate fields in the page, and only those of m_Side are written.
void COxaEditImageProcess::OnDetectColorOrGrayResult(OxaMsgPtr msg) {
  auto* page = dynamic_cast<ReadPagePtr*>(msg.get());
  if (!m_FilterObject || !page || !page->Get()) {
    Forward(std::move(msg));
    return;
  }
  uint32_t result = 1, lines = 0;
  if (!m_FilterObject->GetDetectColorOrGrayResult(result, lines, m_Side)) {
    SendInnerError();
    Forward(std::move(msg));
    return;
  }
  const bool back = m_Side == BACK;
  Log().Write("Detect Color Or Gray [%s]result=%s,ColorLines=%d", back ? "Back" : "Front", result ? "Color" : "Gray",
              lines);
  COxaReadData& p = *page->Get();
  // The result is reduced to 0 or 1 and the line count is capped at 0xFFFF: 70000 lines are
  // reported as 65535.
  const bool written =
      p.SetDataContent(back ? ReadDataField::DCGResultBack : ReadDataField::DCGResultFront, result != 0 ? 1 : 0) &&
      p.SetDataContent(back ? ReadDataField::DCGColorLinesBack : ReadDataField::DCGColorLinesFront,
                       std::min<uint32_t>(lines, 0xFFFF));
  if (!written) {
    Log().WriteLine("COxaEditImageProcess::OnDetectColorOrGrayResult() (*msg)->SetDataContent is failed.");
    SendInnerError();
  }
  Forward(std::move(msg));
}

// Kept only when there is a filter to use it; the page itself goes on unchanged.
void COxaEditImageProcess::OnDetectPaperSize(OxaMsgPtr msg) {
  auto* page = dynamic_cast<ReadPagePtr*>(msg.get());
  if (m_FilterObject && page && page->Get()) m_PaperSizeResult = CopyOf(*page->Get());
  Forward(std::move(msg));
}

// ---- both sides in one stream ----

COxaEditComplexedImageProcess::COxaEditComplexedImageProcess(COxaQueue& scanImage, COxaQueue& editedImage)
    : COxaEditImageProcess(scanImage, editedImage) {
  m_BackImage.SetType(rst::LISTBUFFER);
}

// On return raster holds the front alone, so the inherited PushPieceImage forwards just that. The
// order matters: the sides are split, then filtered together while both are at hand, then each by
// itself. The filtered back lines are gathered in m_BackImage until the front is finished.
bool COxaEditComplexedImageProcess::EditImage(COxaImageRaster& raster) {
  Log().WriteLine("COxaEditComplexedImageProcess::EditImage(COxaImageRaster &imageRaster) start");
  COxaImageRaster back;
  if (!m_FilterObject->Separate(raster, back)) return false;
  if (!m_FilterObject->Filter(raster, back, m_ImageStatus)) return false;
  if (!m_FilterObject->Filter(raster, m_ImageStatus, FRONT)) return false;
  if (!m_FilterObject->Filter(back, m_ImageStatus, BACK)) return false;
  if (back.GetSize() != 0 && !m_BackImage.PutContent(back)) {
    Log().WriteLine("COxaEditComplexedImageProcess::EditImage() !m_BackImage.PutContent(backImage)");
    return false;
  }
  return true;
}

// The incoming value is ignored: a sheet starts with its front here, and the back is announced
// later by PushBackImageAndInformation.
void COxaEditComplexedImageProcess::OnScanSide(OxaMsgPtr) {
  m_Side = FRONT;
  if (!Forward(std::make_unique<COxaTagLongMsg>(OXA_SCAN_SIDE, FRONT))) {
    Log().WriteLine("m_PushQueue.Push error (in COxaEditComplexedImageProcess::OnScanSide)");
  }
}

// Measurements are released only after the whole sheet, since rawOnImageDone also pumps the result
// pages, which need them. Between the sides OnNextInformation releases them.
void COxaEditComplexedImageProcess::OnImageDone(OxaMsgPtr msg) {
  if (!m_FilterObject) {
    Forward(std::move(msg));
    return;
  }
  rawOnImageDone(std::move(msg));
  ReleaseMeasurements();
}

void COxaEditComplexedImageProcess::rawOnImageDone(OxaMsgPtr msg) {
  FlushSide(FRONT, "COxaEditComplexedImageProcess::rawOnImageDone() m_FilterObject->Filter(tmp, LAST_IMAGE, FRONT) "
                   "is failed.");
  WriteDebug(m_DebugFront, "DebugFrontImage%03d.bmp", "DebugDuplexImage", false);
  Forward(std::move(msg));
  // The front's results come first; the back follows its NEXT_INFORMATION.
  while (!IsEnd()) {
    // Dispatching runs OnNextInformation before the loop ends, so m_Side is already BACK and
    // NEXT_PAGE is already sent when the back's image follows. IsEnd keeps the loop from waiting
    // on a batch that is over.
    if (DispatchMessage() == OXA_MSG_NEXT_INFORMATION) break;
  }
  PushBackImageAndInformation();
}

// Sends the back as a complete page: IMAGE_START, SCAN_SIDE, one IMAGE with all lines if there are
// any, IMAGE_DONE. It then pumps the back's result pages up to NEXT_PAGE, while m_Side is still
// BACK.
bool COxaEditComplexedImageProcess::PushBackImageAndInformation() {
  COxaImageRaster rest;
  if (m_FilterObject->Filter(rest, LAST_IMAGE, BACK) && rest.GetSize() != 0) m_BackImage.PutContent(rest);
  // Used only after IMAGE_START was sent, so it adds the matching IMAGE_DONE; without it the
  // reader downstream would have a page with no end.
  auto fail = [this](const char* text) {
    Log().WriteLine(text);
    SendInnerError();
    Forward(std::make_unique<COxaMsg>(OXA_MSG_IMAGE_DONE));
    return false;
  };
  if (!Forward(std::make_unique<COxaImgMsg>(OXA_MSG_IMAGE_START))) {
    Log().WriteLine("m_PushQueue.Push error (in COxaEditComplexedImageProcess::PushBackImageAndInformation)");
  }
  if (!Forward(std::make_unique<COxaTagLongMsg>(OXA_SCAN_SIDE, BACK))) {
    Log().WriteLine("m_PushQueue.Push error (in COxaEditComplexedImageProcess::PushBackImageAndInformation)");
  }
  // Rewinds before the image is handed over. A failed seek matters only if there are lines to
  // send; an empty back still goes out as a page without an IMAGE.
  if (!m_BackImage.Seek(0, rst::OXA_SEEK_SET) && m_BackImage.GetSize() != 0) {
    return fail("COxaEditComplexedImageProcess::PushBackImageAndInformation() m_BackImage.Seek(0, SEEK_SET) is failed.");
  }
  if (m_BackImage.GetSize() != 0) {
    auto back = std::make_unique<COxaImageRaster>();
    back->Attach(m_BackImage);
    // Set up for collecting again, as in the constructor, before the next sheet's pieces are put
    // in.
    m_BackImage.SetType(rst::LISTBUFFER);
    if (m_DebugDuplexImage) {
      // WriteDebug inverts and empties what it is given, and the back has yet to be sent. The
      // front was written without advancing the counter, so both sides of a sheet share a number,
      // such as DebugFrontImage007.bmp and DebugBackImage007.bmp; this call moves it to 8.
      COxaImageRaster copy(*back);
      WriteDebug(copy, "DebugBackImage%03d.bmp", "DebugDuplexImage", true);
    }
    if (!Forward(std::make_unique<COxaImgMsg>(OXA_MSG_IMAGE, std::move(back)))) {
      return fail(
          "COxaEditComplexedImageProcess::PushBackImageAndInformation() m_PushQueue.Push((COxaMsg *)pMsg) is failed.");
    }
  }
  Forward(std::make_unique<COxaMsg>(OXA_MSG_IMAGE_DONE));
  while (!IsEnd()) {
    if (DispatchMessage() == OXA_MSG_NEXT_PAGE) break;
  }
  return true;
}
