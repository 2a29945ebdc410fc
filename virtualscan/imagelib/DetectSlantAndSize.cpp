/*
 * Finds the paper's rectangle, corners and slant on a page through a library session kept in
 * m_Record. Init starts the session, the pieces follow in order, and the first result getter has
 * Compute run the compute phase; later getters read the same record and scale it to the caller's
 * unit. The duplex class passes front and back in one call and also answers for the back side.
 * Phase is shared by all steps: it tells the library what to do and tells Compute whether that
 * phase was already run.
 */
#include "virtualscan/imagelib/DetectSlantAndSize.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "virtualscan/log/COxaLog.h"
#include "virtualscan/settings/RegistryValues.h"

namespace {

constexpr uint32_t kRecordKind = 11, kRecordFormat = 31;

// Front and back count separately, so the two files of a pair carry the same number while one
// detector runs at a time.
std::atomic<uint32_t> g_DumpOne{0}, g_DumpFront{0}, g_DumpBack{0};

// Logs values that ScaledCorners has already scaled, so they are in the caller's unit and not in
// pixels.
void LogCorners(const char* who, const RorUzCorners& c, const RorUzPoint& slant) {
  Log().Write("autosize result(%s(Upper side)):leftTop.x=0x%x, leftTop.y=0x%x; rightTop.x=0x%x, rightTop.y=0x%x", who,
              c.leftTop.x, c.leftTop.y, c.rightTop.x, c.rightTop.y);
  Log().Write(
      "autosize result(%s(Lower side)):leftBottom.x=0x%x, leftBottom.y=0x%x, rightBottom.x=0x%x, rightBottom.y=0x%x",
      who, c.leftBottom.x, c.leftBottom.y, c.rightBottom.x, c.rightBottom.y);
  Log().Write("autosize result(%s(Angle)):slantVectorX=0x%x, slantVectorY=0x%x", who, slant.x, slant.y);
}

// The piece without the first of its lines that are still to pass by (no copy: the descriptor
// starts further on); `lead` counts down by what it passed.
RorUzImageInfo PastLeadLines(RorUzImageInfo info, uint64_t& lead) {
  // An empty piece uses up none of the lines still to be passed by.
  if (lead == 0 || info.Height == 0 || info.Image == nullptr) return info;
  // With 250 lines to pass by and pieces of 100, the first two pieces come out with height 0 and
  // leave 150 and then 50; the third loses 50 lines and keeps 50.
  const uint32_t drop = static_cast<uint32_t>(std::min<uint64_t>(lead, info.Height));
  // In line order Sync covers one colour of a line, so a whole line takes three times as much.
  const uint64_t line = info.Spp == 3 && info.Order == kRorUzLineOrder ? uint64_t{info.Sync} * 3 : uint64_t{info.Sync};
  lead -= drop;
  info.Image += drop * line;
  info.Height -= drop;
  // Held at 0, since an unsigned difference would wrap to a huge size.
  info.Size = info.Size > drop * line ? static_cast<uint32_t>(info.Size - drop * line) : 0;
  return info;
}

}  // namespace

COxaDetectSlantAndSize::COxaDetectSlantAndSize() {
  m_Record.Size = sizeof m_Record;
  m_Record.Kind = kRecordKind;
  m_Record.Format = kRecordFormat;
  COxaRegistry filterKey;
  filterKey.Open(VsRegistryKeyPath(VsRegistryKey::Filter, OwnModuleTitle()));
  // Read once here, so the pieces do not go to the registry.
  m_Dump = filterKey.GetDWord("DetectSlantAndSize", 0) != 0;
}

COxaDetectSlantAndSize::~COxaDetectSlantAndSize() { Release(); }

bool COxaDetectSlantAndSize::BindFunctions() {
  m_DetectSlantAndSizeEx = Resolve<RorUzDetectSlantAndSizeExFn>("DetectSlantAndSizeEx");
  return m_DetectSlantAndSizeEx != nullptr;
}

// The caller sets Phase and, where needed, Back in the record beforehand; the results come back in
// the same record.
bool COxaDetectSlantAndSize::Call(const RorUzImageInfo* image) {
  if (m_DetectSlantAndSizeEx == nullptr) return false;
  const int32_t result = m_DetectSlantAndSizeEx(image, &m_Record);
  if (result != kRorUzOk) Log().Write("DetectSlantAndSizeEx failed, phase = %u, error = %d", m_Record.Phase, result);
  return result == kRorUzOk;
}

void COxaDetectSlantAndSize::Release() {
  // Without a session there is nothing to end, which lets Init and the destructor call this at any
  // time.
  if (m_Record.Handle == 0) return;
  m_Record.Phase = kSlantRelease;
  m_Record.Back = nullptr;
  Call(nullptr);
  m_Record.Handle = 0;  // the library's session is gone either way
}

bool COxaDetectSlantAndSize::Init(const VSImageInfo& page, RorUzPoint first, RorUzPoint second) {
  if (m_DetectSlantAndSizeEx == nullptr && !Initialize()) return false;
  // Ends a session left over from an earlier page before the record is filled for the new one.
  Release();
  // Kept for the getters, which scale the library's pixel values with them.
  m_XRes = page.XRes;
  m_YRes = page.YRes;
  m_Record.Reference[0] = first;
  m_Record.Reference[1] = second;
  m_Record.Reserved76 = 0;
  m_Record.Phase = kSlantStart;
  // Describes the page only: Image and Size stay zero, as no lines exist yet at the start.
  RorUzImageInfo block{};
  block.StructSize = sizeof block;
  block.Width = page.Width;
  block.Height = page.Height;
  block.Sync = page.Sync;
  block.Bps = page.Bps;
  block.Spp = page.Spp;
  block.Order = page.Order;
  block.XRes = page.XRes;
  block.YRes = page.YRes;
  return Call(&block);
}

void COxaDetectSlantAndSize::Dump(COxaImageRaster& piece, const char* suffix) {
  if (!m_Dump) return;
  // An empty suffix is a one-sided piece; otherwise the second character tells "_front" from
  // "_back".
  std::atomic<uint32_t>& counter = suffix[0] == '\0' ? g_DumpOne : suffix[1] == 'f' ? g_DumpFront : g_DumpBack;
  char name[64];
  std::snprintf(name, sizeof name, "detectslantandsize%02u%s.bmp", counter.fetch_add(1), suffix);
  COxaImageRaster::WriteBitmap(name, piece);
}

// The common path of the one-sided phases. An empty piece is skipped as a success, except in the
// compute phase, which has no image of its own and must still reach the library.
bool COxaDetectSlantAndSize::raw_Piece(COxaImageRaster* piece, uint32_t phase) {
  const bool empty = piece == nullptr || piece->GetSize() == 0;
  if (empty && phase != kSlantCompute) return true;
  if (!empty && phase != kSlantCompute) Dump(*piece, "");
  if (phase == kSlantCompute) {
    Log().Write("raw_Piece PaperWidth = %d, PaperLength = %d", static_cast<int>(m_Record.PaperWidth),
                static_cast<int>(m_Record.PaperLength));
  }
  RorUzImageInfo info{};
  // In the compute phase the descriptor goes out with nothing but its size filled in.
  info.StructSize = sizeof info;
  if (!empty) info = LibraryImageInfo(*piece);
  m_Record.Phase = phase;
  if (!Call(&info)) return false;
  if (phase == kSlantCompute) {
    const RorUzCorners& c = m_Record.FrontCorners;
    Log().Write("DetectSlantAndSize result(4 Points):leftTop.x=%d, leftTop.y=%d; rightTop.x=%d, rightTop.y=%d, ",
                c.leftTop.x, c.leftTop.y, c.rightTop.x, c.rightTop.y);
    Log().Write(
        "DetectSlantAndSize result(4 Points):leftBottom.x=%d, leftBottom.y=%d; rightBottom.x=%d, rightBottom.y=%d",
        c.leftBottom.x, c.leftBottom.y, c.rightBottom.x, c.rightBottom.y);
    Log().Write("DetectSlantAndSize result(DetectSize):left=%d, top=%d; width=%d, height=%d", m_Record.Front.left,
                m_Record.Front.top, m_Record.Front.width, m_Record.Front.height);
    Log().Write("DetectSlantAndSize result(Angle):slantVectorX=%d, slantVectorY=%d", m_Record.FrontSlant.x,
                m_Record.FrontSlant.y);
  }
  return true;
}

bool COxaDetectSlantAndSize::FirstPiece(COxaImageRaster& piece) { return raw_Piece(&piece, kSlantFirst); }
bool COxaDetectSlantAndSize::MiddlePiece(COxaImageRaster& piece) { return raw_Piece(&piece, kSlantMiddle); }
bool COxaDetectSlantAndSize::LastPiece(COxaImageRaster& piece) {
  Log().WriteLine("COxaDetectSlantAndSize::LastPiece start(^^;)");
  return raw_Piece(&piece, kSlantLast);
}

// Phase stays at kSlantCompute after the first getter, so the following ones return at once and
// any number of results can be read from one computation. The paper size and margins of that first
// getter are the ones used; those given to later getters have no effect until Init or another
// piece changes the phase.
bool COxaDetectSlantAndSize::Compute(const char* who, int step, DetectPaperSize paper, const DetectMargins* margins) {
  if (m_Record.Phase == kSlantCompute) return true;
  m_Record.PaperWidth = paper.width;
  m_Record.PaperLength = paper.length;
  // Null leaves the margins already in the record as they are.
  if (margins != nullptr) {
    m_Record.Margins =
        RorUzMargins{.right = margins->right, .bottom = margins->bottom, .left = margins->left, .top = margins->top};
  }
  Log().Write("raw_Piece(gomi, %s::RESULT) start(^^;;;)(%d)", who, step);
  if (!raw_Piece(nullptr, kSlantCompute)) return false;
  Log().Write("raw_Piece(gomi, %s::RESULT) end(^^;;;)(%d)", who, step);
  return true;
}

// Horizontal values go by the horizontal resolution and vertical ones by the vertical, as the two
// may differ: at 200 by 100 dpi and 1200 units an inch, left = 100 becomes 600 while top = 100
// becomes 1200.
void COxaDetectSlantAndSize::Scaled(const RorUzRect& rect, int32_t& left, int32_t& top, int32_t& width,
                                    int32_t& length, uint32_t unit) const {
  left = ScaleToUnit(rect.left, unit, m_XRes);
  width = ScaleToUnit(rect.width, unit, m_XRes);
  top = ScaleToUnit(rect.top, unit, m_YRes);
  length = ScaleToUnit(rect.height, unit, m_YRes);
}

RorUzPoint COxaDetectSlantAndSize::Scaled(const RorUzPoint& p, uint32_t unit) const {
  return RorUzPoint{ScaleToUnit(p.x, unit, m_XRes), ScaleToUnit(p.y, unit, m_YRes)};
}

// Shared by the front and back getters: the caller picks the side by the corners and slant it
// passes in, and who only names the getter in the log.
void COxaDetectSlantAndSize::ScaledCorners(const char* who, const RorUzCorners& corners, const RorUzPoint& slantIn,
                                           uint32_t unit, RorUzPoint& leftTop, RorUzPoint& rightTop,
                                           RorUzPoint& leftBottom, RorUzPoint& rightBottom, RorUzPoint& slant) const {
  leftTop = Scaled(corners.leftTop, unit);
  rightTop = Scaled(corners.rightTop, unit);
  leftBottom = Scaled(corners.leftBottom, unit);
  rightBottom = Scaled(corners.rightBottom, unit);
  // The slant vector is scaled by axis like a point, which corrects its direction when the
  // resolutions differ: at 200 by 100 dpi and 1200 units, (200, 1) becomes (1200, 12).
  slant = Scaled(slantIn, unit);
  LogCorners(who, RorUzCorners{leftTop, rightTop, leftBottom, rightBottom}, slant);
}

// May be called before or after GetFourPointResult: whichever comes first triggers the
// computation. The outputs are not touched when it returns false.
bool COxaDetectSlantAndSize::GetAutoSizeResult(int32_t& left, int32_t& top, int32_t& width, int32_t& length,
                                               uint32_t unit, DetectPaperSize paper, const DetectMargins* margins) {
  if (!Compute("COxaDetectSlantAndSize", 1, paper, margins)) return false;
  Scaled(m_Record.Front, left, top, width, length, unit);
  Log().Write("COxaDetectSlantAndSize result(GetAutoSizeResult):ulx=0x%x, uly=0x%x, w=0x%x, len=0x%x", left, top,
              width, length);
  return true;
}

bool COxaDetectSlantAndSize::GetFourPointResult(RorUzPoint& leftTop, RorUzPoint& rightTop, RorUzPoint& leftBottom,
                                                RorUzPoint& rightBottom, RorUzPoint& slant, uint32_t unit,
                                                DetectPaperSize paper, const DetectMargins* margins) {
  // The step number, 2 here and 1 for the rectangle, goes only to the log.
  if (!Compute("COxaDetectSlantAndSize", 2, paper, margins)) return false;
  ScaledCorners("GetFourPointResult", m_Record.FrontCorners, m_Record.FrontSlant, unit, leftTop, rightTop, leftBottom,
                rightBottom, slant);
  return true;
}

// A one-sided session has no back, so the answer is false and the outputs stay as they were.
bool COxaDetectSlantAndSize::GetAutoSizeBackSideResult(int32_t&, int32_t&, int32_t&, int32_t&, uint32_t,
                                                       DetectPaperSize, const DetectMargins*) {
  return false;
}

// False for the same reason; the duplex class overrides it with a real answer.
bool COxaDetectSlantAndSize::GetFourPointAndSlantBackSideResult(RorUzPoint&, RorUzPoint&, RorUzPoint&, RorUzPoint&,
                                                                RorUzPoint&, uint32_t, DetectPaperSize,
                                                                const DetectMargins*) {
  return false;
}

// Sets how many lines each side skips at its start, so that both sides begin at the same place: 40
// skips 40 lines of the back, -40 skips 40 of the front, and 0 skips none. Pair counts these down,
// so the offset has to be set before a page's first piece.
void COxaDetectSlantAndSizeWithDuplex::SetFrontBackOffset(int32_t lines) {
  COxaDetectSlantAndSize::SetFrontBackOffset(lines);
  // Widened before the negation, because the lowest int32_t has no positive counterpart in 32
  // bits.
  m_LeadLines[0] = lines < 0 ? static_cast<uint64_t>(-int64_t{lines}) : 0;
  m_LeadLines[1] = lines > 0 ? static_cast<uint64_t>(lines) : 0;
}

bool COxaDetectSlantAndSizeWithDuplex::Pair(COxaImageRaster& front, COxaImageRaster& back, uint32_t phase) {
  // Dumped before the lead lines are taken off, so the files show the pieces as they came.
  Dump(front, "_front");
  Dump(back, "_back");
  // The count is passed by reference: what this piece does not use up stays for the next one.
  const RorUzImageInfo frontInfo = PastLeadLines(LibraryImageInfo(front), m_LeadLines[0]);
  const RorUzImageInfo backInfo = PastLeadLines(LibraryImageInfo(back), m_LeadLines[1]);
  // A back with no lines left, either empty or wholly passed by, goes as null and not as an empty
  // descriptor.
  m_Record.Back = backInfo.Height != 0 ? &backInfo : nullptr;
  m_Record.Phase = phase;
  const bool ok = Call(&frontInfo);
  m_Record.Back = nullptr;  // the descriptor lives only for this call
  return ok;
}

// The sides go in pairs: when either is empty the library is not called, and the lead counts stay
// as they are.
bool COxaDetectSlantAndSizeWithDuplex::FirstPiece(COxaImageRaster& front, COxaImageRaster& back) {
  if (front.GetSize() == 0 || back.GetSize() == 0) return true;
  return Pair(front, back, kSlantFirst);
}

bool COxaDetectSlantAndSizeWithDuplex::MiddlePiece(COxaImageRaster& front, COxaImageRaster& back) {
  if (front.GetSize() == 0 || back.GetSize() == 0) return true;
  return Pair(front, back, kSlantMiddle);
}

// Unlike the earlier pieces, the last one needs only a front; Pair then passes null for an empty
// back. With an empty front the call succeeds without the last phase being sent.
bool COxaDetectSlantAndSizeWithDuplex::LastPiece(COxaImageRaster& front, COxaImageRaster& back) {
  Log().WriteLine("COxaDetectSlantAndSizeWidthDuplex::LastPiece start(^^;)");
  if (front.GetSize() == 0) return true;
  return Pair(front, back, kSlantLast);
}

// Reads the front rectangle. The back getters use the same computation, so the order in which the
// two sides are asked does not matter.
bool COxaDetectSlantAndSizeWithDuplex::GetAutoSizeResult(int32_t& left, int32_t& top, int32_t& width,
                                                         int32_t& length, uint32_t unit, DetectPaperSize paper,
                                                         const DetectMargins* margins) {
  Log().WriteLine("COxaDetectSlantAndSizeWidthDuplex::GetAutoSizeResult start(^^;;;)");
  if (!Compute("COxaDetectSlantAndSizeWidthDuplex", 1, paper, margins)) return false;
  Scaled(m_Record.Front, left, top, width, length, unit);
  Log().Write("COxaDetectSlantAndSizeWidthDuplex result(GetAutoSizeResult):ulx=0x%x, uly=0x%x, w=0x%x, len=0x%x",
              left, top, width, length);
  return true;
}

bool COxaDetectSlantAndSizeWithDuplex::GetFourPointResult(RorUzPoint& leftTop, RorUzPoint& rightTop,
                                                          RorUzPoint& leftBottom, RorUzPoint& rightBottom,
                                                          RorUzPoint& slant, uint32_t unit, DetectPaperSize paper,
                                                          const DetectMargins* margins) {
  if (!Compute("COxaDetectSlantAndSizeWidthDuplex", 2, paper, margins)) return false;
  ScaledCorners("GetFourPointResult", m_Record.FrontCorners, m_Record.FrontSlant, unit, leftTop, rightTop, leftBottom,
                rightBottom, slant);
  return true;
}

// Takes the rectangle the library measured for the back. After a front getter no further library
// call is made, and the paper size and margins given here are then ignored.
bool COxaDetectSlantAndSizeWithDuplex::GetAutoSizeBackSideResult(int32_t& left, int32_t& top, int32_t& width,
                                                                 int32_t& length, uint32_t unit,
                                                                 DetectPaperSize paper,
                                                                 const DetectMargins* margins) {
  Log().WriteLine("COxaDetectSlantAndSizeWidthDuplex::GetAutoSizeBackSideResult start(^^;;;)");
  if (!Compute("COxaDetectSlantAndSizeWidthDuplex", 1, paper, margins)) return false;
  Scaled(m_Record.BackRect, left, top, width, length, unit);
  Log().Write(
      "COxaDetectSlantAndSizeWidthDuplex result(GetAutoSizeBackSideResult):ulx=0x%x, uly=0x%x, w=0x%x, len=0x%x",
      left, top, width, length);
  return true;
}

// The back's corners and slant, scaled with the same two resolutions as the front, since Init
// takes one page description for both sides.
bool COxaDetectSlantAndSizeWithDuplex::GetFourPointAndSlantBackSideResult(
    RorUzPoint& leftTop, RorUzPoint& rightTop, RorUzPoint& leftBottom, RorUzPoint& rightBottom, RorUzPoint& slant,
    uint32_t unit, DetectPaperSize paper, const DetectMargins* margins) {
  if (!Compute("COxaDetectSlantAndSizeWidthDuplex", 2, paper, margins)) return false;
  ScaledCorners("GetFourPointAndSlantBackSideResult", m_Record.BackCorners, m_Record.BackSlant, unit, leftTop, rightTop, leftBottom,
                rightBottom, slant);
  return true;
}
