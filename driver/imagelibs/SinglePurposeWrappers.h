#pragma once
// Wrappers over the single-purpose libraries (text binarisers, slant removal, free rotation,
// direction recognition) and the plain holders over RORUZ.DLL that live for
// one call. Their stages come with the binarisation, geometry and blank-page work; until their
// libraries are installed, making one reports the library's absence (-4702).

#include <cstdint>

#include "makerlibs/records/ImageInfo.h"
#include "driver/imagelibs/OxaCFilter.h"
#include "makerlibs/lumlib32/LumLib32.h"
#include "makerlibs/mirvane/MirvaneEx.h"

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
  using Parameters = QvrnParameters;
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
  QvrnStartFn* m_StartJob = nullptr;
  QvrnSetParameterFn* m_SetParameter = nullptr;
  QvrnBinarizeFn* m_Binarize = nullptr;
  QvrnEndFn* m_EndJob = nullptr;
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
  int32_t Binarize(CImageInfo& destination, CImageInfo& source);
  MirvaneTableBinaFn* m_Table = nullptr;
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
  // The border the last check left out, in the image's pixels (block words 7 and 8).
  int32_t XEdge() const { return m_XEdge; }
  int32_t YEdge() const { return m_YEdge; }

 private:
  using CheckFn = int32_t(const IMAGEINFO*, uint8_t*);
  CheckFn* m_Check = nullptr;
  alignas(8) uint8_t m_Block[kBlockBytes] = {};
  int32_t m_XEdge = 0, m_YEdge = 0;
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
  // for a height of 0. The library answers as the image-processing library's header says
  // (makerlibs/roruz/RorUz.h): non-zero with the rectangle in block words 1-4, or 0 when it could
  // not look at the image (Failed() then, and the default).
  const DetectRect& Detect(const IMAGEINFO& info);
  const DetectRect& Result() const { return m_Result; }
  bool Failed() const { return m_Failed; }
  // Widens the result by dx and dy on every side.
  void Grow(int32_t dx, int32_t dy);
  // Keeps the part of the result inside `area` (empty when they do not meet).
  void ClipTo(const DetectRect& area);

 private:
  using DetectFn = int32_t(const IMAGEINFO*, uint8_t*);
  DetectFn* m_Width = nullptr;
  DetectFn* m_Waku = nullptr;
  bool m_WidthMode;
  bool m_Failed = false;
  alignas(8) uint8_t m_Block[kBlockBytes] = {};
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
  alignas(8) uint8_t m_Block[kBlockBytes] = {};
};
