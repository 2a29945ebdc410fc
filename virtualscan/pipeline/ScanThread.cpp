// The scan thread of a batch (COxaVSNuv): the page loop, the page semaphore, the reading of one
// page in rasters of about ten transfers, the readiness poll between pages, the result pages after
// each page and the errors it makes up; and the edit thread's choice of stage.

#include <cstdio>
#include <ctime>
#include <optional>

#include "platform/registry/Registry.h"
#include "platform/sync/Semaphore.h"
#include "platform/time/Clock.h"
#include "virtualscan/cdb/ReadSendPages.h"
#include "virtualscan/filter/OxaFilter.h"
#include "virtualscan/filter/OxaNuvFilter.h"
#include "virtualscan/log/COxaLog.h"
#include "virtualscan/nuv/OxaVSNuv.h"
#include "virtualscan/pipeline/EditImageProcess.h"
#include "virtualscan/pipeline/NumberedDump.h"
#include "virtualscan/pipeline/ScanAheadCounter.h"

namespace {

constexpr uint32_t kScanThreadId = 1;

// Sense pages the scan thread makes up (ILI clear).
struct MadeUpSense {
  uint32_t key, asc, ascq;
};
constexpr MadeUpSense kInternalError{.key = 7, .asc = 0x01, .ascq = 0x00};
constexpr MadeUpSense kNoMemory{.key = 5, .asc = 0x55, .ascq = 0x00};
constexpr MadeUpSense kNotReady{.key = 2, .asc = 0x04, .ascq = 0x00};

// `failure`, when not 0, is the code the driver gets in place of the sense: a command that failed
// without one (the connection, not the device).
std::unique_ptr<COxaErrorMsg> ErrorMsg(const MadeUpSense& made, int32_t failure = 0) {
  auto msg = std::make_unique<COxaErrorMsg>();
  COxaRequestSenseData& sense = msg->GetSense();
  sense.SetDataContent(SenseField::ILI, 0);
  sense.SetDataContent(SenseField::SenseKey, made.key);
  sense.SetDataContent(SenseField::ASC, made.asc);
  sense.SetDataContent(SenseField::ASCQ, made.ascq);
  // A negative code keeps its bit pattern in the cast: -1 is passed as 0xFFFFFFFF.
  sense.SetWord(static_cast<uint32_t>(failure));
  return msg;
}

// Ends the work by exception. On the scan thread it unwinds to the catch-all in ScanImageThread(),
// which queues the made-up sense 7/01/00.
[[noreturn]] void InternalError(const char* trace) {
  Log().WriteLine(trace);
  IsisThrow(kVsInvalid);
}

// Enters the scan-ahead counter once per side and leaves it as often, however the page ends.
class CountedSides {
 public:
  explicit CountedSides(uint32_t sides) : m_Sides(sides) {
    for (uint32_t i = 0; i < m_Sides; ++i) ScanAheadCounter().EnterThread(kScanThreadId);
  }
  ~CountedSides() {
    for (uint32_t i = 0; i < m_Sides; ++i) ScanAheadCounter().LeaveThread(kScanThreadId);
  }

 private:
  uint32_t m_Sides;
};

}  // namespace

// A null message fails before the queue is touched, so a factory that returned nullptr reads as a
// failed push. The push itself has no time limit.
bool COxaVSNuv::PushScan(OxaMsgPtr msg) { return msg && m_qScanImage->Push(msg, platform::INFINITE); }

// Runs one batch. What ScanPage() throws ends here as an error message, and BATCH_DONE is tried
// after success and failure alike, so that the stage behind the queue can see the batch end.
void COxaVSNuv::ScanImageThread() {
  Log().WriteLine("Kipro Trace :ScanImageThread(KIPRO) start");
  m_ScanErrorFlag.store(false, std::memory_order_release);
  // Starts at 1, the page being read, because IsBatchEnd() compares before it counts up: with a
  // maximum of 1 the batch ends after the first page.
  m_PageCounter.store(1, std::memory_order_release);
  m_Scanning.store(true, std::memory_order_release);
  try {
    ScanPage();
  } catch (...) {
    Log().WriteLine("ScanImagethread error : throw unknown error");
    // Building or pushing the error can throw too. Swallowing that keeps it from leaving the
    // thread and still lets BATCH_DONE follow.
    try {
      PushScan(ErrorMsg(kInternalError));
    } catch (...) {
    }
  }
  // Cleared before BATCH_DONE is queued, so whoever takes that message already finds the flag
  // down.
  m_Scanning.store(false, std::memory_order_release);
  bool done = false;
  try {
    done = PushScan(std::make_unique<COxaMsg>(OXA_MSG_BATCH_DONE));
  } catch (...) {
  }
  Log().WriteLine(done ? "Kipro Trace :ScanImageThread(KIPRO) end"
                       : "error :m_qScanImage.Push(new COxaMsg(OXA_MSG_BATCH_DONE))");
}

// The page loop. The queue gets BATCH_START and the filter, then for a good page its image
// messages, its result pages and, if another page is to follow, a semaphore message. A turn takes
// one page credit before it reads.
void COxaVSNuv::ScanPage() {
  // The batch's settings, and then each page's, come from one version of the store each.
  std::optional<platform::registry::OneVersionReads> oneVersion(std::in_place);
  m_BatchValues = {.rawScannerBinary = m_GeneralKey.GetDWord("DebugScannerRawBinary", 0) != 0,
                   .rawScanImage = m_GeneralKey.GetDWord("RawScanImage", 0) != 0,
                   .nextReadyLimitMs = m_GeneralKey.GetDWord("ScannerNextReadyTimeLimit", kNextReadyLimitMs)};
  if (!PushScan(std::make_unique<COxaMsg>(OXA_MSG_BATCH_START))) {
    InternalError("error :m_qScanImage.Push(new COxaMsg(OXA_MSG_BATCH_START))");
  }
  if (!PushScan(CreateFilterObjectMsg())) InternalError("error :m_qScanImage.Push(CreateFilterObjectMsg())");
  const uint32_t count = GetPageSemaphoreCount();
  // Initial and maximum credits are equal, so that many pages can be started before one has to
  // come back. A count of 0 gives no semaphore, and the check in the loop then ends the batch as
  // an internal error.
  m_PageSemaphore = count != 0 ? platform::Semaphore::Create(static_cast<platform::LONG>(count),
                                                             static_cast<platform::LONG>(count))
                               : nullptr;
  // Ends the batch's view of the store. The emplace() at the top of each turn drops the view of
  // the page before and takes a new one, which is held during the wait for a credit too.
  oneVersion.reset();
  for (;;) {
    oneVersion.emplace();
    // Counted from before the wait, so a page still waiting for its credit is reported as well.
    const CountedSides counted(IsDuplex() ? 2 : 1);
    Log().WriteLine("ScanPage pre WaitForSingleObject(semaphore)");
    if (!m_PageSemaphore || m_PageSemaphore->Wait(platform::kInfinite) != platform::WAIT_OBJECT_0) {
      InternalError("error :ControlScanPagesStart(semaphore)");
    }
    Log().WriteLine("ScanPage start(semaphore)");
    ReadImageProcess();
    // ReadImageProcess() returns nothing; this flag is how it tells that the page failed or was
    // aborted. The message saying so is already queued.
    if (m_ScanErrorFlag.load(std::memory_order_acquire)) break;
    if (!PushPageResults()) InternalError("error :ControlScanPagesStart(semaphore)");
    // Tested before the not-ready flag, so a batch that was to end with this page ends without a
    // not-ready error.
    if (IsBatchEnd()) break;
    // The page is whole; the device stayed not ready for the next one.
    if (m_NotReadyForNextRead) {
      SendNotReadyError();
      break;
    }
    if (!ControlScanPagesEnd()) InternalError("error :ControlScanPagesEnd(semaphore)");
  }
  // Drops only the scan thread's share: semaphore messages still in the pipeline keep the
  // semaphore alive until they have returned their credits.
  m_PageSemaphore.reset();
}

// Chooses how many pages may be under way at once. With 8 bits, composition 5 and resolutions of
// 600 and 300 the larger one counts, giving 2 credits, or 1 when ScanSide is 2. At exactly 300 it
// is still kPagesAhead.
uint32_t COxaVSNuv::GetPageSemaphoreCount() {
  const uint32_t scanSide = ReadControl(SCANNER).GetDataContent(ScanModeField::ScanSide);
  // Only ScanSide 1 looks at the back window; otherwise, ScanSide 2 included, the front window
  // stands for the page.
  const COxaWindowData& window = Window(SCANNER, scanSide == 1 ? BACK : FRONT);
  const uint32_t bits = window.GetDataContent(WindowField::BitsPerPixel);
  const uint32_t composition = window.GetDataContent(WindowField::ImageComposition);
  const uint32_t resolution =
      std::max(window.GetDataContent(WindowField::XResolution), window.GetDataContent(WindowField::YResolution));
  if (bits >= 8 && composition == 5 && resolution > 300) return scanSide == 2 ? 1 : 2;
  return kPagesAhead;
}

// Reads one page. A READ that succeeds fills a whole raster, which is queued at once. The page
// ends with a failed READ whose sense has ILI set; other failures go to DeviceFailure(). Each
// early return has raised m_ScanErrorFlag, on which ScanPage() stops.
void COxaVSNuv::ReadImageProcess() {
  Log().WriteLine("Kipro Trace :ReadImageProcess start");
  if (IsUnloading()) {
    if (!AbortScan()) InternalError("AbortScan() error");
    return;
  }
  if (m_NotReadyForNextRead) {
    // The page before left the device not ready, and a new batch was started: no sheet is read before
    // the device is ready for it.
    int32_t failure = 0;
    switch (IsScannerReadyToNextRead(failure)) {
      case NextRead::kReady: m_NotReadyForNextRead = false; break;
      case NextRead::kNotReady: SendNotReadyError(); return;
      case NextRead::kUnloading:
        if (!AbortScan()) InternalError("AbortScan() error");
        return;
      case NextRead::kFailed: DeviceFailure(failure); return;
    }
  }
  // IMAGE_START is held back until the first READ has answered, so a page that fails at once
  // leaves no image start in the queue.
  bool first = true;
  uint64_t total = 0;
  for (;;) {
    // Uncleared: the READ writes all of it, and a short one clears what it left.
    std::unique_ptr<COxaImageRaster> raster = CreateImageRasterObject(false);
    if (!raster || raster->GetSize() == 0) {
      Log().WriteLine("CreateImageRasterObject()==NULL error");
      SendMemoryError();
      return;
    }
    const int32_t result = ExecReadImage(*raster);
    // Comes before the result is looked at, so a short or failed READ is dumped too, at the full
    // raster size.
    if (m_BatchValues.rawScannerBinary) DumpRawScannerBinary(*raster);
    if (result == 0) {
      // Must come before ImageData(), which moves the raster into a message and leaves this
      // pointer null.
      total += raster->GetSize();
      if (!ImageData(first, raster)) InternalError("Kipro Trace :ImageData(ImageRaster, isImageStart) error");
      if (IsUnloading()) {
        if (!AbortScan()) InternalError("AbortScan() error");
        return;
      }
      continue;
    }
    // Has to precede the ILI test: the sense page may still show the ILI of an earlier page's end,
    // and a broken transfer would then pass for a complete page.
    if (!LastFailureHadSense()) {
      DeviceFailure(result);
      Log().WriteLine("Kipro Trace :ReadImageProcess end");
      return;
    }
    const COxaRequestSenseData sense = GetSensePage(SCANNER);
    // ILI marks the READ that ran into the end of the page. The size test keeps the bit from being
    // taken out of a page too short to hold it.
    if (sense.GetSize() >= COxaRequestSenseData::kSize && sense.IsILISet()) {
      // A page shorter than one raster ends on its first READ, before anything has sent
      // IMAGE_START.
      if (first) {
        if (!ImageDataStart()) InternalError("Kipro Trace :ImageDataStart() error");
        Log().WriteLine("Kipro Trace :ImageDataStart in IsILISet");
      }
      int32_t failure = 0;
      // Polled before the last piece and IMAGE_DONE are queued, so an unload or a device failure
      // during the wait leaves the page without an IMAGE_DONE.
      switch (IsScannerReadyToNextRead(failure)) {
        case NextRead::kReady: break;
        case NextRead::kNotReady:
          // The device ended the page and delivered all of it: the page stands; the next sheet waits.
          Log().WriteLine("IsScannerReadyToNextRead() is failed! process is aborted!");
          m_NotReadyForNextRead = true;
          break;
        case NextRead::kUnloading:
          Log().WriteLine("IsScannerReadyToNextRead() is failed! process is aborted!");
          if (!AbortScan()) InternalError("AbortScan() error");
          return;
        case NextRead::kFailed:
          Log().WriteLine("IsScannerReadyToNextRead() is failed! process is aborted!");
          DeviceFailure(failure);
          return;
      }
      if (!ImageDataEnd(total, raster)) InternalError("Kipro Trace :ImageDataEnd(ImageRaster) error");
      Log().WriteLine("Kipro Trace :ReadImageProcess end");
      return;
    }
    DeviceFailure(result);
    Log().WriteLine("Kipro Trace :ReadImageProcess end");
    return;
  }
}

// Polls the paper-in-feeder page until its first byte is not 0. One poll is made even with a limit
// of 0. `failure` receives the result of the latest poll and is non-zero only with kFailed.
COxaVSNuv::NextRead COxaVSNuv::IsScannerReadyToNextRead(int32_t& failure) {
  COxaReadCDB cdb;
  if (!cdb.SetTransferDataType(COxaReadCDB::IsPaperInFeeder, 0)) {
    InternalError("cdb.SetTransferDataType(COxaReadCDB::DataType::IsPaperInFeeder, failed!");
  }
  if (!cdb.SetTransferLength(COxaReadData::kPaperInFeederPageSize)) {
    InternalError("IsScannerReadyToNextRead() SetTransferLength failed!");
  }
  Log().Write("Transfer Length is %d", cdb.GetTransferLength());
  COxaReadData data;
  if (!data.SetSize(cdb.GetTransferLength())) InternalError("data.setSize failed!");
  const uint32_t limit = m_BatchValues.nextReadyLimitMs;
  platform::Clock& clock = platform::GetClock();
  const uint64_t start = clock.NowMs();
  // The polls keep their spacing by sleeping between them, not by spinning. The driver answers a
  // poll after the application's cancel with the cancel's code, which ends the wait as a failure.
  for (;;) {
    failure = DeviceRead(cdb, data);
    if (failure != 0) return NextRead::kFailed;
    if (data.Data()[0] != 0) return NextRead::kReady;
    if (IsUnloading()) return NextRead::kUnloading;
    const uint64_t elapsed = clock.NowMs() - start;
    if (elapsed >= limit) return NextRead::kNotReady;
    // The check above keeps limit - elapsed from wrapping. With a limit of 250, a spacing of 100
    // and polls that take no time, the sleeps are 100, 100 and 50, and the wait ends without a
    // further poll.
    clock.SleepMs(std::min<uint64_t>(kNextReadyPollMs, limit - elapsed));
    // Asked again after the sleep and ahead of the limit, so an unload during the pause is not
    // reported as a device that is not ready.
    if (IsUnloading()) return NextRead::kUnloading;
    if (clock.NowMs() - start >= limit) return NextRead::kNotReady;
  }
}

// Sizes the raster from the front window, in simplex and duplex alike. Null means that the line
// size is unusable or the image could not be created; ReadImageProcess() answers both with
// SendMemoryError().
std::unique_ptr<COxaImageRaster> COxaVSNuv::CreateImageRasterObject(bool cleared) {
  const uint32_t width = GetImageWidth(SCANNER, FRONT);
  const COxaWindowData& window = Window(SCANNER, FRONT);
  const uint32_t bits = window.GetDataContent(WindowField::BitsPerPixel);
  // Rounds a line up to whole 16-bit words: 2550 pixels of 1 bit give 2 * (2565 / 16) = 320 bytes.
  // The 64-bit product cannot overflow.
  uint64_t lineBytes = 2 * ((uint64_t{bits} * width + 15) / 16);
  if (lineBytes == 0 || lineBytes > GetMaxTransferBytes()) return nullptr;
  // A duplex row takes the bytes of two lines, while Width below stays that of the front side.
  if (IsDuplex()) lineBytes *= 2;
  const uint32_t spp = window.GetDataContent(WindowField::ImageComposition) == 5 ? 3 : 1;
  VSImageInfo info = EmptyImageInfo();
  info.Width = GetPixelWidth(FRONT, SCANNER);
  // Whole rows per transfer, times ten. With 262144 bytes per transfer, 3 samples and lines of
  // 2550 bytes, 262144 / 7650 is 34, so the height is 340. A row longer than one transfer gives 0.
  info.Height = static_cast<uint32_t>(10 * (GetMaxTransferBytes() / (spp * lineBytes)));
  info.Sync = static_cast<uint32_t>(lineBytes);
  info.Bps = bits;
  info.Spp = spp;
  info.Order = 0;
  info.XRes = window.GetDataContent(WindowField::XResolution);
  info.YRes = window.GetDataContent(WindowField::YResolution);
  auto raster = std::make_unique<COxaImageRaster>();
  if (!raster->CreateImageEx(info, cleared)) return nullptr;
  return raster;
}

bool COxaVSNuv::ImageDataStart() {
  Log().WriteLine("m_qScanImage.Push(new COxaImgMsg(OXA_MSG_IMAGE_START)");
  // Taken from the driver's scan mode, whereas GetPageSemaphoreCount() asks the scanner's.
  const uint32_t scanSide = ReadControl(DRIVER).GetDataContent(ScanModeField::ScanSide);
  // ScanSide 2 and 3 are both sent as 2, other non-zero values as 1, and 0 stays 0.
  const uint32_t sides = scanSide == 0 ? 0 : (scanSide == 2 || scanSide == 3) ? 2 : 1;
  if (!PushScan(std::make_unique<COxaImgMsg>(OXA_MSG_IMAGE_START)) ||
      !PushScan(std::make_unique<COxaTagLongMsg>(OXA_SCAN_SIDE, sides))) {
    Log().WriteLine("m_qScanImage.Push(new COxaImgMsg(OXA_MSG_IMAGE_START) error");
    return false;
  }
  // The name is set here, before ImageData() or ImageDataEnd() appends the first piece of this
  // page.
  if (m_BatchValues.rawScanImage) {
    std::tm local{};
    int ms = 0;
    platform::GetClock().LocalTime(&local, &ms);
    char name[64];
    std::snprintf(name, sizeof name, "RawScanImage%02d[h]%02d[m]%02d[s]%04d[ms].dat", local.tm_hour, local.tm_min,
                  local.tm_sec, ms);
    COxaLog::SetRawDumpName(name);
  }
  return true;
}

bool COxaVSNuv::ImageData(bool& first, std::unique_ptr<COxaImageRaster>& raster) {
  if (first) {
    if (!ImageDataStart()) return false;
    // Cleared only once IMAGE_START and the side tag are queued.
    first = false;
  }
  // Has to come before the push, which gives the raster away.
  if (m_BatchValues.rawScanImage) Log().AppendRawImage(*raster);
  if (!PushScan(std::make_unique<COxaImgMsg>(OXA_MSG_IMAGE, std::move(raster)))) {
    Log().WriteLine("Kipro Trace :m_qScanImage.Push((COxaMsg *)ImgMsg.Detach()) error");
    return false;
  }
  return true;
}

// Closes a page. The sense's Information field holds the bytes the last READ did not deliver: of a
// raster of 2601000 bytes with a residue of 2524500, 76500 are valid, which is 10 rows of 7650.
// The raster is cut to those rows, queued, and followed by IMAGE_DONE.
bool COxaVSNuv::ImageDataEnd(uint64_t total, std::unique_ptr<COxaImageRaster>& raster) {
  const uint32_t residue = GetSensePage(SCANNER).GetDataContent(SenseField::Information);
  const uint32_t size = raster->GetSize();
  // A residue larger than the raster is the device's mistake: nothing of this raster was delivered.
  if (residue < size) {
    raster->SetHeightFromSize(size - residue);
    if (m_BatchValues.rawScanImage) Log().AppendRawImage(*raster);
    total += raster->GetSize();
    // The cut can leave the raster empty. No empty piece is queued, but IMAGE_DONE still follows.
    if (raster->GetSize() != 0 && !PushScan(std::make_unique<COxaImgMsg>(OXA_MSG_IMAGE, std::move(raster)))) {
      return false;
    }
  }
  AddBlankSpace(total);
  Log().WriteLine("m_qScanImage.Push(new COxaMsg(OXA_MSG_IMAGE_DONE))");
  if (!PushScan(std::make_unique<COxaMsg>(OXA_MSG_IMAGE_DONE))) return false;
  Log().WriteLine("ImageDataEnd() end");
  return true;
}

// Adds nothing. ImageDataEnd() ignores the result, so the false does not fail the page.
bool COxaVSNuv::AddBlankSpace(uint64_t) { return false; }

// Forwards the scanner's own sense page. Call it only while LastFailureHadSense() holds, as both
// callers check; otherwise the page belongs to an older command.
bool COxaVSNuv::ScannerError() {
  Log().WriteLine("ScannerError() start");
  m_ScanErrorFlag.store(true, std::memory_order_release);
  auto msg = std::make_unique<COxaErrorMsg>();
  Log().WriteLine("errMsg->SetSenseData(m_RequestSense[SCANNER])");
  msg->SetSenseData(GetSensePage(SCANNER));
  Log().WriteLine("m_qScanImage.Push((COxaMsg *)errMsg.Detach())");
  if (!PushScan(std::move(msg))) {
    Log().WriteLine("m_qScanImage.Push((COxaMsg *)errMsg.Detach()) in ScannerError() :error");
    return false;
  }
  Log().WriteLine("ScannerError() end");
  return true;
}

// Turns a failed device command into one queued error message and raises the error flag. If that
// message cannot be queued it throws, so a normal return means the error is on its way.
void COxaVSNuv::DeviceFailure(int32_t result) {
  if (LastFailureHadSense()) {
    if (!ScannerError()) InternalError("Kipro Trace :ScannerError() error");
    return;
  }
  // No sense came with the failure: the device's page holds an older command's, which must not speak
  // for this one. The driver gets the failure's own code.
  Log().Write("ScannerError() no sense: return value = %d", result);
  m_ScanErrorFlag.store(true, std::memory_order_release);
  // Only a negative code is passed on as it is. Others become kVsInvalid, since ErrorMsg() would
  // take 0 for no code at all.
  if (!PushScan(ErrorMsg(kInternalError, result < 0 ? result : kVsInvalid))) {
    InternalError("Kipro Trace :ScannerError() error");
  }
}

// Serves two moments: before a page's first READ, and from ScanPage() after a page that was
// delivered whole.
void COxaVSNuv::SendNotReadyError() {
  Log().WriteLine("SendNotReadyError start");
  m_ScanErrorFlag.store(true, std::memory_order_release);
  if (!PushScan(ErrorMsg(kNotReady))) {
    InternalError("SendNotReadyError m_qScanImage.Push((COxaMsg *)errMsg.Detach() failed.");
  }
}

void COxaVSNuv::SendMemoryError() {
  Log().WriteLine("SendMemoryError start");
  m_ScanErrorFlag.store(true, std::memory_order_release);
  if (!PushScan(ErrorMsg(kNoMemory))) InternalError("SendMemoryError m_qScanImage.Push((COxaMsg *)errMsg.Detach() failed.");
}

bool COxaVSNuv::AbortScan() {
  // An unloaded sheet ends the batch: the page loop must not go on to the next sheet.
  m_ScanErrorFlag.store(true, std::memory_order_release);
  OxaMsgPtr msg = std::make_unique<COxaMsg>(OXA_MSG_ABORT);
  // PushTop lets the abort overtake pieces that still wait in the queue.
  if (!m_qScanImage->PushTop(msg, platform::INFINITE)) {
    Log().WriteLine("m_qScanImage.Push(new COxaMsg(OXA_MSG_ABORT)) error");
    return false;
  }
  return true;
}

// Reads the result pages of a finished page, twice in complexed duplex, with NEXT_INFORMATION
// between the two sets and NEXT_PAGE after them. False means that a marker or the sense message
// could not be queued; a failure already queued as an error returns true.
bool COxaVSNuv::PushPageResults() {
  try {
    // The throw only jumps to the handler below, which both reads share. It catches int, so the
    // thrown type must stay int32_t.
    if (const int32_t r = PushScannerResults(); r != 0) throw r;
    if (m_ComplexedDuplex && IsDuplex()) {
      if (!PushScan(std::make_unique<COxaMsg>(OXA_MSG_NEXT_INFORMATION))) return false;
      if (const int32_t r = PushScannerResults(); r != 0) throw r;
      if (!PushScan(std::make_unique<COxaMsg>(OXA_MSG_NEXT_PAGE))) return false;
    }
  } catch (int result) {
    if (LastFailureHadSense()) return ScannerError();
    DeviceFailure(result);
    return true;
  }
  return true;
}

// The size page goes ahead of the margin page, and a failure of the first skips the second.
int32_t COxaVSNuv::PushScannerResults() {
  if (const int32_t r = PushAutoSizeResult(); r != 0) return r;
  return PushMarginResult();
}

// Sizes the buffer from the CDB's own transfer length, so that command and buffer agree, and
// queues the page only after a good read. Returns 0, the device's code, or kVsInvalid when sizing
// or queueing failed.
int32_t COxaVSNuv::PushReadResult(COxaReadCDB& cdb, uint32_t tag, const char* who) {
  auto page = std::make_unique<COxaReadData>();
  if (!page->SetSize(cdb.GetTransferLength())) {
    Log().Write("%s readData->SetSize(readCDB.GetTransferLength()) failed", who);
    return kVsInvalid;
  }
  if (const int32_t result = DeviceRead(cdb, *page); result != 0) return result;
  if (!PushScan(std::make_unique<COxaTagPtrMsg<COxaReadData>>(tag, std::move(page)))) {
    Log().Write("%s m_qScanImage.Push((COxaMsg *)msg) failed", who);
    return kVsInvalid;
  }
  return 0;
}

int32_t COxaVSNuv::PushAutoSizeResult() {
  // Without auto size there is no page to fetch, which counts as success.
  if (!IsAutoSize(SCANNER)) return 0;
  COxaReadCDB cdb(COxaReadCDB::SizeResult, 0);
  return PushReadResult(cdb, OXA_AUTO_SIZE_RESULT, "COxaVSNuv::PushAutoSizeResult");
}

int32_t COxaVSNuv::PushMarginResult() {
  // Same data type as the auto-size page; the second argument, 1 instead of 0, tells the two
  // apart.
  COxaReadCDB cdb(COxaReadCDB::SizeResult, 1);
  return PushReadResult(cdb, OXA_MARGIN_RESULT, "COxaVSNuv::PushMarginResult");
}

// Not a mere test: it counts the page when a limited batch goes on, so call it once per page. With
// a maximum of 3 the counter goes from 1 to 2 to 3, and the third call returns true. A maximum of
// 0 sets no limit and counts nothing.
bool COxaVSNuv::IsBatchEnd() {
  const COxaDefineScanModeData& mode = ReadControl(DRIVER);
  if (mode.GetDataContent(ScanModeField::BATCH) == 0) return true;
  if (mode.GetDataContent(ScanModeField::Platen) != 0) return true;
  const uint32_t most = mode.GetDataContent(ScanModeField::MaximumNumberOfDocumentsInBatchMode);
  if (most == 0) return false;
  if (m_PageCounter.load(std::memory_order_acquire) == most) return true;
  m_PageCounter.fetch_add(1, std::memory_order_acq_rel);
  return false;
}

// Sends the page's credit down the queue behind the page's own messages. It comes back when that
// message is destroyed, which holds the scan thread to the pace of the stages after it.
bool COxaVSNuv::ControlScanPagesEnd() {
  if (!m_PageSemaphore) {
    Log().WriteLine("getDuplicateHandle m_hd==NULL");
    Log().WriteLine("semaphore DuplicateHandle failed");
    return false;
  }
  return PushScan(std::make_unique<COxaSemaphoreMsg>(m_PageSemaphore));
}

OxaMsgPtr COxaVSNuv::CreateFilterObjectMsg() {
  Log().WriteLine("CreateFilterObjectMsg() start");
  std::unique_ptr<COxaFilter> filter = CreateFilterObject();
  // PushScan() refuses the null, and ScanPage() then ends the batch with an internal error.
  if (!filter) return nullptr;
  auto msg = std::make_unique<COxaTagPtrMsg<COxaFilter>>(OXA_FILTER_OBJECT, std::move(filter));
  Log().WriteLine("CreateFilterObjectMsg() end");
  return msg;
}

std::unique_ptr<COxaFilter> COxaVSNuv::CreateFilterObject() { return std::make_unique<COxaNuvFilter>(this); }

std::unique_ptr<COxaFilter> COxaVSNuv::CreateResamplingFilter() { return std::make_unique<COxaNuvFilter>(this); }

void COxaVSNuv::DumpRawScannerBinary(COxaImageRaster& raster) {
  // The result is ignored, so a dump that could not be written does not stop the page.
  WriteNumberedDump("DebugRawScannerBin", ".rusk", raster.GetBuffer(), raster.GetSize());
}

void COxaVSNuv::EditImageThread() {
  Log().WriteLine("EditImageThread(MORVANTI) start");
  // The same condition makes PushPageResults() send NEXT_INFORMATION and NEXT_PAGE; the two must
  // change together.
  if (IsDuplex() && m_ComplexedDuplex) {
    Log().WriteLine("EditImageThread(MORVANTI) complexed Image process");
    COxaEditComplexedImageProcess stage(*m_qScanImage, *m_qEditedImage);
    stage.ExecuteProcess();
  } else {
    COxaEditImageProcess stage(*m_qScanImage, *m_qEditedImage);
    stage.ExecuteProcess();
  }
  Log().WriteLine("EditImageThread(MORVANTI) End");
}

// With no driver process nothing is aborted, and the call just waits for the threads. Otherwise
// the flag goes up before Abort() and comes down only after the join, so it stays raised for as
// long as the threads run.
void COxaVSNuv::AbandonBatch() {
  if (!m_DriverProcess) {
    JoinThreads();
    return;
  }
  m_Unloading.store(true, std::memory_order_release);
  m_DriverProcess->Abort();
  JoinThreads();
  m_Unloading.store(false, std::memory_order_release);
}
