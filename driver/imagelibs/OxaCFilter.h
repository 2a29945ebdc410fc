#pragma once
// OxaCFilter: the base of the wrappers over the maker's image libraries (RORUZ.DLL and the
// single-purpose libraries), and, bound to RORUZ.DLL as it is, the pipeline's line counter.
//
// Contract of every wrapper:
//   - The most-derived constructor binds the library (CDllHolder is a virtual base, one per
//     object), takes the optional IpGetLastError, writes "<class>::constructor" to the trace log
//     and resolves its exports, each required unless it says otherwise: -4702 when the library
//     is missing, -4703 when an export is, and nothing stays loaded.
//   - Start, Continue, Finish and Process take the destination first; the library receives the
//     destination's IMAGEINFO, the source's IMAGEINFO and the wrapper's parameter block, in that
//     order. The two may describe one buffer (in-place work). Each block begins with its own size
//     in bytes; per-page band state lives in it from Start to Finish.
//   - CheckError after a library call: IpGetLastError 0 is success, 8 throws -4500, anything else
//     -4433. The library call's own result goes back to the stage.
//   - The destructor releases what the wrapper made in the library and writes
//     "<class>::destructor".

#include <cstdint>
#include <string>

#include "driver/OxaClassLib/CDllHolder.h"
#include "driver/imagelibs/MultiScanParam.h"

class CImageInfo;
class CMultiScanList;

// The multi-scan request part: the list a filter was added to and the tag it asked under. A
// registered request takes its tag out of the list when it goes.
class MultiScanRequest {
 public:
  MultiScanRequest() = default;
  MultiScanRequest(const MultiScanRequest&) = delete;
  MultiScanRequest& operator=(const MultiScanRequest&) = delete;
  virtual ~MultiScanRequest();
  virtual bool IsMultiScanNeeded() { return false; }
  // The reset shared record, or the wrapper's request.
  virtual MultiScanParam GetMultiScanParam() { return *GetDefaultMultiScanParam(); }
  virtual int32_t GetRequestTag() { return 0; }

  CMultiScanList* m_List = nullptr;
  bool m_Registered = false;
  int32_t m_RequestTag = 0;
};

class OxaCFilter : public virtual CDllHolder, public MultiScanRequest {
 public:
  static constexpr const char* kDefaultLibrary = "RORUZ.DLL";

  // The line counter: a plain filter over RORUZ.DLL.
  OxaCFilter();
  ~OxaCFilter() override;

  const char* GetDllName() const override { return m_LibraryName.c_str(); }

  virtual const char* GetClassName() const { return "OxaCFilter"; }
  virtual bool IsUnavailable() const { return GetModule() == 0; }
  virtual int32_t SetMode(int32_t value);
  virtual int32_t GetMode() const { return m_Mode; }
  int32_t AddMode(int32_t delta) { return SetMode(GetMode() + delta); }

  virtual int32_t Start(CImageInfo& destination, CImageInfo& source);
  virtual int32_t Continue(CImageInfo& destination, CImageInfo& source);
  virtual int32_t Finish(CImageInfo& destination, CImageInfo& source);
  virtual int32_t Process(CImageInfo& destination, CImageInfo& source);

  // Throws -4500 for the library's error 8 and -4433 for any other non-zero error.
  void CheckError() const;

 protected:
  // A derived wrapper's base part: the library by name (null: RORUZ.DLL), bound and traced by
  // Bind from the most-derived constructor, once its class name answers.
  struct Deferred {};
  OxaCFilter(Deferred, const char* libraryName);
  // Loads the library, takes IpGetLastError and writes "<class>::constructor".
  void Bind();
  // Writes "<class>::destructor"; the most-derived destructor calls it first.
  void TraceDestructor() const;

 private:
  std::string m_LibraryName;
  int32_t m_Mode = 0;
  int32_t (*m_IpGetLastError)() = nullptr;
  bool m_TracedDestructor = false;
};

// The trace line "%s::%s" of a wrapper (class, "constructor" or "destructor").
void TraceWrapper(const char* className, const char* what);
