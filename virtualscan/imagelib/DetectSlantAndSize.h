#pragma once
// COxaDetectSlantAndSize: the slanted sheet's four corners, slant vector and rectangle for the
// device filter, through the library's "DetectSlantAndSizeEx" and its 208-byte record (here the
// 64-bit RorUzSlantRecord). COxaDetectSlantAndSizeWithDuplex feeds front and back of a two-sided
// page together and also answers the back side.
//
// Results are the library's (see makerlibs/roruz/RorUz.h for the slant vector's convention),
// scaled to the caller's unit: every x as x x unit / XRes, every y as y x unit / YRes, in 64 bits.
// The slant vector is scaled the same way, so it keeps the sheet's direction in the unit's square
// grid; only its length changes.
//
// Margins travel in the order the device filter holds them (left, right, top, bottom) and are put
// into the record's words by name.

#include <cstdint>

#include "virtualscan/imagelib/OxaLibrary.h"
#include "virtualscan/settings/OxaRegistry.h"

struct DetectPaperSize {
  uint32_t width, length;
};
struct DetectMargins {
  int32_t left, right, top, bottom;
};

class COxaDetectSlantAndSize : public CRorUzBase {
 public:
  COxaDetectSlantAndSize();
  ~COxaDetectSlantAndSize() override;

  bool BindFunctions() override;

  // page: the page's width, length, format and resolution (no image). Releases a detection still
  // running and starts a new one.
  bool Init(const VSImageInfo& page, RorUzPoint first, RorUzPoint second);
  // Lines between front and back of a two-sided page, given before Init.
  void SetFrontBackOffset(int32_t lines) { m_Record.BackOffset = lines; }
  bool FirstPiece(COxaImageRaster& piece);
  bool MiddlePiece(COxaImageRaster& piece);
  bool LastPiece(COxaImageRaster& piece);
  // A piece call of any phase; phase 6 also runs with an empty (or no) piece.
  bool raw_Piece(COxaImageRaster* piece, uint32_t phase);

  virtual bool GetAutoSizeResult(int32_t& left, int32_t& top, int32_t& width, int32_t& length, uint32_t unit,
                                 DetectPaperSize paper, const DetectMargins* margins);
  virtual bool GetFourPointResult(RorUzPoint& leftTop, RorUzPoint& rightTop, RorUzPoint& leftBottom,
                                  RorUzPoint& rightBottom, RorUzPoint& slant, uint32_t unit, DetectPaperSize paper,
                                  const DetectMargins* margins);
  virtual bool GetAutoSizeBackSideResult(int32_t& left, int32_t& top, int32_t& width, int32_t& length,
                                         uint32_t unit, DetectPaperSize paper, const DetectMargins* margins);
  virtual bool GetFourPointAndSlantBackSideResult(RorUzPoint& leftTop, RorUzPoint& rightTop,
                                                  RorUzPoint& leftBottom, RorUzPoint& rightBottom,
                                                  RorUzPoint& slant, uint32_t unit, DetectPaperSize paper,
                                                  const DetectMargins* margins);

  const RorUzSlantRecord& Record() const { return m_Record; }

 protected:
  // Runs the compute phase once per page, with the device's paper size and margins.
  bool Compute(const char* who, int step, DetectPaperSize paper, const DetectMargins* margins);
  bool Call(const RorUzImageInfo* image);
  void Release();
  void Dump(COxaImageRaster& piece, const char* suffix);
  // The side's results scaled to the unit.
  void Scaled(const RorUzRect& rect, int32_t& left, int32_t& top, int32_t& width, int32_t& length,
              uint32_t unit) const;
  RorUzPoint Scaled(const RorUzPoint& p, uint32_t unit) const;
  // A side's corners and slant scaled to the unit, with their log line.
  void ScaledCorners(const char* who, const RorUzCorners& corners, const RorUzPoint& slantIn, uint32_t unit,
                     RorUzPoint& leftTop, RorUzPoint& rightTop, RorUzPoint& leftBottom, RorUzPoint& rightBottom,
                     RorUzPoint& slant) const;

  RorUzDetectSlantAndSizeExFn* m_DetectSlantAndSizeEx = nullptr;
  // The "\Filter" DWORD "DetectSlantAndSize", read when the detector is made: its pieces read no
  // registry.
  bool m_Dump = false;
  RorUzSlantRecord m_Record{};
  uint32_t m_XRes = 0, m_YRes = 0;
};

class COxaDetectSlantAndSizeWithDuplex : public COxaDetectSlantAndSize {
 public:
  // Also the lines each side passes by before it is measured (below); given before Init, per page.
  void SetFrontBackOffset(int32_t lines);
  bool FirstPiece(COxaImageRaster& front, COxaImageRaster& back);
  bool MiddlePiece(COxaImageRaster& front, COxaImageRaster& back);
  bool LastPiece(COxaImageRaster& front, COxaImageRaster& back);

  bool GetAutoSizeResult(int32_t& left, int32_t& top, int32_t& width, int32_t& length, uint32_t unit,
                         DetectPaperSize paper, const DetectMargins* margins) override;
  bool GetFourPointResult(RorUzPoint& leftTop, RorUzPoint& rightTop, RorUzPoint& leftBottom,
                          RorUzPoint& rightBottom, RorUzPoint& slant, uint32_t unit, DetectPaperSize paper,
                          const DetectMargins* margins) override;
  bool GetAutoSizeBackSideResult(int32_t& left, int32_t& top, int32_t& width, int32_t& length, uint32_t unit,
                                 DetectPaperSize paper, const DetectMargins* margins) override;
  bool GetFourPointAndSlantBackSideResult(RorUzPoint& leftTop, RorUzPoint& rightTop, RorUzPoint& leftBottom,
                                          RorUzPoint& rightBottom, RorUzPoint& slant, uint32_t unit,
                                          DetectPaperSize paper, const DetectMargins* margins) override;

 private:
  bool Pair(COxaImageRaster& front, COxaImageRaster& back, uint32_t phase);

  // Lines still to pass by, front and back: the first lines of the side that reads the sheet later
  // are cut from its page (the front/back offset), so they are not measured either, or that side's
  // results would lie that many lines too low on its page.
  uint64_t m_LeadLines[2] = {0, 0};
};
