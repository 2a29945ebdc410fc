// The sheet's extra images: every entry of the multi-scan list without an image gets one re-scan of
// the kept sheet, and the list goes to the filter thread with the page (tag 2159). Also the hooks
// that stop a scan while the driver closes, and the one blank line a patch-code separation sends.
#include "driver/scan/MultiScan.h"

#include <algorithm>
#include <new>

#include "driver/OxaClassLib/CImageInfo.h"
#include "driver/commands/CommandCore.h"
#include "driver/commands/SenseTable.h"
#include "driver/commands/SetWindow.h"
#include "driver/core/ColorSpace.h"
#include "driver/core/DriverTagValues.h"
#include "driver/core/TraceLog.h"
#include "driver/dialogs/PixProfileC.h"
#include "driver/filter/MultiScanList.h"
#include "driver/pipeline/JpegPage.h"
#include "driver/scan/ReSamplingDecision.h"
#include "driver/scan/ScanSpineState.h"
#include "framework/SDKErrors.h"
#include "framework/queue/SDKMsgC.h"

namespace {

// Goes into the trace as the unit name with each error this code throws or passes on.
constexpr const char kUnit[] = "MultiScan";
constexpr const char kOptionsSection[] = "Options";
constexpr int32_t kTagAutoSize = 1403;
constexpr int32_t kTagRecognizeDirection = 1840;
constexpr int32_t kTagDeleteHole = 1891;
constexpr int32_t kTagBarcode = 1691;
constexpr int32_t kTagImageData = 2159;
constexpr uint32_t kScanStateListQueued = 0x1000;
constexpr int32_t kFullSaturation = 255;
constexpr int32_t kFullValue = 255;
// The kind that gets the line's data alone; for every other kind the page's tags go ahead of it.
constexpr int32_t kBlankLineNoTags = 100;
constexpr int32_t kCompressionJpegTag = 6;

// These are the TIFF tag numbers; SendBlankLineImage sends them as messages to describe its
// one-line page.
enum TagNumber : int32_t {
  kTagImageWidth = 256,
  kTagImageLength = 257,
  kTagBitsPerSample = 258,
  kTagCompression = 259,
  kTagPhotometric = 262,
  kTagSamplesPerPixel = 277,
  kTagXResolution = 282,
  kTagYResolution = 283,
  kTagPlanarConfiguration = 284,
  kTagXPosition = 286,
  kTagYPosition = 287,
};

using W = MultiScanParam::Word;

// The window's own value where a request keeps the current setting (-1).
int32_t Kept(int32_t word, int32_t current) { return word == -1 ? current : word; }

}  // namespace

// Each key falls back to the request's own word, so a missing key changes neither brightness nor
// resolution, and a word of -1 still means the current setting later. One resolution key serves
// both axes: 300 in the file gives 300 by 300.
void ApplyBarcodeOverrides(MultiScanParam& param, const SettingReader& read, const HueToRgb& hueToRgb) {
  auto& w = param.Words;
  w[W::kBrightness] = read("BarcodeBrightness", w[W::kBrightness]);
  w[W::kXResolution] = read("BarcodeResolution", w[W::kXResolution]);
  w[W::kYResolution] = read("BarcodeResolution", w[W::kYResolution]);
  // The file counts the drop-out colours from 0, the request from 1.
  w[W::kDropoutColor] = read("BarcodeDropOut", w[W::kDropoutColor]) + 1;
  // A negative hue, also the default for a missing key, means no custom colour: the request's
  // colour and range words then stay as they came, and the range key is not read.
  const int32_t hue = read("BarcodeDropOutHue", -1);
  if (hue < 0) return;
  // From here on the hue word holds an RGB colour and no longer a hue; PageRequestOf passes it on
  // as the drop-out colour.
  w[W::kDropoutHue] = static_cast<int32_t>(hueToRgb(hue));
  w[W::kDropoutRange] = read("BarcodeDropOutRange", w[W::kDropoutRange]);
}

// The delete stands where the list's full type is included; deleting through a mere forward
// declaration could skip the destructor.
void SheetListDeleterC::operator()(CMultiScanList* list) const { delete list; }

bool PatchCodeStopsMultiScan(int32_t code) { return code == 2 || code == 4 || code == 5 || code == 6; }

// A bi-level line of 850 pixels takes 107 bytes, rounded up to 108. With three 8-bit samples the
// 850 pixels round up to 852, which gives 2556 bytes. Depths other than 1 count one byte for each
// sample.
uint32_t BlankLineBytes(int32_t width, int32_t bitsPerSample, int32_t samplesPerPixel) {
  if (width <= 0) return 0;
  const auto w = static_cast<uint32_t>(width);
  if (bitsPerSample == 1) return ((w + 7) / 8 + 3) & ~3u;
  // A sample count of zero or less is taken as one, so a missing value still gives a usable line.
  return static_cast<uint32_t>(std::max(samplesPerPixel, 1)) * ((w + 3) / 4) * 4;
}

// ---- The driver's side ----

uint32_t OxaDriverC::DropOutHueColour(int32_t hue) { return CallColorHSVtoRGB(hue, kFullSaturation, kFullValue); }

// All three settings must hold. RunMultiScan then passes over the hole entries, as
// ReScanDeleteHole would return at once under the same settings.
bool OxaDriverC::HoleRemovalWithBlankSkip() {
  return TagOn(*this, "TagDeleteHole") && TagLong(*this, "TagBlankSkipMode") == 1 && TagOn(*this, "TagBlankSkip");
}

// Both conditions are needed: re-sampling must be active and the page must be in processing. Ask
// before sending any re-scan command, as RunMultiScan and ReScanDeleteHole do.
bool OxaDriverC::CanReScanKeptSheet() {
  return pM->m_ReSampling.m_Active && IsScanStateSet(kScanStatePageProcessing);
}

// For a caller that holds a plain pointer. After true the queued message carries that pointer, so
// the caller must no longer free the list; after false the list is still the caller's, even where
// the outcome was Drop.
bool OxaDriverC::MultiScanMain(CMultiScanList* list, bool fromPreScan) {
  if (!list) return false;
  return RunMultiScan(*list, fromPreScan) == MultiScanOutcome::Handed;
}

// Turns the outcome into ownership: true leaves the holder empty, and false leaves it empty after
// Drop but full after Keep. A caller must therefore look at the holder itself after false. If a
// re-scan throws, the holder still owns the list.
bool OxaDriverC::MultiScanMain(std::unique_ptr<CMultiScanList>& holder, bool fromPreScan) {
  if (!holder) return false;
  switch (RunMultiScan(*holder, fromPreScan)) {
    case MultiScanOutcome::Handed:
      // The tag message carries the list: the filter thread owns it now.
      (void)holder.release();
      return true;
    case MultiScanOutcome::Drop:
      holder.reset();
      return false;
    case MultiScanOutcome::Keep:
      return false;
  }
  return false;
}

// First settles whether any entry needs a scan, then re-scans the sheet once or twice for each
// open entry, and last queues the list. It never frees the list; the outcome tells the caller what
// to do with it.
OxaDriverC::MultiScanOutcome OxaDriverC::RunMultiScan(CMultiScanList& list, bool fromPreScan) {
  ScanSpineC& s = pM->m_Spine;
  if (IsAutoColorTransfer() || list.GetCount() == 0) return MultiScanOutcome::Keep;
  const ScanSpineC::PatchCodeResultC& patch = s.m_PatchCodeResult;
  if (patch.Present && patch.Valid && PatchCodeStopsMultiScan(patch.Code)) {
    WriteTraceLog("MultiScanMain does nothing because patchcode is detected");
    return MultiScanOutcome::Drop;
  }
  const bool holesWithBlankSkip = HoleRemovalWithBlankSkip();
  const bool spread = TagOn(*this, "TagSpreadSize");
  // Counts the entries that remain once hole removal is left to the blank test. A hole entry and a
  // barcode entry give 1 and the work goes on; a hole entry alone gives 0 and ends it here.
  int32_t wanted = list.GetCount();
  for (int32_t i = 0; i < list.GetCount(); ++i) {
    if (holesWithBlankSkip && list.IsRequestedBy(i, kTagDeleteHole)) --wanted;
  }
  if (wanted == 0) return spread ? MultiScanOutcome::Keep : MultiScanOutcome::Drop;

  if (!CanReScanKeptSheet()) {
    // Without a kept sheet a re-scan would read the page's own data or feed the next sheet.
    WriteTraceLog("MultiScanMain: the sheet is not kept; no extra images");
    return MultiScanOutcome::Keep;
  }
  WriteTraceLog("MultiScanMain");
  int32_t made = 0;
  for (int32_t i = 0; i < list.GetCount(); ++i) {
    // An entry that already has its image is passed over, so a second run over the same list, as
    // after a pre-scan, scans only what is still open.
    if (list.HasImage(i) || list.IsRequestedBy(i, kTagAutoSize) || list.IsRequestedBy(i, kTagRecognizeDirection)) {
      continue;
    }
    // A copy, because the barcode settings below change the words and the list's own entry must
    // keep what was asked.
    MultiScanParam request = *list.GetParam(i);
    if (list.IsRequestedBy(i, kTagDeleteHole)) {
      if (spread || holesWithBlankSkip) continue;
      std::unique_ptr<CImageInfo> front;
      std::unique_ptr<CImageInfo> back;
      // May return with both images null, for instance when hole removal is off; the entry is then
      // stored with none and still counts as made.
      ReScanDeleteHole(request, &list, front, back);
      list.SetImages(i, std::move(front), std::move(back));
      ++made;
      continue;
    }
    // The barcode byte belongs to this entry's scan alone, whatever ends it.
    struct BarcodeByteC {
      bool& on;
      ~BarcodeByteC() { on = false; }
    } const barcode{s.m_BarcodeScan};
    // Set only once the guard exists, so that a throw while the barcode settings are read, such as
    // a missing colour library, clears the flag too.
    barcode.on = list.IsRequestedBy(i, kTagBarcode);
    if (barcode.on) {
      ApplyBarcodeOverrides(
          request, [&](const char* key, int32_t fallback) { return PixProfile().GetInt(kOptionsSection, key, fallback); },
          [&](int32_t hue) { return DropOutHueColour(hue); });
    }
    // Built after the barcode settings are applied; built earlier, it would scan with the
    // request's first values.
    const ScanPageRequest page = PageRequestOf(request);
    PageImageBufferC first;
    PageImageBufferC second;
    std::unique_ptr<CImageInfo> front;
    std::unique_ptr<CImageInfo> back;
    try {
      // Lives inside the try block, so the page's side is back in place before the error is looked
      // at and before the next entry starts.
      const SideFlagGuardC side(s.m_bFrontSide);
      MultiScanReScanImage(&list, page, first);
      front = first.TakeProcessedImage();
      // With spread size the sheet's other side is read as well. Here `front` means the side the
      // page flow is on and `back` the opposite one, whichever sides of the sheet they are.
      if (spread) {
        s.m_bFrontSide = !s.m_bFrontSide;
        MultiScanReScanImage(&list, page, second);
        back = second.TakeProcessedImage();
      }
    } catch (int32_t code) {
      // An end-zone code is no failure here: the entry keeps whatever images were taken before it,
      // perhaps none. Other codes end the whole run.
      if (code != ZIZ_ERR_ENDZONE) {
        TraceThrow(kUnit, __LINE__, code);
        throw;
      }
    }
    list.SetImages(i, std::move(front), std::move(back));
    ++made;
  }

  bool handed = false;
  // A pre-scan only fills the list and keeps it, so that the later run with the page can hand it
  // over.
  if (!fromPreScan && made > 0) {
    // A page the automatic colour skips gets no image data, and so no list.
    if (!IsAutoColorTransfer()) {
      // The message holds the list's address as a plain number, so nothing in its type shows the
      // change of owner; the Handed outcome has to tell the caller.
      std::unique_ptr<SDKMsgC> item =
          std::make_unique<SDKMsgTagLongC>(kTagImageData, reinterpret_cast<intptr_t>(&list));
      // Once queued, the list may already be in use on the filter thread; do not touch it below
      // this line.
      PutBuffer(&ScanQueue(), item);
      handed = true;
    }
    // Set after each run with the page that made an entry, also when automatic colour held the
    // list back.
    SetScanState(kScanStateListQueued, 0);
  }
  WriteTraceLogF("MultiScanMain return %d", handed ? 1 : 0);
  return handed ? MultiScanOutcome::Handed : MultiScanOutcome::Keep;
}

// Turns the request's -1 words into real values: the resolutions come from the current tags, the
// others become 0. A request of 300 by -1 with a current setting of 200 scans at 300 by 200.
ScanPageRequest OxaDriverC::PageRequestOf(const MultiScanParam& param) {
  const auto& w = param.Words;
  ScanPageRequest r;
  // 0 asks the window's own kind and depth.
  r.Mode1 = Kept(w[W::kModeA], 0);
  r.Mode2 = Kept(w[W::kModeB], 0);
  r.XResolution = Kept(w[W::kXResolution], TagDpi(*this, "XResolution"));
  r.YResolution = Kept(w[W::kYResolution], TagDpi(*this, "YResolution"));
  r.Brightness = Kept(w[W::kBrightness], 0);
  // The page scan's drop-out arguments: the colour counted from 1 (0 the window's own), the
  // custom colour's RGB and its range.
  r.DropOutMode = Kept(w[W::kDropoutColor], 0);
  r.DropOutColor = Kept(w[W::kDropoutHue], 0);
  r.DropOutRange = Kept(w[W::kDropoutRange], 0);
  return r;
}

void OxaDriverC::MultiScanReScanImage(CMultiScanList*, const ScanPageRequest& request, PageImageBufferC& buffer) {
  // The scan goes first, because the buffer size asked for next and the record made afterwards
  // describe the window it sends.
  ScanPageWithMode(&request, 0, -1, false);
  const int64_t bytes = ReScanBufferSize();
  buffer.SetMaximumSize(static_cast<uint32_t>(std::min<int64_t>(bytes, UINT32_MAX)));
  ReadReScannedSide(buffer);
  // The entry's image is the page's, straightened and cut as the page is.
  if (RecordOfReScan(buffer, pM->m_Spine.m_bFrontSide ? 0 : 1, request.XResolution)) {
    // Leaves the finished image attached to the buffer, where RunMultiScan takes it.
    ProcessPageBuffer(buffer, buffer.PageParameters());
  }
}

// Reads one side of the re-scan to its end into the buffer. It works with a side record of its
// own, so the page's reading position is not disturbed, and puts the page's line information back
// on both ways out.
void OxaDriverC::ReadReScannedSide(PageImageBufferC& buffer) {
  ScanSpineC& s = pM->m_Spine;
  // The re-scan has its own window: its transfer sizes are not the page's.
  const bool lineInfoValid = s.m_LineInfoValid;
  const TransferSize lineInfo = s.m_LineInfo;
  s.m_LineInfoValid = false;
  SideReadRecordC record;
  try {
    for (;;) {
      bool ended = false;
      int32_t error = 0;
      std::unique_ptr<SDKMsgDataBaseC> message = ReadSidePortion(record, ended, error);
      // Written before the end is tested, since the last portion can bring data along with the
      // end.
      if (message && message->GetSize() > 0) buffer.Buffer().Write(message->GetData(), message->GetSize());
      if (!ended) continue;
      // End of page is the normal way out; any other code is thrown and passes through the handler
      // below, which restores the line information first.
      if (error != kErrEndOfPage) TraceAndThrow(kUnit, __LINE__, error);
      break;
    }
  } catch (...) {
    s.m_LineInfoValid = lineInfoValid;
    s.m_LineInfo = lineInfo;
    // Half a side must not be taken for an image, so a failed read leaves the buffer empty.
    buffer.Clear();
    throw;
  }
  s.m_LineInfoValid = lineInfoValid;
  s.m_LineInfo = lineInfo;
  // Back to the start, so that the next reader begins with the first line instead of after the
  // last.
  buffer.Buffer().SetPointer(0, nullptr, 0);
  buffer.SetHoldsData(true);
}

// Describes the raw lines in the buffer so that ProcessPageBuffer can work on them. False, with
// the record untouched, when the data is compressed, holds less than one line or does not match
// the window.
bool OxaDriverC::RecordOfReScan(PageImageBufferC& buffer, int32_t side, int32_t resolution) {
  DriverMembersC& m = *pM;
  const ScanSetupStateC& setup = m.m_ScanSetup;
  const SentWindowC& sent = setup.m_LastWindow;
  const WindowSizeC& size = setup.m_WindowSize[static_cast<size_t>(side)];
  const uint64_t total = buffer.Buffer().GetSize();
  // The device's lines are packed to whole bytes; the window's buffer rounds them further.
  const int64_t lineBytes = WindowTransferLineBytes(size.Pixels, sent.BitsPerPixel);
  if (sent.CompressionType != 0 || size.Pixels <= 0 || lineBytes <= 0 || lineBytes > size.BytesPerLine ||
      total > UINT32_MAX || total < static_cast<uint64_t>(lineBytes)) {
    WriteTraceLog("MultiScanMain: the re-scanned image has no raw lines; not kept");
    return false;
  }
  const bool colour = sent.Composition == kCompositionColour;
  const int32_t samples = colour ? 3 : 1;
  // The window counts bits for a whole pixel: 24 in colour become 3 samples of 8, while a grey or
  // bi-level pixel is one sample.
  const int32_t bits = colour ? sent.BitsPerPixel / 3 : sent.BitsPerPixel;
  // The side's record for the re-scan's resolution, its lines as the window sent them.
  const bool readingBack = m.m_ReadingBackSide;
  // Points the driver at the asked side while the record is filled; it is put back also when
  // filling throws, or the page flow would go on with the wrong side.
  m.m_ReadingBackSide = side == 1;
  TIP& record = buffer.PageParameters();
  try {
    FillPageParams(record, false, resolution, true, samples, bits);
  } catch (...) {
    m.m_ReadingBackSide = readingBack;
    throw;
  }
  m.m_ReadingBackSide = readingBack;
  // These follow FillPageParams on purpose: they replace its values with those of the window
  // really sent.
  record.BitsPerSample = bits;
  record.SamplesPerPixel = samples;
  record.PlanarConfiguration = 1;
  record.Compression = 0;
  record.ImageWidth = size.Pixels;
  record.TransferWidthSync = static_cast<int32_t>(lineBytes);
  // Whole lines only: 107050 bytes at 107 a line give 1000 lines, and the last 50 bytes are left
  // out.
  record.ImageLength = static_cast<int32_t>(total / static_cast<uint64_t>(lineBytes));
  record.XResolution = {sent.XResolution, 1};
  record.YResolution = {sent.YResolution, 1};
  return true;
}

// Makes an image straight from the raw lines, without the page filter; ReScanDeleteHole uses it
// for both sides. Returns null when there are no usable lines and throws when memory runs out.
std::unique_ptr<CImageInfo> OxaDriverC::ImageOfReScan(PageImageBufferC& buffer, int32_t side) {
  const ScanSetupStateC& setup = pM->m_ScanSetup;
  const SentWindowC& sent = setup.m_LastWindow;
  const WindowSizeC& size = setup.m_WindowSize[static_cast<size_t>(side)];
  CLargeBuffer& data = buffer.Buffer();
  const uint64_t total = data.GetSize();
  if (sent.CompressionType != 0 || size.Pixels <= 0 || size.BytesPerLine <= 0 || total > UINT32_MAX) {
    WriteTraceLog("MultiScanMain: the re-scanned image has no raw lines; not kept");
    return nullptr;
  }
  const bool colour = sent.Composition == kCompositionColour;
  const int32_t spp = colour ? 3 : 1;
  const int32_t bps = colour ? sent.BitsPerPixel / 3 : sent.BitsPerPixel;
  // The device sends a window's lines packed to whole bytes, as a page's; the window's own line
  // length is rounded up further for its buffer (a 1-bit line of 850 pixels comes in 107 bytes,
  // not 108).
  const int64_t lineBytes = WindowTransferLineBytes(size.Pixels, sent.BitsPerPixel);
  if (lineBytes <= 0 || lineBytes > size.BytesPerLine) {
    WriteTraceLog("MultiScanMain: the re-scanned image has no raw lines; not kept");
    return nullptr;
  }
  const int32_t lines = static_cast<int32_t>(total / static_cast<uint64_t>(lineBytes));
  if (lines == 0) return nullptr;
  std::unique_ptr<CImageInfo> image;
  try {
    // The packed line length becomes the image's line pitch, which is why one read below can fill
    // all lines at once.
    image = std::make_unique<CImageInfo>(size.Pixels, static_cast<int32_t>(lineBytes), lines, bps, spp, 0);
  } catch (const std::bad_alloc&) {
    TraceAndThrow(kUnit, __LINE__, ZIZ_ERR_NOMEM);
  }
  // The object can exist without its pixel memory, so that is tested apart from the allocation of
  // the object.
  if (!image->GetPtr()) TraceAndThrow(kUnit, __LINE__, ZIZ_ERR_NOMEM);
  data.SetPointer(0, nullptr, 0);
  // The byte count never exceeds the total, which was held to 32 bits above, so the cast loses
  // nothing.
  data.Read(image->GetPtr(), static_cast<uint32_t>(lineBytes * lines));
  data.SetPointer(0, nullptr, 0);
  // The resolution sent to the device counts, which need not be the one the request named.
  image->SetResolution(sent.XResolution, sent.YResolution);
  // The device sends bi-level lines black as 1: the bytes are marked as they are, not turned.
  image->MarkWhiteIsZero(bps == 1);
  return image;
}

// ---- Measuring hooks ----

void OxaDriverC::MeasureAheadonpagescanByScanReadData() {
  // Does nothing unless the driver is closing; then the cancel is recorded before the throw, so
  // that it stands once the error has left the scan.
  if (!IsDriverEnding()) return;
  WriteTraceLog("MeasureAheadonpagescanByScanReadData ZIZ_ERR_CANCEL");
  SetScanCancel();
  IsisThrow(ZIZ_ERR_CANCEL);
}

void OxaDriverC::MeasureAheadonpagescanByScanPageStart() {
  if (!IsDriverEnding()) return;
  WriteTraceLog("MeasureAheadonpagescanByScanPageStart ZIZ_ERR_CANCEL");
  SetScanCancel();
  IsisThrow(ZIZ_ERR_CANCEL);
}

// ---- The blank line of a separation ----

void OxaDriverC::SendBlankLineImage(int32_t kind) {
  // Queues a page of a single line: its tags first, unless the kind leaves them out, then the data
  // in the page's own compression.
  PageScanRect rect;
  GetScanRect(&rect, 0, false);
  const int32_t width = rect.ImageWidth;
  const int32_t bits = TagLong(*this, "BitsPerSample", 1);
  const int32_t samples = TagLong(*this, "SamplesPerPixel", 1);
  const int32_t compression = TagLong(*this, "Compression");
  // PutBuffer takes its message by reference to a named pointer; this wrapper lets the calls below
  // pass a fresh one.
  const auto put = [&](std::unique_ptr<SDKMsgC> item) { PutBuffer(&ScanQueue(), item); };
  if (kind != kBlankLineNoTags) {
    const auto tag = [&](int32_t number, int32_t value) { put(std::make_unique<SDKMsgTagLongC>(number, value)); };
    const auto rational = [&](int32_t number, const char* name) {
      const SDKRatC value = TagRat(*this, name);
      put(std::make_unique<SDKMsgTagRatC>(number, value.m_Num, value.m_Den));
    };
    tag(kTagImageWidth, width);
    tag(kTagImageLength, 1);
    rational(kTagXPosition, "XPosition");
    rational(kTagYPosition, "YPosition");
    rational(kTagXResolution, "XResolution");
    rational(kTagYResolution, "YResolution");
    tag(kTagBitsPerSample, bits);
    tag(kTagSamplesPerPixel, samples);
    // Colour needs two more tags, in TIFF terms RGB (2) with the samples of a pixel side by side
    // (1).
    if (samples == 3) {
      tag(kTagPhotometric, 2);
      tag(kTagPlanarConfiguration, 1);
    }
    tag(kTagCompression, compression);
  }
  std::unique_ptr<SDKMsgDataBaseC> line;
  // Plain zero bytes are no JPEG stream, so a compressed page gets a real one-line JPEG.
  if (compression == kCompressionJpegTag) {
    line = CreateBlankJpegMsgData(width, 1, bits, samples);
  } else {
    const uint32_t bytes = BlankLineBytes(width, bits, samples);
    // A width of zero gives no bytes; one is still allocated so that a message exists, and its
    // size is then set to 0.
    line = SDKMsgDataVarC::Create(std::max<uint32_t>(bytes, 1));
    if (line) {
      std::fill_n(line->GetData(), bytes, uint8_t{0});
      line->SetSize(bytes);
    }
  }
  // Catches a failed allocation from both branches.
  if (!line) TraceAndThrow(kUnit, __LINE__, ZIZ_ERR_NOMEM);
  put(std::move(line));
}
