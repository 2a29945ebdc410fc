// The exports: one guard each, which turns a Failure or an exception into the export's result
// and the thread's last error.

#include <functional>
#include <new>
#include <optional>

#include "makerlibs/roruz/Binalize.h"
#include "makerlibs/roruz/ColorCounter.h"
#include "makerlibs/roruz/ColorDrop.h"
#include "makerlibs/roruz/ColorGap.h"
#include "makerlibs/roruz/Edge.h"
#include "makerlibs/roruz/EdgeTracker.h"
#include "makerlibs/roruz/EraseBackPage.h"
#include "makerlibs/roruz/ExportGuard.h"
#include "makerlibs/roruz/Failure.h"
#include "makerlibs/roruz/Gamma.h"
#include "makerlibs/roruz/Handles.h"
#include "makerlibs/roruz/ImageAccess.h"
#include "makerlibs/roruz/Moire.h"
#include "makerlibs/roruz/PieceWidth.h"
#include "makerlibs/roruz/RorUz.h"

namespace roruz {

namespace {

// In the static TLS block: the library is loaded and unloaded at run time, and a dynamic TLS block
// left behind by an unload trips up the leak checker's scan of the threads.
__attribute__((tls_model("initial-exec"))) thread_local int32_t t_LastError = kRorUzOk;

// Runs one export's work and turns whatever it throws into a code, so no exception leaves the
// export. A Failure keeps its own code, std::bad_alloc becomes kRorUzNoMemory and anything else
// kRorUzInternal; the catch-all must stay last.
template <class Work>
int32_t Guard(Work&& work) {
  int32_t code = kRorUzOk;
  try {
    work();
  } catch (const Failure& failure) {
    code = failure.code;
  } catch (const std::bad_alloc&) {
    code = kRorUzNoMemory;
  } catch (...) {
    code = kRorUzInternal;
  }
  // Stored on success too, so the error of an earlier call on this thread does not outlive a later
  // call that worked.
  t_LastError = code;
  return code;
}

// Only the size word is read before it is known that the whole record is there.
template <class Record>
Record& Checked(Record* record) {
  // The null test must come first, as the size word is read through the pointer. The size must
  // match exactly: a larger record is refused as well as a shorter one.
  if (record == nullptr || record->Size != sizeof(Record)) Fail(kRorUzBadRecord);
  return *record;
}

// What one slant detection keeps between its calls. The front tracker exists from the start call
// on; the back one is made only when a back image first arrives, so an empty Back() tells the
// compute phase that no back side was fed.
class SlantSession : public Session {
 public:
  explicit SlantSession(const PageGeometry& page)
      : front(page.width, page.length, page.xres, page.yres), m_Page(page) {}

  void Feed(const RorUzImageInfo* image, const RorUzImageInfo* backImage) {
    front.Feed(ImageView(image));
    if (backImage == nullptr) return;
    // The view is built, and may refuse the descriptor, before the tracker is made; a bad first
    // back image therefore leaves Back() empty.
    const ImageView back(backImage);
    // The back tracker takes the geometry of the start call, not that of the back image.
    if (!m_Back) m_Back.emplace(m_Page.width, m_Page.length, m_Page.xres, m_Page.yres);
    m_Back->Feed(back);
  }

  EdgeTracker front;
  const std::optional<EdgeTracker>& Back() const { return m_Back; }

 private:
  // Kept because the back tracker may be made many calls after the start call's descriptor was
  // read.
  PageGeometry m_Page;
  std::optional<EdgeTracker> m_Back;
};

// Only the counter lives between calls; the rules are derived anew from the record on each feed.
class ColorSession : public Session {
 public:
  ColorCounter counter;
};

// The targets are passed one by one because the record names its front and back fields
// differently.
void WriteSide(const SideResult& r, RorUzRect& rect, RorUzCorners& corners, RorUzPoint& slant) {
  rect = r.rect;
  corners = r.corners;
  slant = r.slant;
}

// One slant detection is a series of calls joined by record.Handle: start opens the session, the
// first, middle and last phases feed it, compute reads it, release closes it. The three feeding
// phases are treated alike, and compute leaves the session open, so a release is still due after
// it.
void DetectSlant(const RorUzImageInfo* image, RorUzSlantRecord& record) {
  switch (record.Phase) {
    case kSlantStart: {
      // Read before the old session is closed: a refused descriptor leaves the record's handle and
      // session as they were.
      const PageGeometry page = ReadPageGeometry(image);
      // A nonzero handle is taken as a session still open from an earlier run and closed, so a
      // record can be started again without a release. A number that names no live session is
      // refused, so a new record must carry 0 here.
      if (record.Handle != 0 && !CloseSession(record.Handle)) Fail(kRorUzBadHandle);
      // Cleared before the new session is made: if that throws, the record does not keep the
      // number of a session already closed.
      record.Handle = 0;
      record.Handle = OpenSession(std::make_unique<SlantSession>(page));
      return;
    }
    case kSlantFirst:
    case kSlantMiddle:
    case kSlantLast:
      SessionOf<SlantSession>(record.Handle).Feed(image, record.Back);
      return;
    case kSlantCompute: {
      const SlantSession& session = SessionOf<SlantSession>(record.Handle);
      // The device measures are taken from the record at compute time; the feeding phases do not
      // look at them.
      const DeviceMeasure device{.paperLength = record.PaperLength, .margins = record.Margins};
      WriteSide(session.front.Compute(device), record.Front, record.FrontCorners, record.FrontSlant);
      // Without a back side the record's back fields keep what they held before the call.
      if (session.Back()) WriteSide(session.Back()->Compute(device), record.BackRect, record.BackCorners, record.BackSlant);
      return;
    }
    case kSlantRelease:
      // Handle 0 counts as already released, so a second release of the same record succeeds and
      // does nothing.
      if (record.Handle != 0 && !CloseSession(record.Handle)) Fail(kRorUzBadHandle);
      record.Handle = 0;
      return;
    default:
      Fail(kRorUzBadPhase);
  }
}

// The colour test follows the same handle protocol as DetectSlant, but has no compute phase: the
// verdict is written by the feed that carries the last piece.
void DetectColor(const RorUzImageInfo* image, RorUzColorRecord& record) {
  // Shared by the piece phases. The session is looked up first, so a bad handle is reported before
  // a bad image, and both are refused before the counter is touched.
  const auto feed = [&](bool last) {
    ColorSession& session = SessionOf<ColorSession>(record.Handle);
    const ImageView piece(image);
    const ColorRules rules = RulesOf(record, record.XRes, record.YRes);
    session.counter.Feed(piece, rules);
    // Finish must follow the Feed of the last piece and precede the reading of ColorLines, so that
    // the count written below is the final one.
    if (last) session.counter.Finish(rules);
    record.ColorLines = session.counter.ColorLines();
    // The threshold itself counts as colour: with linesNeeded 10, 10 lines give 1 and 9 give 0.
    // Until the last piece Result keeps the 0 set at the start, while ColorLines already shows the
    // running count.
    if (last) record.Result = record.ColorLines >= rules.linesNeeded ? 1 : 0;
  };
  switch (record.Phase) {
    case kColorStart:
      if (record.Handle != 0 && !CloseSession(record.Handle)) Fail(kRorUzBadHandle);
      record.Handle = 0;
      record.Result = 0;
      record.ColorLines = 0;
      record.Handle = OpenSession(std::make_unique<ColorSession>());
      return;
    case kColorPiece:
      feed(false);
      return;
    case kColorLast:
    // A whole page is handled as a last piece with none before it. It still needs a start call,
    // since handle 0 names no session.
    case kColorWholePage:
      feed(true);
      return;
    case kColorRelease:
      if (record.Handle != 0 && !CloseSession(record.Handle)) Fail(kRorUzBadHandle);
      record.Handle = 0;
      return;
    default:
      Fail(kRorUzBadPhase);
  }
}

}  // namespace

// Filter exports of the other files go through the same guard and the same last error.
int32_t GuardExport(const std::function<void()>& work) { return Guard(work); }

}  // namespace roruz

using namespace roruz;

// Answers 1 or 0 instead of the error code; the code is left for IpGetLastError. The record's four
// result fields are written only after the search returns, so a failed call leaves them unchanged.
RORUZ_EXPORT int32_t DetectWidth(const RorUzImageInfo* image, RorUzDetectWidthRecord* record) {
  const int32_t code = Guard([&] {
    RorUzDetectWidthRecord& r = Checked(record);
    const PieceRect found = FindPaperInPiece(ImageView(image), r.Parameter);
    r.X = found.x;
    r.Y = found.y;
    r.Width = found.width;
    r.Length = found.length;
  });
  return code == kRorUzOk ? 1 : 0;
}

// Checked runs inside the guarded lambda, here and in the exports below; called outside it, its
// Failure would escape to the caller.
RORUZ_EXPORT int32_t DetectSlantAndSizeEx(const RorUzImageInfo* image, RorUzSlantRecord* record) {
  return Guard([&] { DetectSlant(image, Checked(record)); });
}

RORUZ_EXPORT int32_t IsColorImage(const RorUzImageInfo* image, RorUzColorRecord* record) {
  return Guard([&] { DetectColor(image, Checked(record)); });
}

// Not guarded, because the guard would overwrite the very value asked for. Call it on the thread
// of the failed call, before that thread calls another guarded export.
RORUZ_EXPORT int32_t IpGetLastError() { return t_LastError; }

// ---- Correctors and output functions --------------------------------------------------------------


RORUZ_EXPORT int32_t ColorGapCorrect(RorUzImageInfo* dst, const RorUzImageInfo* src, RorUzColorGapRecord* record) {
  return Guard([&] { CorrectColorGap(dst, src, Checked(record)); });
}

RORUZ_EXPORT int32_t ReleaseColorGapHandle(RorUzColorGapRecord* record) {
  return Guard([&] { ReleaseColorGap(Checked(record)); });
}

RORUZ_EXPORT int32_t ReduceMoire(RorUzImageInfo* dst, const RorUzImageInfo* src, RorUzMoireRecord* record) {
  return Guard([&] { ReduceMoireCall(dst, src, Checked(record)); });
}

// The two image arguments are ignored here and in the next three exports; each only hands its own
// stage and the record to ReleaseMoireStage.
RORUZ_EXPORT int32_t MaskFilterH(RorUzImageInfo*, const RorUzImageInfo*, RorUzMoireRecord* record) {
  return Guard([&] { ReleaseMoireStage(MoireStage::MaskFilterH, Checked(record)); });
}

RORUZ_EXPORT int32_t MaskFilterV(RorUzImageInfo*, const RorUzImageInfo*, RorUzMoireRecord* record) {
  return Guard([&] { ReleaseMoireStage(MoireStage::MaskFilterV, Checked(record)); });
}

RORUZ_EXPORT int32_t ResolutionConvertH(RorUzImageInfo*, const RorUzImageInfo*, RorUzMoireRecord* record) {
  return Guard([&] { ReleaseMoireStage(MoireStage::ResolutionConvertH, Checked(record)); });
}

RORUZ_EXPORT int32_t ResolutionConvertV(RorUzImageInfo*, const RorUzImageInfo*, RorUzMoireRecord* record) {
  return Guard([&] { ReleaseMoireStage(MoireStage::ResolutionConvertV, Checked(record)); });
}

// Answers 1 or 0 as DetectWidth does, not the code.
RORUZ_EXPORT int32_t EraseBackPage(RorUzImageInfo* dst, const RorUzImageInfo* src, RorUzEraseBackPageRecord* record) {
  const int32_t code = Guard([&] { EraseShowThrough(dst, src, Checked(record)); });
  return code == kRorUzOk ? 1 : 0;
}

// Returns the handle itself, so the guard's code is dropped here and can be had only from
// IpGetLastError. If creation throws, handle keeps its 0.
RORUZ_EXPORT uintptr_t CreateFullColorDropHandle() {
  uintptr_t handle = 0;
  Guard([&] { handle = CreateColorDrop(); });
  return handle;
}

RORUZ_EXPORT int32_t SetFullColorDropInfo(RorUzFullColorDropRecord* record) {
  return Guard([&] { SetColorDrop(Checked(record)); });
}

RORUZ_EXPORT int32_t FullColorDropFilterImage(RorUzImageInfo* dst, const RorUzImageInfo* src,
                                              RorUzFullColorDropRecord* record) {
  return Guard([&] { DropColor(dst, src, Checked(record)); });
}

RORUZ_EXPORT int32_t ReleaseFullColorDropHandle(RorUzFullColorDropRecord* record) {
  return Guard([&] { ReleaseColorDrop(Checked(record)); });
}

// There is no record and so no size word to check; FillGammaTable tests the plain arguments
// itself.
RORUZ_EXPORT int32_t GetGammaData(uint8_t* table, uint32_t levels, uint32_t bits, uint32_t kind,
                                  int32_t brightnessOffset, uint32_t contrastLevel) {
  return Guard([&] { FillGammaTable(table, levels, bits, kind, brightnessOffset, contrastLevel); });
}

RORUZ_EXPORT int32_t GammaFuncEx(RorUzImageInfo* dst, const RorUzImageInfo* src, RorUzGammaRecord* record) {
  return Guard([&] { ApplyGamma(dst, src, Checked(record)); });
}

RORUZ_EXPORT int32_t CreateEdgeFuncHandle(RorUzEdgeRecord* record) {
  return Guard([&] { CreateEdgeRun(Checked(record)); });
}

// This export and the next three share EmphasizeEdges and differ only in the EdgeCall they pass.
RORUZ_EXPORT int32_t EdgeFuncStartEx(RorUzImageInfo* dst, const RorUzImageInfo* src, RorUzEdgeRecord* record) {
  return Guard([&] { EmphasizeEdges(EdgeCall::Start, dst, src, Checked(record)); });
}

RORUZ_EXPORT int32_t EdgeFuncContEx(RorUzImageInfo* dst, const RorUzImageInfo* src, RorUzEdgeRecord* record) {
  return Guard([&] { EmphasizeEdges(EdgeCall::Continue, dst, src, Checked(record)); });
}

RORUZ_EXPORT int32_t EdgeFuncFinishEx(RorUzImageInfo* dst, const RorUzImageInfo* src, RorUzEdgeRecord* record) {
  return Guard([&] { EmphasizeEdges(EdgeCall::Finish, dst, src, Checked(record)); });
}

RORUZ_EXPORT int32_t EdgeFuncEx(RorUzImageInfo* dst, const RorUzImageInfo* src, RorUzEdgeRecord* record) {
  return Guard([&] { EmphasizeEdges(EdgeCall::Whole, dst, src, Checked(record)); });
}

RORUZ_EXPORT int32_t ReleaseEdgeFuncHandle(RorUzEdgeRecord* record) {
  return Guard([&] { ReleaseEdgeRun(Checked(record)); });
}

// The record is checked before Binalize is entered, so when record and images are both bad the
// code is kRorUzBadRecord.
RORUZ_EXPORT int32_t BinalizeRectEx(RorUzImageInfo* dst, const RorUzImageInfo* src, RorUzBinalizeRecord* record) {
  return Guard([&] { Binalize(dst, src, Checked(record)); });
}

RORUZ_EXPORT int32_t CreateBinalizeHandle(RorUzBinalizeRecord* record) {
  return Guard([&] { CreateBinalizeRun(Checked(record)); });
}

RORUZ_EXPORT int32_t ReleaseBinalizeHandle(RorUzBinalizeRecord* record) {
  return Guard([&] { ReleaseBinalizeRun(Checked(record)); });
}
