/*
 * Wraps the libraries that do one job each, and the RORUZ.DLL detectors for blank pages, page size
 * and outline. The image filters derive from OxaCFilter and are driven through its band calls,
 * while the detectors derive from CPlainHolder and have methods of their own. The lumlib32 wrapper
 * keeps a job open from a page's first band to its last. The RORUZ.DLL detectors fill a raw byte
 * block by word position, pass it to the library and read results back from it, so their setters
 * must run before the detecting call.
 */
#include "driver/imagelibs/SinglePurposeWrappers.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "driver/OxaClassLib/CImageInfo.h"
#include "driver/OxaClassLib/ClassLibTrace.h"
#include "makerlibs/roruz/RorUz.h"

// BindLibrary sets the name only after Load has returned, so a holder whose library did not load
// writes no destructor line.
CPlainHolder::~CPlainHolder() {
  if (m_ClassName) TraceWrapper(m_ClassName, "destructor");
}

// The class name comes in as an argument and only its pointer is kept, so it must outlive the
// holder; the constructors here pass literals.
void CPlainHolder::BindLibrary(const char* className) {
  Load(m_Name);
  m_ClassName = className;
  TraceWrapper(className, "constructor");
}

// ---- lumlib32.dll ----

CLumet::CLumet() : OxaCFilter(Deferred{}, "lumlib32.dll") {
  Bind();
  m_StartJob = GetProc<QvrnStartFn>("StartQVRNJOB32");
  m_SetParameter = GetProc<QvrnSetParameterFn>("SetQVRNParameter32");
  m_Binarize = GetProc<QvrnBinarizeFn>("QVRNBinarize32");
  m_EndJob = GetProc<QvrnEndFn>("EndQVRNJOB32");
  // Looked up only so that a library without this export is refused; the address is not kept.
  GetProc("QVRNVersion32");
}

// Ends a job left open when a page stopped between Start and Finish.
CLumet::~CLumet() {
  EndJob();
  TraceDestructor();
}

int32_t CLumet::StartJob() {
  // An open job is reused without sending the parameters again, so a change to m_Params takes
  // effect only with the next job.
  if (m_Started) return 1;
  m_Job = m_StartJob();
  if (m_Job == 0) return 0;
  m_Started = true;
  m_SetParameter(m_Job, &m_Params);
  return 1;
}

// The size passed is the source's alone, so the destination has to be prepared for the same width
// and height.
int32_t CLumet::Binarize(CImageInfo& destination, CImageInfo& source) {
  QvrnRequest request{source.GetPtr(), destination.GetPtr(), source.Width(), source.Height()};
  return m_Binarize(m_Job, &request);
}

// May be called at any time: without an open job it does nothing, and after it StartJob opens a
// new one.
void CLumet::EndJob() {
  if (!m_Started) return;
  m_EndJob(m_Job);
  m_Job = 0;
  m_Started = false;
}

int32_t CLumet::Start(CImageInfo& destination, CImageInfo& source) {
  if (!StartJob()) return 0;
  const int32_t result = Binarize(destination, source);
  // The inversion happens whatever the library returned, here and in Continue, so all bands of a
  // page are treated alike.
  destination.Invert();
  return result;
}

int32_t CLumet::Continue(CImageInfo& destination, CImageInfo& source) {
  const int32_t result = Binarize(destination, source);
  destination.Invert();
  return result;
}

// The last band is handled like any other, and the job ends only after it, since Binarize needs
// the job handle.
int32_t CLumet::Finish(CImageInfo& destination, CImageInfo& source) {
  const int32_t result = Continue(destination, source);
  EndJob();
  return result;
}

// A whole page is a job with a single band: Finish binarises it once and closes the job. When no
// job can be opened, 0 comes back and the destination is untouched.
int32_t CLumet::Process(CImageInfo& destination, CImageInfo& source) {
  if (!StartJob()) return 0;
  return Finish(destination, source);
}

// ---- dasker.dll ----

CRemSlant::CRemSlant() : OxaCFilter(Deferred{}, "dasker.dll") {
  Bind();
  m_RmSlant = GetProc<int32_t(uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t)>("rm_slant");
  m_GetSlant = GetProc<double()>("get_slant");
  m_GetWidth = GetProc<int32_t()>("rms_getwidth");
  m_GetHeight = GetProc<int32_t()>("rms_getheight");
  m_ModeSet = GetProc<int32_t(int32_t)>("rms_modeset");
  m_GetInfo = GetProc<int32_t(uint8_t*)>("rms_getinfo");
}

int32_t CRemSlant::SetMode(const CImageInfo& image, bool flag) {
  m_ModeSet(-1);
  // One-bit, one-sample images give 0 and all others 1, and the flag adds 4: a colour image with
  // the flag set gives 5.
  m_Mode = (image.Bps() == 1 && image.Spp() == 1 ? 0 : 1) + (flag ? 4 : 0);
  return m_ModeSet(m_Mode);
}

int32_t CRemSlant::Process(CImageInfo& destination, CImageInfo& source) {
  // A 24-bit image with order 1 is announced as 124, which tells it from the other 24-bit order;
  // other depths go through unchanged, so 8 stays 8.
  const int32_t bits = source.Bpp() == 24 && source.Order() == 1 ? 124 : source.Bpp();
  const int32_t result = m_RmSlant(source.GetPtr(), destination.GetPtr(), source.Sync(), source.Width(),
                                   source.Height(), bits, m_Background);
  // The information is fetched after every run, even when the result reports a failure.
  m_GetInfo(m_Info);
  return result;
}

// ---- quendl.dll ----

CQuendl::CQuendl() : OxaCFilter(Deferred{}, "quendl.dll") {
  Bind();
  m_Rotate[0] = GetProc<RotateFn>("free_rotate1s");
  m_Rotate[1] = GetProc<RotateFn>("free_rotate8s");
  m_Rotate[2] = GetProc<RotateFn>("free_rotate24s");
}

// There is one export for each of the depths 1, 8 and 24. For any other depth the method returns 0
// without calling the library or touching the destination.
int32_t CQuendl::Process(CImageInfo& destination, CImageInfo& source) {
  const int32_t bpp = source.Bpp();
  RotateFn* rotate = bpp == 1 ? m_Rotate[0] : bpp == 8 ? m_Rotate[1] : bpp == 24 ? m_Rotate[2] : nullptr;
  if (!rotate) return 0;
  auto record = [](CImageInfo& image) {
    return Record{image.GetPtr(), image.Sync(), image.Width(), image.XPosition(), image.YPosition(), image.Width(),
                  image.Height()};
  };
  Record from = record(source), to = record(destination);
  // Each image has its own centre, so the two may differ in size. Halves are cut to whole pixels:
  // a width of 2481 gives 1240.
  Centre a{source.Width() / 2, source.Height() / 2}, b{destination.Width() / 2, destination.Height() / 2};
  return rotate(&from, &to, &a, &b, m_Angle);
}

// ---- vashel20.dll ----

CRecognizeDirection::CRecognizeDirection() : CPlainHolder("vashel20.dll") {
  BindLibrary("CRecognizeDirection");
  m_Recognize = GetProc<int32_t(Record*, int32_t*)>("OcrRecognizeDirection");
}

// The direction pointer must not be null. It is zeroed first, so the caller has a defined value
// even if the library writes none.
int32_t CRecognizeDirection::Recognize(const IMAGEINFO& info, int32_t* direction) {
  *direction = 0;
  Record record{info.lpBuffer, info.lSync, info.lWidth, info.lHeight, info.lXResolution};
  return m_Recognize(&record, direction);
}

// ---- Mirvane_Ex.dll ----

CMirvaneEx::CMirvaneEx() : OxaCFilter(Deferred{}, "Mirvane_Ex.dll") {
  Bind();
  m_Table = GetProc<MirvaneTableBinaFn>("Table_Bina_Ex");
}

int32_t CMirvaneEx::Binarize(CImageInfo& destination, CImageInfo& source) {
  if (OxaClassLib::IsTraceOn()) {
    OxaClassLib::WriteTrace("CMirvaneEx parameters:");
    OxaClassLib::WriteTraceF("  width=%d  sync=%d  length=%d", source.Width(), source.Sync(), source.Height());
    OxaClassLib::WriteTraceF("  sync=%d  size=%u", destination.Sync(), destination.GetSize());
    OxaClassLib::WriteTraceF("Brightness=%d", m_Brightness);
  }
  const int32_t result =
      m_Table(MirvaneSource{source.GetPtr(), source.Sync(), source.Height(), 0, 0, source.Width(), source.Height()},
              MirvaneDestination{destination.GetPtr(), destination.GetSize(), destination.Sync()}, m_Brightness);
  OxaClassLib::WriteTraceF("CMirvaneEx return %d", result);
  // Only a result of 1 sets the destination's polarity; after any other result it stays as the
  // caller left it.
  if (result == 1) {
    destination.SetBlackIsZero(false);
    OxaClassLib::WriteTrace("CMirvaneEx Reverse() complete.");
  }
  return result;
}

// ---- RORUZ.DLL holders ----

namespace {

// The index counts 32-bit words, while PutHalf below takes an offset in bytes: word 3 is byte 12.
// Copying with memcpy keeps this valid for a byte array of any alignment.
void PutWord(uint8_t* block, int index, int32_t value) { std::memcpy(block + 4 * index, &value, 4); }
int32_t Word(const uint8_t* block, int index) {
  int32_t value = 0;
  std::memcpy(&value, block + 4 * index, 4);
  return value;
}
void PutHalf(uint8_t* block, int offset, int32_t value) {
  // Only the low 16 bits are kept, so 70000 would be stored as 4464.
  const auto half = static_cast<uint16_t>(value);
  std::memcpy(block + offset, &half, 2);
}

}  // namespace

// The block is the library's record, word for word.
static_assert(CIsBlankPage::kBlockBytes == sizeof(RorUzBlankPageRecord));
// These tie the bare positions used below to the record: words 3, 6, 7 and 8 are bytes 12, 24, 28
// and 32. If a field moves, the build stops instead of the library reading the wrong value.
static_assert(offsetof(RorUzBlankPageRecord, Level) == 12 && offsetof(RorUzBlankPageRecord, Edge) == 20 &&
              offsetof(RorUzBlankPageRecord, Limit) == 22 && offsetof(RorUzBlankPageRecord, Ink) == 24 &&
              offsetof(RorUzBlankPageRecord, XEdge) == 28 && offsetof(RorUzBlankPageRecord, YEdge) == 32);

CIsBlankPage::CIsBlankPage(int32_t widthParameter, int32_t heightParameter, bool whiteIsZero)
    : CPlainHolder(OxaCFilter::kDefaultLibrary) {
  BindLibrary("CIsBlankPage");
  m_Check = GetProc<CheckFn>("IsBlankPageEx2");
  PutWord(m_Block, 0, kBlockBytes);
  PutWord(m_Block, 3, heightParameter);
  PutHalf(m_Block, 20, widthParameter);
  PutHalf(m_Block, 22, 30000);
  PutWord(m_Block, 6, whiteIsZero ? 1 : 0);
}

int32_t CIsBlankPage::Check(const IMAGEINFO& info) {
  // A copy, so that a second check of another image starts from the page's own mark.
  uint8_t block[kBlockBytes];
  std::memcpy(block, m_Block, kBlockBytes);
  // For anything but a one-bit, one-sample image the ink mark is swapped between 0 and 1, in the
  // copy only. The product is taken in 64 bits so that odd header values cannot overflow it.
  if (int64_t{info.lBps} * info.lSpp != 1) PutWord(block, 6, Word(block, 6) == 0 ? 1 : 0);
  const int32_t result = m_Check(&info, block);
  // The edges are written into the local copy, so they are taken out before it goes away.
  m_XEdge = Word(block, 7);
  m_YEdge = Word(block, 8);
  return result;
}

// Both exports are resolved whichever mode is chosen, so a library that lacks either one is
// refused.
CDetectWidth::CDetectWidth(bool widthMode) : CPlainHolder(OxaCFilter::kDefaultLibrary), m_WidthMode(widthMode) {
  BindLibrary("CDetectWidth");
  m_Width = GetProc<DetectFn>("DetectWidth");
  m_Waku = GetProc<DetectFn>("DetectWaku");
  PutWord(m_Block, 0, kBlockBytes);
}

void CDetectWidth::SetLevels(int32_t first, int32_t second) {
  PutWord(m_Block, 8, first);
  PutWord(m_Block, 9, second);
}

void CDetectWidth::SetThreshold(int32_t threshold) { PutWord(m_Block, 10, threshold); }

const DetectRect& CDetectWidth::Detect(const IMAGEINFO& info) {
  // Only the result words are cleared, so no rectangle of an earlier image remains; the levels and
  // threshold in words 8 to 10 stay for the next image.
  for (int word = 1; word <= 4; ++word) PutWord(m_Block, word, 0);
  m_Failed = (m_WidthMode ? m_Width : m_Waku)(&info, m_Block) == 0;
  m_Result = m_Failed ? DetectRect{} : DetectRect{Word(m_Block, 1), Word(m_Block, 2), Word(m_Block, 3), Word(m_Block, 4)};
  // Each axis falls back by itself: a result of width 0 and height 300 takes left and width from
  // the default but keeps its own top and height. After a failure both axes do, and m_Failed still
  // records it.
  if (m_Result.width == 0) {
    m_Result.left = m_Default.left;
    m_Result.width = m_Default.width;
  }
  if (m_Result.height == 0) {
    m_Result.top = m_Default.top;
    m_Result.height = m_Default.height;
  }
  return m_Result;
}

// The size grows by twice the margin because the origin moves out by one: left 100, width 200 and
// dx 10 give left 90, width 220. Nothing is limited here, so ClipTo should follow when the
// rectangle must stay within the page.
void CDetectWidth::Grow(int32_t dx, int32_t dy) {
  m_Result.left -= dx;
  m_Result.top -= dy;
  m_Result.width += 2 * dx;
  m_Result.height += 2 * dy;
}

void CDetectWidth::ClipTo(const DetectRect& area) {
  const int64_t left = std::max(m_Result.left, area.left);
  const int64_t top = std::max(m_Result.top, area.top);
  // The far edges are added in 64 bits, since a position plus a size may exceed the 32-bit range.
  const int64_t right = std::min(int64_t{m_Result.left} + m_Result.width, int64_t{area.left} + area.width);
  const int64_t bottom = std::min(int64_t{m_Result.top} + m_Result.height, int64_t{area.top} + area.height);
  // Rectangles that only touch count as not overlapping. The result is then empty, never negative
  // in size, and the default is not applied again.
  if (right <= left || bottom <= top) {
    m_Result = DetectRect{};
    return;
  }
  m_Result = {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
              static_cast<int32_t>(bottom - top)};
}

CDetectOutline::CDetectOutline() : CPlainHolder(OxaCFilter::kDefaultLibrary) {
  BindLibrary("CDetectOutline");
  m_Detect = GetProc<DetectFn>("DetectOutline");
  m_Mask = GetProc<MaskFn>("ImageMask");
  m_Release = GetProc<ReleaseFn>("ReleaseOutline");
  PutWord(m_Block, 0, kBlockBytes);
}

// Gives back what the library keeps for this block, so the block must stay in place for the
// holder's whole life.
CDetectOutline::~CDetectOutline() {
  if (m_Release) m_Release(m_Block);
}

void CDetectOutline::SetMask(int32_t level, int32_t offset) {
  PutWord(m_Block, 1, level);
  PutWord(m_Block, 2, offset);
}

// The same word positions as the levels of CDetectWidth, but in this holder's own block.
void CDetectOutline::SetSizeLevels(int32_t first, int32_t second) {
  PutWord(m_Block, 8, first);
  PutWord(m_Block, 9, second);
}

// Here 0 means success, the opposite of the exports behind CDetectWidth::Detect.
bool CDetectOutline::Detect(const IMAGEINFO& info) { return m_Detect(&info, m_Block) == 0; }

// Works with the block that Detect was given, so Detect goes first; the image is not const because
// it is handed over to be changed.
bool CDetectOutline::Mask(IMAGEINFO& info) { return m_Mask(&info, m_Block) == 0; }
