// The driver's filter thread: scan queue in, the application's items out.
#include "driver/filter/FilterThread.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "driver/commands/CommandCore.h"
#include "driver/core/OxaDriverC.h"
#include "driver/core/OxaMsgPointerC.h"
#include "driver/core/PageParams.h"
#include "driver/core/PointerRecordMsgC.h"
#include "driver/core/TraceLog.h"
#include "driver/dialogs/PixProfileC.h"
#include "driver/filter/FilterMessages.h"
#include "driver/imagelibs/AddonImageParams.h"
#include "framework/SDKErrors.h"
#include "framework/datapath/SDKDataPathTags.h"
#include "framework/queue/SDKMsgBufferC.h"
#include "framework/queue/SDKQueueC.h"
#include "platform/time/Clock.h"

namespace {

constexpr const char kUnit[] = "Thread";
constexpr int kEndingLine = 124;
constexpr int kPageLine = 343;
constexpr int kJpegLine = 357;
constexpr int64_t kScanThreadWaitMs = 1000;

// Bytes of one line of the page as the scan thread delivers it: TransferWidthSync per plane (or
// for all samples when they are interleaved), else the packed line.
int64_t InputLineBytes(const TIP& tip) {
  const bool interleaved = tip.SamplesPerPixel != 3 || tip.PlanarConfiguration != 2;
  const int64_t planes = interleaved ? 1 : tip.SamplesPerPixel;
  if (tip.TransferWidthSync > 0) return int64_t{tip.TransferWidthSync} * planes;
  const int64_t samples = interleaved ? tip.SamplesPerPixel : 1;
  return (int64_t{tip.ImageWidth} * tip.BitsPerSample * samples + 7) / 8 * planes;
}

// The shape of a piece of whole lines of page data in the delivered format.
struct PieceForm {
  int32_t width = 0;
  int64_t sync = 0;    // bytes of a (plane) line in the piece
  int64_t pitch = 0;   // bytes from one line to the next
  int64_t spare = 0;   // bytes of the spare line below the lines
  int32_t order = 0;
};

PieceForm FormOf(const TIP& tip, int64_t lineBytes) {
  PieceForm form;
  const bool planes = tip.SamplesPerPixel == 3 && tip.PlanarConfiguration == 2;
  const int64_t delivered = planes ? lineBytes / 3 : lineBytes;
  // Lines of whole words, as the stages after the clip want them: a piece realigned there would be
  // copied once more, into fresh memory.
  form.sync = planes ? delivered : (delivered + 3) / 4 * 4;
  // A page whose lines come narrower than the width it was announced with (the device's transfer
  // width of a measured sheet) holds the pixels its lines hold, no more.
  const int64_t samples = planes ? 1 : tip.SamplesPerPixel;
  const int64_t bits = int64_t{tip.BitsPerSample} * samples;
  const int64_t fits = bits > 0 ? delivered * 8 / bits : 0;
  form.width = static_cast<int32_t>(std::min<int64_t>(tip.ImageWidth, fits));
  form.order = planes ? 1 : 0;
  form.pitch = planes ? lineBytes : form.sync;
  form.spare = form.sync * (form.order == 1 ? tip.SamplesPerPixel : 1);
  return form;
}

void Finish(CImageInfo& piece, const TIP& tip, bool inverted) {
  // The mark alone: the lines come in that polarity, and inverting them would be a wasted pass.
  piece.MarkWhiteIsZero((tip.PhotometricInterpretation == 0) != inverted);
  piece.SetResolution(tip.XResolution.Denominator ? tip.XResolution.Numerator / tip.XResolution.Denominator : 0,
                      tip.YResolution.Denominator ? tip.YResolution.Numerator / tip.YResolution.Denominator : 0);
}

// Whole lines of page data as an image of the delivered format; null when memory is short.
// `inverted`: the lines are the inverse of the page's photometric.
std::unique_ptr<CImageInfo> MakePiece(const TIP& tip, bool inverted, const uint8_t* bytes, int64_t lineBytes,
                                      int32_t lines) {
  const PieceForm form = FormOf(tip, lineBytes);
  auto piece = std::make_unique<CImageInfo>();
  try {
    // Uncleared: the delivered lines cover nearly all of it, and clearing a page's worth per piece
    // costs as much as the copy.
    piece->Create(form.width, static_cast<int32_t>(form.sync), lines, tip.BitsPerSample, tip.SamplesPerPixel,
                  form.order, false);
  } catch (...) {
    return nullptr;
  }
  const size_t copied = static_cast<size_t>(form.pitch) * lines;
  if (!piece->GetPtr() || piece->GetSize() < copied) return nullptr;
  // What the lines do not cover (the spare line below, the end of each line) reads as zeros, as in
  // a cleared buffer.
  std::memset(piece->GetPtr() + copied, 0, piece->GetSize() - copied + static_cast<size_t>(form.spare));
  if (form.pitch == lineBytes) {
    std::memcpy(piece->GetPtr(), bytes, copied);
  } else {
    for (int32_t y = 0; y < lines; ++y) {
      uint8_t* const line = piece->GetPtr() + form.pitch * y;
      std::memcpy(line, bytes + lineBytes * y, static_cast<size_t>(lineBytes));
      std::memset(line + lineBytes, 0, static_cast<size_t>(form.pitch - lineBytes));
    }
  }
  Finish(*piece, tip, inverted);
  return piece;
}

// A piece over the lines where they lie in a data item's memory, which it keeps while it lives.
class SharedPieceC final : public CImageInfo {
 public:
  SharedPieceC(SDKMsgBufferC& shared, const PieceForm& form, const TIP& tip, uint8_t* bytes, int32_t lines)
      : CImageInfo(form.width, static_cast<int32_t>(form.sync), lines, tip.BitsPerSample, tip.SamplesPerPixel,
                   form.order, bytes, static_cast<uint32_t>(form.pitch * lines)),
        m_Shared(shared) {
    m_Shared.AddRef();
  }
  ~SharedPieceC() override { m_Shared.Release(); }

 private:
  SDKMsgBufferC& m_Shared;
};

// The lines as a piece that shares the item's memory, when they lie there as a piece holds them and
// a spare line fits behind them (it is cleared, as a piece's own is); null otherwise. `lines` lie at
// `bytes` inside `shared`.
std::unique_ptr<CImageInfo> SharePiece(const TIP& tip, bool inverted, SDKMsgBufferC& shared, uint8_t* bytes,
                                       int64_t lineBytes, int32_t lines) {
  const PieceForm form = FormOf(tip, lineBytes);
  // Lines that start on whole words, as in a piece's own buffer.
  if (form.pitch != lineBytes || lines <= 0 || reinterpret_cast<uintptr_t>(bytes) % 4 != 0) return nullptr;
  const int64_t used = form.pitch * lines;
  const int64_t at = bytes - shared.GetData();
  if (at < 0 || used > UINT32_MAX || at + used + form.spare > int64_t{shared.GetSize()}) return nullptr;
  std::unique_ptr<CImageInfo> piece;
  try {
    piece = std::make_unique<SharedPieceC>(shared, form, tip, bytes, lines);
  } catch (...) {
    return nullptr;
  }
  std::memset(bytes + used, 0, static_cast<size_t>(form.spare));
  Finish(*piece, tip, inverted);
  return piece;
}

void ReleaseDataItem(void* item, uint8_t*) { delete static_cast<SDKMsgDataBaseC*>(item); }

// One reference to a shared buffer, given back when it goes.
class SharedBytes {
 public:
  SharedBytes() = default;
  SharedBytes(const SharedBytes&) = delete;
  SharedBytes& operator=(const SharedBytes&) = delete;
  ~SharedBytes() { Reset(nullptr); }
  // Takes over the caller's reference.
  void Reset(SDKMsgBufferC* buffer) {
    if (m_Buffer) m_Buffer->Release();
    m_Buffer = buffer;
  }
  SDKMsgBufferC* get() const { return m_Buffer; }
  SDKMsgBufferC& operator*() const { return *m_Buffer; }
  explicit operator bool() const { return m_Buffer != nullptr; }

 private:
  SDKMsgBufferC* m_Buffer = nullptr;
};

int64_t ElapsedMs(uint64_t start, uint64_t stop) {
  const uint64_t frequency = platform::GetClock().HighResFrequency();
  return frequency ? static_cast<int64_t>((stop - start) * 1000 / frequency) : 0;
}

}  // namespace

bool NeedsWholePage(const CTIP& tip) {
  return tip.IsPageProcess() || tip.IsTextEnhanced() || tip.IsAutoSize() || tip.IsSkewCorrect() ||
         tip.IsAutoExposure() || tip.IsCropDetect() || tip.IsScaled() || tip.IsRotate90() || tip.IsStateBit28() ||
         tip.IsRecognizeDirection() || tip.IsState2Bit3() || tip.IsDeleteHole() || tip.IsJpeg() ||
         tip.HasRotation() || tip.IsJpegThawing();
}

FilterThreadC::FilterThreadC(OxaDriverC& driver, SDKQueueC& in, SDKQueueC& out, FilterPipelineC& pipeline)
    : m_Driver(driver), m_In(in), m_Out(driver, out), m_Pipeline(pipeline) {
  // The shading and gamma copies a page's record brings, and its add-on record, are the page's to free.
  TipBlockRelease release;
  release.shading = ReleasePageShadingRecord;
  release.gamma = ReleasePageGammaRecord;
  release.layout = ReleaseAddonImageParams;
  m_Tip.SetBlockRelease(std::move(release));
}

void FilterThreadC::Run() {
  SetLogThreadName(kThreadTagFilter);
  m_Driver.SetFilterThread(std::this_thread::get_id());
  WriteTraceLog("CustomFilterPages Start");
  ThreadProcessInitialize();
  std::unique_ptr<SDKMsgC> last;
  int32_t code = 0;
  try {
    last = Loop();
  } catch (...) {
    code = IsisCaughtCode();
  }
  if (code != 0) {
    ErrorPath(code);
  } else {
    ThreadEnd(std::move(last));
  }
}

std::unique_ptr<SDKMsgC> FilterThreadC::Loop() {
  for (;;) {
    std::unique_ptr<SDKMsgC> item = m_Driver.GetBuffer(&m_In, -1, {}, 0);
    if (m_Driver.IsDriverEnding() || !item) TraceAndThrow(kUnit, kEndingLine, ZIZ_ERR_SOFTWARE);
    // A page the geometry step sizes is announced when it is sent.
    const bool sizedLater = !m_Tip.IsJpeg() && (m_Tip.IsAutoSize() || m_Tip.IsSkewCorrect());
    if (IsJobSepDetected(item.get()) && m_InPage && !m_ParametersSent && !sizedLater) {
      SendImageParameters(m_Tip, m_Out);
      m_ParametersSent = true;
    }
    if (IsEndOfStack(item.get())) return item;
    if (TakeItem(item)) continue;
    if (IsLongTag(item.get(), INTERNAL_TAG_PROCESS_THIS_PAGE) || IsLongTag(item.get(), kTagBatchPartition) ||
        (IsJobSepDetected(item.get()) && m_PartitionEnd)) {
      continue;
    }
    if (IsLongTag(item.get(), TAG_VORN_DRIVER_POINTERTAG)) {
      FreePointerRecord(std::move(item));
      continue;
    }
    m_Out.Put(std::move(item), kUnit, kPageLine);
  }
}

bool FilterThreadC::TakeItem(std::unique_ptr<SDKMsgC>& item) {
  SDKMsgC* const m = item.get();
  if (IsProcessThisPage(m)) m_InPage = true;
  if (IsLongTag(m, kTagMultiScanList)) {
    m_MultiScan = TakeMultiScanList(std::move(item));
    return true;
  }
  if (IsLongTag(m, kTagBatchPartition)) m_PartitionEnd = SDKMsgAsTagLong(m)->GetValue() != 0;
  if (IsWindowStart(m)) {
    // A window that ended without its window done (a batch separator) leaves nothing behind. The
    // scan flow marks a page before its window starts, so only a page whose window already started
    // is ended here.
    if (m_InPage && m_WindowOpen) EndPage();
    m_WindowOpen = true;
    m_DataInverted = false;
    ++m_Windows;
  }
  if (m_InPage && SDKMsgAsError(m)) EndPage();
  if (IsLongTag(m, kTagExtInfo)) {
    ForwardExtInfo(std::move(item));
    return true;
  }
  if (m_InPage) {
    if (IsLongTag(m, sdktag::kPolarityLeft)) {
      m_DataInverted = SDKMsgAsTagLong(m)->GetValue() != 0;
      return true;
    }
    const TipTake take = AbsorbTag(*m, m_Tip);
    if (take.stored && !take.forward) return true;
    if (IsDataMsg(m)) {
      OnData(std::move(item));
      return true;
    }
    if (IsWindowDone(m)) FinishPage();
  }
  if (IsNextPage(m)) {
    EndPage();
    ThreadProcessInitialize();
  }
  // An unprocessed page's window closes here too.
  if (IsWindowDone(m) || SDKMsgAsError(m)) m_WindowOpen = false;
  return false;
}

void FilterThreadC::StartPageData() {
  if (!m_PipelineBegun) {
    m_Pipeline.Begin(m_Tip);
    m_PipelineBegun = true;
  }
  m_Tip.LinesReceived = 0;
  m_Tip.LinesSent = 0;
  m_BytesSent = 0;
  m_Collector.Start();
  m_JpegPage = m_Tip.IsJpeg();
  m_WholePage = NeedsWholePage(m_Tip) || PixProfile().GetInt("Options", "Page Process", 0) != 0;
  // A page the geometry step cuts or straightens is announced once it has its size.
  const bool sizedLater = m_WholePage && !m_JpegPage && (m_Tip.IsAutoSize() || m_Tip.IsSkewCorrect());
  if (!m_ParametersSent && !sizedLater) {
    SendImageParameters(m_Tip, m_Out);
    m_ParametersSent = true;
  }
  m_PageData = true;
}

void FilterThreadC::OnData(std::unique_ptr<SDKMsgC> item) {
  if (!m_PageData) StartPageData();
  std::unique_ptr<SDKMsgDataBaseC> data(static_cast<SDKMsgDataBaseC*>(item.release()));
  if (m_JpegPage) {
    m_JpegData.PutBufferData(std::move(data));
    return;
  }
  const int64_t lineBytes = InputLineBytes(m_Tip);
  if (lineBytes <= 0 || m_Tip.ImageWidth <= 0) TraceAndThrow(kUnit, kPageLine, ZIZ_ERR_SOFTWARE);
  const uint8_t* bytes = data->GetData();
  uint32_t size = data->GetSize();
  // A line split between two messages is completed from the next one.
  if (!m_Partial.empty()) {
    const size_t take = std::min<size_t>(size, static_cast<size_t>(lineBytes) - m_Partial.size());
    m_Partial.insert(m_Partial.end(), bytes, bytes + take);
    bytes += take;
    size -= static_cast<uint32_t>(take);
    if (m_Partial.size() == static_cast<size_t>(lineBytes)) {
      ProcessLines(m_Partial.data(), static_cast<uint32_t>(lineBytes));
      m_Partial.clear();
    }
  }
  const uint32_t whole = static_cast<uint32_t>(size / lineBytes * lineBytes);
  // The start of a line kept before the lines' piece may take the memory behind them.
  m_Partial.insert(m_Partial.end(), bytes + whole, bytes + size);
  if (whole > 0) ProcessLines(bytes, whole, std::move(data));
}

void FilterThreadC::ProcessLines(const uint8_t* bytes, uint32_t size, std::unique_ptr<SDKMsgDataBaseC> item) {
  const int64_t lineBytes = InputLineBytes(m_Tip);
  const int64_t lines = size / lineBytes;
  if (lines <= 0) return;
  // The lines stay where the item holds them, when they can; the items sent for them share them.
  SharedBytes shared;
  std::unique_ptr<CImageInfo> piece;
  if (item && !item->GetBuffer()) {
    uint8_t* const start = item->GetData();
    const uint32_t capacity = item->GetCapacity();
    shared.Reset(SDKMsgBufferC::CreateExternal(start, capacity, ReleaseDataItem, item.get()));
    if (shared) {
      item.release();
      piece = SharePiece(m_Tip, m_DataInverted, *shared, start + (bytes - start), lineBytes,
                         static_cast<int32_t>(lines));
    }
  }
  if (!piece) piece = MakePiece(m_Tip, m_DataInverted, bytes, lineBytes, static_cast<int32_t>(lines));
  if (!piece) TraceAndThrow(kUnit, kPageLine, ZIZ_ERR_NOMEM);
  m_Tip.LinesReceived += piece->Height();
  piece = m_Pipeline.Pre(std::move(piece), m_Tip);
  if (!piece) TraceAndThrow(kUnit, kPageLine, ZIZ_ERR_NOMEM);
  if (m_WholePage) {
    if (!m_Collector.Append(*piece, m_Tip.ImageLength)) TraceAndThrow(kUnit, kPageLine, ZIZ_ERR_NOMEM);
    return;
  }
  piece = m_Pipeline.Block(std::move(piece), m_Tip, MultiScanList());
  if (!piece) TraceAndThrow(kUnit, kPageLine, ZIZ_ERR_NOMEM);
  SendBand(std::move(piece), shared.get());
}

int32_t FilterThreadC::LinesOwed() const {
  const int64_t sent = m_Tip.LinesSent;
  const int64_t held = m_Collector.Lines();
  return static_cast<int32_t>(std::max<int64_t>(0, m_Tip.ImageLength - sent - held));
}

void FilterThreadC::SendBand(std::unique_ptr<CImageInfo> band, SDKMsgBufferC* shared) {
  if (band->Height() <= 0) return;
  if (m_Tip.ImageLength > 0) {
    const int32_t owed = LinesOwed();
    if (owed == 0) return;
    if (band->Height() > owed) band->SetHeight(owed);
  }
  if (m_Tip.BottomUp()) {
    if (!m_Collector.Append(*band, m_Tip.ImageLength)) TraceAndThrow(kUnit, kPageLine, ZIZ_ERR_NOMEM);
    return;
  }
  const int64_t sent = shared ? SendImageShared(*band, m_Tip, m_Out, *shared) : -1;
  m_BytesSent += sent >= 0 ? sent : SendImage(*band, m_Tip, m_Out);
  m_Tip.LinesSent += band->Height();
}

void FilterThreadC::FinishPage() {
  if (!m_PageData) {
    EndPage();
    return;
  }
  std::unique_ptr<CImageInfo> page;
  if (m_JpegPage) {
    if (!m_Tip.IsJpegThawing()) {
      // The application takes a JPEG stream: the page's, repaired, or processed and encoded again.
      std::unique_ptr<SDKMsgDataBaseC> jpeg = m_Pipeline.JpegPage(m_JpegData, m_Tip, MultiScanList());
      if (!jpeg) TraceAndThrow(kUnit, kJpegLine, ZIZ_ERR_NOMEM);
      m_Out.Put(std::move(jpeg), kUnit, kJpegLine);
      EndPage();
      return;
    }
    page = m_Pipeline.ImageFromJpeg(m_JpegData, m_Tip);
    if (!page) TraceAndThrow(kUnit, kJpegLine, ZIZ_ERR_NOMEM);
    m_Out.PutLong(kTagCompression, 1, kUnit, kJpegLine);
    m_WholePage = true;
  } else if (!m_Partial.empty()) {
    // The last line came incomplete: it is completed with white paper and kept.
    const uint8_t white = WhiteByte(m_Tip.PhotometricInterpretation) ^ (m_DataInverted ? 0xFF : 0x00);
    m_Partial.resize(static_cast<size_t>(InputLineBytes(m_Tip)), white);
    std::vector<uint8_t> last = std::move(m_Partial);
    m_Partial.clear();
    ProcessLines(last.data(), static_cast<uint32_t>(last.size()));
  }
  WriteTraceLogF("CustomFilterPages Image Data (1Page) Send %d %d", static_cast<int32_t>(m_Tip.ScannerState),
                 static_cast<int32_t>(m_Tip.ScannerState2));
  if (m_WholePage) {
    if (!page) {
      page = m_Collector.Page();
      if (!page && m_Collector.Lines() > 0) TraceAndThrow(kUnit, kPageLine, ZIZ_ERR_NOMEM);
    }
    if (page) {
      page = m_Pipeline.Page(std::move(page), m_Tip, MultiScanList());
      if (!page) TraceAndThrow(kUnit, kPageLine, ZIZ_ERR_NOMEM);
      if (m_Tip.IsAutoSize()) {
        std::unique_ptr<SDKMsgC> width = std::make_unique<SDKMsgTagLongC>(kTagDetectedWidth, m_Tip.ImageWidth);
        std::unique_ptr<SDKMsgC> length = std::make_unique<SDKMsgTagLongC>(kTagDetectedLength, m_Tip.ImageLength);
        m_Driver.PutBuffer(&m_Driver.ExtInfoQueue(), width);
        m_Driver.PutBuffer(&m_Driver.ExtInfoQueue(), length);
      }
      const int32_t length = DeliveredLength(m_Tip);
      if (length > 0 && page->Height() > length) page->SetHeight(length);
    }
    if (!m_ParametersSent) {
      SendImageParameters(m_Tip, m_Out);
      m_ParametersSent = true;
    }
  } else if (m_Collector.Lines() > 0) {
    page = m_Collector.Page();
    if (!page) TraceAndThrow(kUnit, kPageLine, ZIZ_ERR_NOMEM);
  }
  const int32_t pageLines = page ? page->Height() : 0;
  const int64_t missing = int64_t{DeliveredLength(m_Tip)} - m_Tip.LinesSent - pageLines;
  std::unique_ptr<CImageInfo> filler;
  if (missing > 0) {
    filler = MakeFillerImage(m_Tip, static_cast<int32_t>(missing));
    if (!filler) TraceAndThrow(kUnit, kPageLine, ZIZ_ERR_NOMEM);
  }
  platform::Clock& clock = platform::GetClock();
  const uint64_t start = clock.HighResCounter();
  const bool fillerFirst = m_Tip.BottomUp();
  int64_t bytes = 0;
  if (filler && fillerFirst) bytes += SendImage(*filler, m_Tip, m_Out);
  if (page) bytes += SendImage(*page, m_Tip, m_Out);
  if (filler && !fillerFirst) bytes += SendImage(*filler, m_Tip, m_Out);
  m_Tip.LinesSent += pageLines + (filler ? filler->Height() : 0);
  m_BytesSent += bytes;
  const uint64_t stop = clock.HighResCounter();
  if (IsTraceLogOn()) {
    WriteTraceLogF("Send image data to application. %lld[bytes], %lld[milliseconds]", static_cast<long long>(m_BytesSent),
                   static_cast<long long>(ElapsedMs(start, stop)));
  }
  EndPage();
}

void FilterThreadC::EndPage() {
  m_Tip.ReleasePageData();
  m_MultiScan.reset();
  m_Collector.Start();
  m_JpegData.Clear();
  m_Partial.clear();
  const bool hadPage = m_InPage;
  m_InPage = false;
  m_WindowOpen = false;
  m_PageData = false;
  m_ParametersSent = false;
  m_WholePage = false;
  m_JpegPage = false;
  m_DataInverted = false;
  if (hadPage) PutExtraQueueFromExtInfoQueue();
}

void FilterThreadC::ThreadProcessInitialize() {
  m_Tip.Clear();
  FlushExtInfoQueue();
}

void FilterThreadC::PutExtraQueueFromExtInfoQueue() {
  WriteTraceLog("PutExtraQueueFromExtInfoQueue");
  SDKQueueC& info = m_Driver.ExtInfoQueue();
  while (!info.IsEmpty()) {
    std::unique_ptr<SDKMsgC> item = info.Get(1, {}, 0);
    if (item) m_Out.Put(std::move(item), kUnit, kPageLine);
  }
}

void FilterThreadC::FlushExtInfoQueue() {
  SDKQueueC& info = m_Driver.ExtInfoQueue();
  while (!info.IsEmpty()) info.Get(1, {}, 0);
}

void FilterThreadC::ForwardExtInfo(std::unique_ptr<SDKMsgC> item) {
  auto* carrier = dynamic_cast<OxaMsgPointerC*>(item.get());
  std::unique_ptr<SDKMsgC> carried = carrier ? carrier->TakeItem() : nullptr;
  if (!carried) {
    // Only an item that owns what it carries can be trusted with an address.
    WriteTraceLog("CustomFilterPages: extended information without its item dropped");
    return;
  }
  m_Driver.PutBuffer(&m_Driver.ExtInfoQueue(), carried);
}

void FilterThreadC::FreePointerRecord(std::unique_ptr<SDKMsgC> item) {
  // An item that owns its record frees it; a bare address is the record's only owner.
  if (dynamic_cast<PointerRecordMsgC*>(item.get())) return;
  CTIP holder;
  holder.TakeLongTag(TAG_VORN_DRIVER_POINTERTAG, SDKMsgAsTagLong(item.get())->GetValue());
}

std::unique_ptr<CMultiScanList> FilterThreadC::TakeMultiScanList(std::unique_ptr<SDKMsgC> item) {
  // The item carries the list's address and nothing else owns it: the page does from now on.
  const SDKMsgTagLongC* const tag = SDKMsgAsTagLong(item.get());
  return std::unique_ptr<CMultiScanList>(tag ? reinterpret_cast<CMultiScanList*>(tag->GetValue()) : nullptr);
}

void FilterThreadC::Discard(std::unique_ptr<SDKMsgC> item) {
  if (IsLongTag(item.get(), kTagMultiScanList)) {
    TakeMultiScanList(std::move(item));
  } else if (IsLongTag(item.get(), TAG_VORN_DRIVER_POINTERTAG)) {
    FreePointerRecord(std::move(item));
  }
}

void* FilterThreadC::MultiScanList() const { return m_MultiScan.get(); }

void FilterThreadC::DrainInput() {
  for (;;) {
    const bool scanning = m_Driver.GetScanThreadIdValue() != std::thread::id{};
    if (!scanning && m_In.IsEmpty()) return;
    bool took = false;
    if (!m_In.IsEmpty()) {
      WriteTraceLog("Flush m_pqExtraGet");
      while (!m_In.IsEmpty()) {
        std::unique_ptr<SDKMsgC> item = m_In.Get(1, {}, 0);
        if (!item) break;
        took = true;
        Discard(std::move(item));
      }
    }
    if (scanning) {
      WriteTraceLog("WaitForSingleObject(m_hScanThread)");
      Discard(m_In.Get(static_cast<int32_t>(kScanThreadWaitMs), {}, 0));
    } else if (!took) {
      return;  // what is left cannot be taken, and nobody adds to it any more
    }
  }
}

void FilterThreadC::ErrorPath(int32_t code) {
  WriteTraceLogF("Error %d in filter thread", code);
  m_Driver.SetFilterFailed();
  if (code == ZIZ_ERR_NOMEM) WriteTraceLogF("Error %d occurred in CustomFilterPages", code);
  try {
    DrainInput();
  } catch (...) {
    WriteTraceLog("CustomFilterPages: the scan queue could not be drained");
  }
  WriteTraceLog("Put SDKMsgErrorC and SDKMsgScanDoneC");
  try {
    std::unique_ptr<SDKMsgC> error = std::make_unique<SDKMsgErrorC>(code);
    m_Driver.PutBuffer(&m_Out.Queue(), error);
  } catch (...) {
    WriteTraceLog("CustomFilterPages: the error did not reach the application");
  }
  // What the page held goes; its extended information never reaches the application.
  m_InPage = false;
  EndPage();
  ThreadProcessInitialize();
  ThreadEnd(std::make_unique<SDKMsgScanDoneC>());
}

void FilterThreadC::ThreadEnd(std::unique_ptr<SDKMsgC> last) {
  WriteTraceLog("SDK_DRIVERC ThreadProcess  ->  EXIT_Check Yes");
  try {
    EndPage();  // a page the stack's end cut short: its extended information before the end
  } catch (...) {
    m_InPage = false;
    EndPage();
  }
  try {
    if (last) m_Driver.PutBuffer(&m_Out.Queue(), last);
  } catch (...) {
    WriteTraceLog("CustomFilterPages: the end of the stack did not reach the application");
  }
  if (m_PipelineBegun) {
    try {
      m_Pipeline.End();
    } catch (...) {
      WriteTraceLog("CustomFilterPages: the filter pipeline did not end cleanly");
    }
    m_PipelineBegun = false;
  }
  m_Driver.FilterThreadEnded(false);
  WriteTraceLog("SDK_DRIVERC ThreadProcess   -->>  End process");
  ClearLogThreadName();
}
