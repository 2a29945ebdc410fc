#include "driver/imagelibs/SinglePurposeWrappers.h"

#include "driver/OxaClassLib/CImageInfo.h"
#include "driver/OxaClassLib/ClassLibTrace.h"

CPlainHolder::~CPlainHolder() {
  if (m_ClassName) TraceWrapper(m_ClassName, "destructor");
}

void CPlainHolder::BindLibrary(const char* className) {
  Load(m_Name);
  m_ClassName = className;
  TraceWrapper(className, "constructor");
}

// ---- lumlib32.dll ----

CLumet::CLumet() : OxaCFilter(Deferred{}, "lumlib32.dll") {
  Bind();
  m_StartJob = GetProc<uintptr_t()>("StartQVRNJOB32");
  m_SetParameter = GetProc<int32_t(uintptr_t, Parameters*)>("SetQVRNParameter32");
  m_Binarize = GetProc<int32_t(uintptr_t, Request*)>("QVRNBinarize32");
  m_EndJob = GetProc<int32_t(uintptr_t)>("EndQVRNJOB32");
  GetProc("QVRNVersion32");
}

CLumet::~CLumet() {
  EndJob();
  TraceDestructor();
}

int32_t CLumet::StartJob() {
  if (m_Started) return 1;
  m_Job = m_StartJob();
  if (m_Job == 0) return 0;
  m_Started = true;
  m_SetParameter(m_Job, &m_Params);
  return 1;
}

int32_t CLumet::Binarize(CImageInfo& destination, CImageInfo& source) {
  Request request{source.GetPtr(), destination.GetPtr(), source.Width(), source.Height()};
  return m_Binarize(m_Job, &request);
}

void CLumet::EndJob() {
  if (!m_Started) return;
  m_EndJob(m_Job);
  m_Job = 0;
  m_Started = false;
}

int32_t CLumet::Start(CImageInfo& destination, CImageInfo& source) {
  if (!StartJob()) return 0;
  const int32_t result = Binarize(destination, source);
  destination.Invert();
  return result;
}

int32_t CLumet::Continue(CImageInfo& destination, CImageInfo& source) {
  const int32_t result = Binarize(destination, source);
  destination.Invert();
  return result;
}

int32_t CLumet::Finish(CImageInfo& destination, CImageInfo& source) {
  const int32_t result = Continue(destination, source);
  EndJob();
  return result;
}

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
  m_Mode = (image.Bps() == 1 && image.Spp() == 1 ? 0 : 1) + (flag ? 4 : 0);
  return m_ModeSet(m_Mode);
}

int32_t CRemSlant::Process(CImageInfo& destination, CImageInfo& source) {
  const int32_t bits = source.Bpp() == 24 && source.Order() == 1 ? 124 : source.Bpp();
  const int32_t result = m_RmSlant(source.GetPtr(), destination.GetPtr(), source.Sync(), source.Width(),
                                   source.Height(), bits, m_Background);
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

int32_t CQuendl::Process(CImageInfo& destination, CImageInfo& source) {
  const int32_t bpp = source.Bpp();
  RotateFn* rotate = bpp == 1 ? m_Rotate[0] : bpp == 8 ? m_Rotate[1] : bpp == 24 ? m_Rotate[2] : nullptr;
  if (!rotate) return 0;
  auto record = [](CImageInfo& image) {
    return Record{image.GetPtr(), image.Sync(), image.Width(), image.XPosition(), image.YPosition(), image.Width(),
                  image.Height()};
  };
  Record from = record(source), to = record(destination);
  Centre a{source.Width() / 2, source.Height() / 2}, b{destination.Width() / 2, destination.Height() / 2};
  return rotate(&from, &to, &a, &b, m_Angle);
}

// ---- vashel20.dll ----

CRecognizeDirection::CRecognizeDirection() : CPlainHolder("vashel20.dll") {
  BindLibrary("CRecognizeDirection");
  m_Recognize = GetProc<int32_t(Record*, int32_t*)>("OcrRecognizeDirection");
}

int32_t CRecognizeDirection::Recognize(const IMAGEINFO& info, int32_t* direction) {
  *direction = 0;
  Record record{info.lpBuffer, info.lSync, info.lWidth, info.lHeight, info.lXResolution};
  return m_Recognize(&record, direction);
}

// ---- Mirvane_Ex.dll ----

CMirvaneEx::CMirvaneEx() : OxaCFilter(Deferred{}, "Mirvane_Ex.dll") {
  Bind();
  m_Table = GetProc<int32_t(Source, Destination, int32_t)>("Table_Bina_Ex");
}

int32_t CMirvaneEx::Binarize(CImageInfo& destination, CImageInfo& source) {
  if (OxaClassLib::IsTraceOn()) {
    OxaClassLib::WriteTrace("CMirvaneEx parameters:");
    OxaClassLib::WriteTraceF("  width=%d  sync=%d  length=%d", source.Width(), source.Sync(), source.Height());
    OxaClassLib::WriteTraceF("  sync=%d  size=%u", destination.Sync(), destination.GetSize());
    OxaClassLib::WriteTraceF("Brightness=%d", m_Brightness);
  }
  const int32_t result =
      m_Table(Source{source.GetPtr(), source.Sync(), source.Height(), 0, 0, source.Width(), source.Height()},
              Destination{destination.GetPtr(), destination.GetSize(), destination.Sync()}, m_Brightness);
  OxaClassLib::WriteTraceF("CMirvaneEx return %d", result);
  if (result == 1) {
    destination.SetBlackIsZero(false);
    OxaClassLib::WriteTrace("CMirvaneEx Reverse() complete.");
  }
  return result;
}

// ---- Kestrum.dll ----

CImgDeleteHole::CImgDeleteHole(int32_t xResolution, int32_t yResolution)
    : OxaCFilter(Deferred{}, "Kestrum.dll"), m_XResolution(xResolution), m_YResolution(yResolution) {
  Bind();
  m_Hole1 = GetProc("ImgDeleteHole1");
  m_Hole2 = GetProc("ImgDeleteHole2");
}

MultiScanParam CImgDeleteHole::GetMultiScanParam() {
  MultiScanParam param = MakeMultiScanRequest(100);
  param.Words[MultiScanParam::kFilterValue] = m_Option;
  return param;
}

// ---- RORUZ.DLL holders ----

CIsBlankPage::CIsBlankPage(int32_t, int32_t, bool) : CPlainHolder(OxaCFilter::kDefaultLibrary) {
  BindLibrary("CIsBlankPage");
  m_Check = GetProc("IsBlankPageEx2");
}

CDetectWidth::CDetectWidth() : CPlainHolder(OxaCFilter::kDefaultLibrary) {
  BindLibrary("CDetectWidth");
  m_Width = GetProc("DetectWidth");
  m_Waku = GetProc("DetectWaku");
}

CDetectOutline::CDetectOutline() : CPlainHolder(OxaCFilter::kDefaultLibrary) {
  BindLibrary("CDetectOutline");
  m_Detect = GetProc("DetectOutline");
  m_Mask = GetProc("ImageMask");
  m_Release = GetProc("ReleaseOutline");
}
