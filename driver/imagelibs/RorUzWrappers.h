#pragma once
// The wrappers over RORUZ.DLL that the page filters drive (see OxaCFilter.h for the contract).
// Each block is the library's record (makerlibs/roruz), so driver and library agree on every
// byte; the "mode word" of a banded wrapper is the block's run handle, which SetMode(0) clears
// before a page's first band.

#include <cstdint>
#include <vector>

#include "makerlibs/records/ImageInfo.h"
#include "driver/imagelibs/OxaCFilter.h"
#include "makerlibs/roruz/RorUz.h"
#include "makerlibs/roruz/RorUzFilters.h"

class CHistogram;

static_assert(sizeof(IMAGEINFO) == sizeof(RorUzImageInfo), "the libraries take IMAGEINFO as it is");

// The shared shape of the banded filters: four exports with (destination, source, block), each
// followed by the error check, and a release export for the block's run.
template <class Block>
class CBandFilter : public OxaCFilter {
 public:
  using BandFn = int32_t(IMAGEINFO* destination, const IMAGEINFO* source, Block* block);
  using ReleaseFn = int32_t(Block* block);
  struct Exports {
    const char* start;
    const char* cont;
    const char* finish;
    const char* whole;
    const char* create;  // null: none
    const char* release;
  };

  ~CBandFilter() override;
  int32_t Start(CImageInfo& destination, CImageInfo& source) override;
  int32_t Continue(CImageInfo& destination, CImageInfo& source) override;
  int32_t Finish(CImageInfo& destination, CImageInfo& source) override;
  int32_t Process(CImageInfo& destination, CImageInfo& source) override;
  const Block& GetBlock() const { return m_Block; }

 protected:
  CBandFilter() : OxaCFilter(Deferred{}, nullptr) {}
  // From the most-derived constructor, once GetClassName answers.
  void BindExports(const Exports& names);
  int32_t Call(BandFn* fn, CImageInfo& destination, CImageInfo& source);

  Block m_Block{};
  BandFn* m_Start = nullptr;
  BandFn* m_Continue = nullptr;
  BandFn* m_Finish = nullptr;
  BandFn* m_Whole = nullptr;
  ReleaseFn* m_Release = nullptr;
};

class CEdge final : public CBandFilter<RorUzEdgeRecord> {
 public:
  explicit CEdge(int32_t setting);
  ~CEdge() override { TraceDestructor(); }
  const char* GetClassName() const override { return "CEdge"; }
  int32_t SetMode(int32_t value) override;
  int32_t GetMode() const override { return static_cast<int32_t>(m_Block.Handle); }
  int32_t Start(CImageInfo& destination, CImageInfo& source) override;
};

class CMedian final : public CBandFilter<RorUzBandBlock> {
 public:
  CMedian();
  ~CMedian() override { TraceDestructor(); }
  const char* GetClassName() const override { return "CMedian"; }
  int32_t SetMode(int32_t value) override;
  int32_t GetMode() const override { return static_cast<int32_t>(m_Block.Handle); }
  int32_t Start(CImageInfo& destination, CImageInfo& source) override;
};

class CAvgFilter final : public CBandFilter<RorUzBandBlock> {
 public:
  explicit CAvgFilter(int32_t setting);
  ~CAvgFilter() override { TraceDestructor(); }
  const char* GetClassName() const override { return "CAvgFilter"; }
};

// Gamma: three tables of one output byte per input level (2^bits levels), applied by GammaFuncEx
// to 8-bit data and by GammaFunc16Ex to 12- and 16-bit data; no error check after it.
class CGamma final : public OxaCFilter {
 public:
  // Null tables give the linear table; `length` is the entries of the tables given.
  CGamma(int32_t bits, const uint8_t* red, const uint8_t* green, const uint8_t* blue, int32_t length);
  ~CGamma() override { TraceDestructor(); }
  const char* GetClassName() const override { return "CGamma"; }

  // Copies a table of the entry count, repeats every value of one 16 or 256 times shorter, or
  // makes the linear table.
  void SetTable(int32_t which, const uint8_t* table, int32_t n);
  void AddToTables(int32_t delta);
  void InvertTables();
  // GetGammaData on each table; its result is not looked at.
  void LoadTables(int32_t mode, int32_t brightness, int32_t contrast, int32_t bitsPerPixel, bool negative);
  int32_t Process(CImageInfo& destination, CImageInfo& source) override;

  int32_t Entries() const { return m_Entries; }
  int32_t Bits() const { return m_Bits; }
  const std::vector<uint8_t>& Table(int32_t which) const { return m_Tables[which]; }

 private:
  using ApplyFn = int32_t(IMAGEINFO* destination, const IMAGEINFO* source, RorUzGammaRecord* block);
  using LoadFn = int32_t(uint8_t* table, uint32_t levels, uint32_t a, uint32_t b, int32_t c, uint32_t d);

  int32_t m_Bits;
  int32_t m_Entries;
  int32_t m_Minimum = 0;
  int32_t m_Maximum = 255;
  std::vector<uint8_t> m_Tables[3];
  RorUzGammaRecord m_Block{};
  ApplyFn* m_Apply = nullptr;
  LoadFn* m_Load = nullptr;
};

// The polarity judgement: true for a negative page.
class CNPJudge final : public OxaCFilter {
 public:
  CNPJudge();
  ~CNPJudge() override { TraceDestructor(); }
  const char* GetClassName() const override { return "CNPJudge"; }
  bool Judge(const CHistogram& histogram);
  const RorUzNegaPosiBlock& GetBlock() const { return m_Block; }

 private:
  RorUzNegaPosiBlock m_Block{};
  RorUzNegaPosiFn* m_Judge = nullptr;
};

// The automatic brightness from a histogram.
class CAutoExposure final : public OxaCFilter {
 public:
  CAutoExposure();
  ~CAutoExposure() override { TraceDestructor(); }
  const char* GetClassName() const override { return "CAutoExposure"; }
  // Polarity 2 when set, else 1.
  void SetNegative(bool negative) { m_Block.Polarity = negative ? 2 : 1; }
  void SetFaintAdjustment(int32_t value) { m_Block.FaintAdjustment = value; }
  int32_t Compute(const CHistogram& histogram);
  const RorUzExposureBlock& GetBlock() const { return m_Block; }

 private:
  RorUzExposureBlock m_Block{};
  RorUzExposureFn* m_Compute = nullptr;
};

// Binarisation: the mode, slice levels from the brightness, and a contrast that overrides the
// second slice level when 0 or more.
class CBinalise final : public OxaCFilter {
 public:
  CBinalise(int32_t mode, int32_t brightness, int32_t contrast);
  ~CBinalise() override;
  const char* GetClassName() const override { return "CBinalise"; }
  int32_t SetMode(int32_t value) override;
  int32_t GetMode() const override { return static_cast<int32_t>(m_Block.Parameter); }
  int32_t Start(CImageInfo& destination, CImageInfo& source) override { return Binalize(destination, source); }
  int32_t Continue(CImageInfo& destination, CImageInfo& source) override { return Binalize(destination, source); }
  int32_t Finish(CImageInfo& destination, CImageInfo& source) override { return Binalize(destination, source); }
  int32_t Process(CImageInfo& destination, CImageInfo& source) override { return Binalize(destination, source); }
  const RorUzBinalizeRecord& GetBlock() const { return m_Block; }

 private:
  using RectFn = int32_t(IMAGEINFO* destination, const IMAGEINFO* source, RorUzBinalizeRecord* block);
  using HandleFn = int32_t(RorUzBinalizeRecord* block);
  using SliceFn = int32_t(int32_t brightness);
  int32_t Binalize(CImageInfo& destination, CImageInfo& source);

  RorUzBinalizeRecord m_Block{};
  RectFn* m_Rect = nullptr;
  HandleFn* m_Create = nullptr;
  HandleFn* m_ReleaseHandle = nullptr;
  SliceFn* m_Slice = nullptr;
};

// The 1-bit filter (smoothing, dot erase) and the isolated-dot erase. Both tell the library the
// source's white-is-zero flag before every call, so that ink is ink whatever the page's polarity.
class CBinFilter final : public CBandFilter<RorUzBinFilterBlock> {
 public:
  explicit CBinFilter(int32_t mode);
  ~CBinFilter() override { TraceDestructor(); }
  const char* GetClassName() const override { return "CBinFilter"; }
  int32_t Start(CImageInfo& destination, CImageInfo& source) override;
  int32_t Continue(CImageInfo& destination, CImageInfo& source) override;
  int32_t Finish(CImageInfo& destination, CImageInfo& source) override;
  int32_t Process(CImageInfo& destination, CImageInfo& source) override;
};

class CIsolateEraseEx final : public CBandFilter<RorUzEraseDotBlock> {
 public:
  CIsolateEraseEx();
  ~CIsolateEraseEx() override { TraceDestructor(); }
  const char* GetClassName() const override { return "CIsolateEraseEx"; }
  // The source's white-is-zero flag goes into the block before every call; a destination without
  // a buffer asks the library how many lines the finish yields.
  int32_t Start(CImageInfo& destination, CImageInfo& source) override;
  int32_t Continue(CImageInfo& destination, CImageInfo& source) override;
  int32_t Finish(CImageInfo& destination, CImageInfo& source) override;
  int32_t Process(CImageInfo& destination, CImageInfo& source) override;
};

// Cuts a rectangle of the source into the destination.
struct RorUzClipBlock {
  uint32_t Size;
  int32_t X, Y;
  int32_t Left, Top, Width, Height;
};
class CClipImage final : public OxaCFilter {
 public:
  CClipImage();
  ~CClipImage() override { TraceDestructor(); }
  const char* GetClassName() const override { return "CClipImage"; }
  void SetPosition(int32_t x, int32_t y) { m_Block.X = x, m_Block.Y = y; }
  void SetSourceRect(int32_t left, int32_t top, int32_t width, int32_t height);
  int32_t Process(CImageInfo& destination, CImageInfo& source) override;
  const RorUzClipBlock& GetBlock() const { return m_Block; }

 private:
  using ClipFn = int32_t(IMAGEINFO* destination, const IMAGEINFO* source, RorUzClipBlock* block);
  RorUzClipBlock m_Block{};
  ClipFn* m_Clip = nullptr;
};

// Colour to gray by the library (the pipeline converts by itself; kept for its callers).
class CToGrayFilter final : public OxaCFilter {
 public:
  CToGrayFilter();
  ~CToGrayFilter() override { TraceDestructor(); }
  const char* GetClassName() const override { return "CToGrayFilter"; }
  int32_t Start(CImageInfo&, CImageInfo&) override { return 0; }
  int32_t Continue(CImageInfo& destination, CImageInfo& source) override;
  int32_t Finish(CImageInfo&, CImageInfo&) override { return 0; }
  int32_t Process(CImageInfo& destination, CImageInfo& source) override;

 private:
  using GrayFn = int32_t(IMAGEINFO* destination, const IMAGEINFO* source, RorUzToGrayBlock* block);
  RorUzToGrayBlock m_Block{};
  GrayFn* m_Gray = nullptr;
};
