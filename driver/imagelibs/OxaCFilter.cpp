/*
 * Binds a library, takes its error export and traces a wrapper's life, with band calls that do
 * nothing until a derived class overrides them. Derived wrappers use the deferred constructor and
 * call Bind in their own body, because the virtual GetClassName gives the derived name only from
 * there on. CheckError turns the library's last error into an exception.
 */
#include "driver/imagelibs/OxaCFilter.h"

#include "driver/OxaClassLib/ClassLibTrace.h"
#include "driver/filter/MultiScanList.h"
#include "framework/SDKErrors.h"

void TraceWrapper(const char* className, const char* what) {
  if (OxaClassLib::IsTraceOn()) OxaClassLib::WriteTraceF("%s::%s", className, what);
}

MultiScanRequest::~MultiScanRequest() {
  if (m_List && m_Registered) m_List->Forget(*this);
}

OxaCFilter::OxaCFilter() : OxaCFilter(Deferred{}, nullptr) { Bind(); }

OxaCFilter::OxaCFilter(Deferred, const char* libraryName)
    : m_LibraryName(libraryName ? libraryName : kDefaultLibrary) {}

OxaCFilter::~OxaCFilter() { TraceDestructor(); }

void OxaCFilter::Bind() {
  Load(m_LibraryName.c_str());
  m_IpGetLastError = GetProc<int32_t()>("IpGetLastError", false);
  TraceWrapper(GetClassName(), "constructor");
}

void OxaCFilter::TraceDestructor() const {
  // A derived destructor traces first, while its own name still answers; the flag stops the base
  // destructor from adding a second line.
  if (m_TracedDestructor) return;
  const_cast<OxaCFilter*>(this)->m_TracedDestructor = true;
  TraceWrapper(GetClassName(), "destructor");
}

int32_t OxaCFilter::SetMode(int32_t value) {
  m_Mode = value;
  return GetMode();
}

int32_t OxaCFilter::Start(CImageInfo&, CImageInfo&) { return 0; }
int32_t OxaCFilter::Continue(CImageInfo&, CImageInfo&) { return 0; }
int32_t OxaCFilter::Finish(CImageInfo&, CImageInfo&) { return 0; }
int32_t OxaCFilter::Process(CImageInfo&, CImageInfo&) { return 0; }

void OxaCFilter::CheckError() const {
  if (!m_IpGetLastError) return;
  const int32_t error = m_IpGetLastError();
  if (error == 0) return;
  if (error == 8) OXA_THROW(ZIZ_ERR_NOMEM);
  OXA_THROW(ZIZ_ERR_SOFTWARE);
}
