#pragma once
// Wrappers over the single-purpose libraries (text binarisers, slant removal, free rotation,
// direction recognition, punch-hole removal) and the plain holders over RORUZ.DLL that live for
// one call. Their stages come with the binarisation, geometry and blank-page work; until their
// libraries are installed, making one reports the library's absence (-4702).

#include <cstdint>

#include "driver/OxaClassLib/ImageInfo.h"
#include "driver/imagelibs/OxaCFilter.h"

// A holder of a library with the multi-scan request part and no mode word.
class CPlainHolder : public virtual CDllHolder, public MultiScanRequest {
 public:
  ~CPlainHolder() override;
  const char* GetDllName() const override { return m_Name; }

 protected:
  explicit CPlainHolder(const char* name) : m_Name(name) {}
  // Loads the library; the most-derived constructor resolves its exports after it.
  void BindLibrary(const char* className);

 private:
  const char* m_Name;
  const char* m_ClassName = nullptr;
};

// lumlib32.dll: the image-enhancement product's job-based binarisation.
class CLumet final : public OxaCFilter {
 public:
  struct Parameters {
    int32_t words1[6] = {8, 1, 1, 1, 1, 0};
    float floats[3] = {0.1f, 1.5f, 21.0f};
    int32_t words2[4] = {245, 25, 64, 64};
  };
  CLumet();
  ~CLumet() override;
  const char* GetClassName() const override { return "CLumet"; }
  Parameters& Params() { return m_Params; }
  int32_t StartJob();
  int32_t Binarize(CImageInfo& destination, CImageInfo& source);
  void EndJob();
  int32_t Start(CImageInfo& destination, CImageInfo& source) override;
  int32_t Continue(CImageInfo& destination, CImageInfo& source) override;
  int32_t Finish(CImageInfo& destination, CImageInfo& source) override;
  int32_t Process(CImageInfo& destination, CImageInfo& source) override;

 private:
  struct Request {
    uint8_t* source;
    uint8_t* destination;
    int32_t width;
    int32_t height;
  };
  uintptr_t (*m_StartJob)() = nullptr;
  int32_t (*m_SetParameter)(uintptr_t, Parameters*) = nullptr;
  int32_t (*m_Binarize)(uintptr_t, Request*) = nullptr;
  int32_t (*m_EndJob)(uintptr_t) = nullptr;
  Parameters m_Params;
  uintptr_t m_Job = 0;
  bool m_Started = false;
};

// dasker.dll: slant removal.
class CRemSlant final : public OxaCFilter {
 public:
  CRemSlant();
  ~CRemSlant() override { TraceDestructor(); }
  const char* GetClassName() const override { return "CRemSlant"; }
  using OxaCFilter::SetMode;
  // Mode 0 for a 1-bit one-sample image, else 1; 4 more with the flag.
  int32_t SetMode(const CImageInfo& image, bool flag);
  int32_t Process(CImageInfo& destination, CImageInfo& source) override;
  int32_t GetWidth() const { return m_GetWidth(); }
  int32_t GetHeight() const { return m_GetHeight(); }
  double GetSlant() const { return m_GetSlant(); }
  int32_t m_Background = 128;

 private:
  int32_t (*m_RmSlant)(uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t) = nullptr;
  double (*m_GetSlant)() = nullptr;
  int32_t (*m_GetWidth)() = nullptr;
  int32_t (*m_GetHeight)() = nullptr;
  int32_t (*m_ModeSet)(int32_t) = nullptr;
  int32_t (*m_GetInfo)(uint8_t*) = nullptr;
  int32_t m_Mode = 0;
  uint8_t m_Info[28] = {};
};

// quendl.dll: rotation by any angle.
class CQuendl final : public OxaCFilter {
 public:
  struct Record {
    uint8_t* buffer;
    int32_t sync, width, x, y, w, h;
  };
  struct Centre {
    int32_t x, y;
  };
  CQuendl();
  ~CQuendl() override { TraceDestructor(); }
  const char* GetClassName() const override { return "CQuendl"; }
  // A zero angle keeps the previous one.
  void SetAngle(double angle) {
    if (angle != 0.0) m_Angle = angle;
  }
  double Angle() const { return m_Angle; }
  // 0 without work for a depth other than 1, 8 or 24 bits per pixel.
  int32_t Process(CImageInfo& destination, CImageInfo& source) override;

 private:
  using RotateFn = int32_t(Record*, Record*, Centre*, Centre*, double);
  RotateFn* m_Rotate[3] = {};
  double m_Angle = 0.0;
};

// vashel20.dll: text direction.
class CRecognizeDirection final : public CPlainHolder {
 public:
  CRecognizeDirection();
  bool IsMultiScanNeeded() override { return true; }
  MultiScanParam GetMultiScanParam() override { return MakeMultiScanRequest(300); }
  int32_t GetRequestTag() override { return 1840; }
  int32_t Recognize(const IMAGEINFO& info, int32_t* direction);

 private:
  struct Record {
    uint8_t* buffer;
    int32_t sync, width, height, resolution;
  };
  int32_t (*m_Recognize)(Record*, int32_t*) = nullptr;
};

// Mirvane_Ex.dll: table binarisation.
class CMirvaneEx final : public OxaCFilter {
 public:
  CMirvaneEx();
  ~CMirvaneEx() override { TraceDestructor(); }
  const char* GetClassName() const override { return "CMirvaneEx"; }
  int32_t m_Brightness = 0;
  int32_t Start(CImageInfo& d, CImageInfo& s) override { return Binarize(d, s); }
  int32_t Continue(CImageInfo& d, CImageInfo& s) override { return Binarize(d, s); }
  int32_t Finish(CImageInfo& d, CImageInfo& s) override { return Binarize(d, s); }
  int32_t Process(CImageInfo& d, CImageInfo& s) override { return Binarize(d, s); }

 private:
  struct Source {
    uint8_t* buffer;
    int32_t sync, height, zero1, zero2, width, height2;
  };
  struct Destination {
    uint8_t* buffer;
    uint32_t size;
    int32_t sync;
  };
  int32_t Binarize(CImageInfo& destination, CImageInfo& source);
  int32_t (*m_Table)(Source, Destination, int32_t) = nullptr;
};

// Kestrum.dll: punch-hole removal. Keeps the base's class name.
class CImgDeleteHole final : public OxaCFilter {
 public:
  CImgDeleteHole(int32_t xResolution = 0, int32_t yResolution = 0);
  ~CImgDeleteHole() override { TraceDestructor(); }
  bool IsMultiScanNeeded() override { return true; }
  MultiScanParam GetMultiScanParam() override;
  int32_t GetRequestTag() override { return 1891; }
  int32_t m_Option = -1;
  int32_t m_XResolution, m_YResolution;

 private:
  void* m_Hole1 = nullptr;
  void* m_Hole2 = nullptr;
};

// Plain holders over RORUZ.DLL for one call each. Their blocks begin with their size word.
class CIsBlankPage final : public CPlainHolder {
 public:
  static constexpr uint32_t kBlockBytes = 72;
  // The page's width and height parameters and its white-is-zero mark.
  CIsBlankPage(int32_t widthParameter, int32_t heightParameter, bool whiteIsZero);
  bool IsMultiScanNeeded() override { return true; }
  MultiScanParam GetMultiScanParam() override { return MakeMultiScanRequest(100); }
  int32_t GetRequestTag() override { return 5440; }
  // The library's answer for the image; the mark is turned for an image that is not 1-bit.
  int32_t Check(const IMAGEINFO& info);

 private:
  using CheckFn = int32_t(const IMAGEINFO*, uint8_t*);
  CheckFn* m_Check = nullptr;
  uint8_t m_Block[kBlockBytes] = {};
};

// A rectangle in pixels.
struct DetectRect {
  int32_t left = 0, top = 0, width = 0, height = 0;
  bool operator==(const DetectRect&) const = default;
};

class CDetectWidth final : public CPlainHolder {
 public:
  static constexpr uint32_t kBlockBytes = 48;
  // `widthMode` picks DetectWidth, else DetectWaku.
  explicit CDetectWidth(bool widthMode = true);
  bool IsMultiScanNeeded() override { return true; }
  MultiScanParam GetMultiScanParam() override { return MakeMultiScanRequest(100); }
  int32_t GetRequestTag() override { return 1403; }
  // Block words 8 and 9 (the two detection levels) and 10 (the threshold).
  void SetLevels(int32_t first, int32_t second);
  void SetThreshold(int32_t threshold);
  // The area a side without a detected extent keeps.
  void SetDefault(const DetectRect& area) { m_Default = area; }
  // The detected rectangle, the default's left and width for a width of 0 and its top and height
  // for a height of 0; the library's null answer gives the default.
  const DetectRect& Detect(const IMAGEINFO& info);
  const DetectRect& Result() const { return m_Result; }
  // Widens the result by dx and dy on every side.
  void Grow(int32_t dx, int32_t dy);
  // Keeps the part of the result inside `area` (empty when they do not meet).
  void ClipTo(const DetectRect& area);

 private:
  using DetectFn = const int32_t*(const IMAGEINFO*, uint8_t*);
  DetectFn* m_Width = nullptr;
  DetectFn* m_Waku = nullptr;
  bool m_WidthMode;
  uint8_t m_Block[kBlockBytes] = {};
  DetectRect m_Default;
  DetectRect m_Result;
};

class CDetectOutline final : public CPlainHolder {
 public:
  static constexpr uint32_t kBlockBytes = 44;
  CDetectOutline();
  ~CDetectOutline() override;
  // Block words 1 and 2 (mask level and offset), 8 and 9 (the size detection levels).
  void SetMask(int32_t level, int32_t offset);
  void SetSizeLevels(int32_t first, int32_t second);
  bool Detect(const IMAGEINFO& info);
  bool Mask(IMAGEINFO& info);

 private:
  using DetectFn = int32_t(const IMAGEINFO*, uint8_t*);
  using MaskFn = int32_t(IMAGEINFO*, uint8_t*);
  using ReleaseFn = void(uint8_t*);
  DetectFn* m_Detect = nullptr;
  MaskFn* m_Mask = nullptr;
  ReleaseFn* m_Release = nullptr;
  uint8_t m_Block[kBlockBytes] = {};
};
