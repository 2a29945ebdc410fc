#pragma once
// COxaFilter: turns the device's pieces of a page into the image the driver's window asks for.
//
// Every piece runs the device's special chain (derived classes), then the normal chain, the same
// for every device:
//   CutOut, DetectColorOrGray, ResolutionConvert, EraseBackPage, DropOutColor, EmphasisColor,
//   ColorToGray, DetectSize, GRC, Edge, GrayToBinary, InvertBinary
// Each step is called with the piece, its place in the page (VSImageStatus), the direction the
// piece came from and the one it must reach, and the side; it returns false to stop the chain.
// The normal pass goes SCANNER -> DRIVER; the re-sampling pass runs the chain again over a stored
// page, DRIVER -> RESAMPLING (Resample).
//
// The filter owns, per side, the processing objects that carry state across the pieces of a page
// (created on the first piece that needs them) and reads its debug and cancel values from the
// virtual scanner's "\Filter" registry key. One thread uses a filter at a time.
//
// Debug dumps are BMP files in the private temporary directory, named "<Step>Image%03d.bmp".

#include <array>
#include <cstdint>
#include <memory>

#include "makerlibs/roruz/RorUz.h"
#include "virtualscan/VSDriverInformation.h"
#include "virtualscan/VsTypes.h"
#include "virtualscan/raster/ImageRaster.h"
#include "virtualscan/settings/OxaRegistry.h"
#include "virtualscan/settings/OxaSetting.h"

class COxaBinalize;
class COxaEdge;
class COxaDetectSize;
class COxaResCon;
class COxaReduceMoire;
class COxaDetectColorOrGray;
class COxaEraseBackPage;
class COxaDetectColorOrGrayThresholdBuilder;

// The re-sampling pass's cut-out of one side: which part of the stored page to keep.
struct COxaCutOut {
  int32_t width = 0;      // the stored page's pixel width
  int32_t length = 0;     // its lines
  int32_t newWidth = 0;   // columns to keep, at the stored page's resolution
  int32_t newLength = 0;  // lines still to emit; counts down
  int32_t offsetX = 0;    // first column kept
  int32_t offsetY = 0;    // lines still to skip; counts down
};

inline const char* SideText(uint32_t side) { return side == BACK ? "Back" : "Front"; }

class COxaFilter {
 public:
  using Step = bool (COxaFilter::*)(COxaImageRaster&, VSImageStatus, VSDirection, VSDirection, VSSide);

  explicit COxaFilter(COxaSetting* setting);
  virtual ~COxaFilter();
  COxaFilter(const COxaFilter&) = delete;
  COxaFilter& operator=(const COxaFilter&) = delete;

  // One piece of one side: the special chain, then the normal chain SCANNER -> DRIVER.
  bool Filter(COxaImageRaster& image, VSImageStatus status, VSSide side);
  // Both sides of a two-sided piece together.
  bool Filter(COxaImageRaster& front, COxaImageRaster& back, VSImageStatus status);

  // Pixel order of a one-sided piece as the device sends it (the base leaves it).
  virtual bool ArrayCollect(COxaImageRaster& image);
  // Splits a two-sided piece: image keeps the front, back receives the back.
  virtual bool Separate(COxaImageRaster& image, COxaImageRaster& back);
  // Per-page reset, called before the first piece of every page.
  virtual void ResetBatch();

  // Results for the driver.
  // top: where the device found the sheet's leading edge, down from the first line it read (device
  // unit), so that a sheet no edge finder sees is placed where it lies.
  virtual void SetPaperSizeResult(uint32_t width, uint32_t length, int32_t top, uint32_t side);
  virtual void SetMarginResult(int32_t left, int32_t right, int32_t top, int32_t bottom, uint32_t side);
  virtual bool GetAutoSizeResult(int32_t& x, int32_t& y, int32_t& width, int32_t& length, uint32_t side);
  // Once per page: the detector is given up with its answer.
  virtual bool GetDetectColorOrGrayResult(uint32_t& result, uint32_t& colorLines, uint32_t side);
  virtual bool GetDetectSlantResult(RorUzPoint& leftTop, RorUzPoint& rightTop, RorUzPoint& leftBottom,
                                    RorUzPoint& rightBottom, RorUzPoint& slant, uint32_t side);

  // Prepares the re-sampling pass of the side the settings name (m_CurrentSide).
  virtual void CalcCutOut(COxaImageRaster& image, bool lengthFromImage);

  virtual bool SpecialFilter(COxaImageRaster& front, COxaImageRaster& back, VSImageStatus status) = 0;
  virtual bool SpecialFilter(COxaImageRaster& image, VSImageStatus status, VSSide side) = 0;
  virtual bool NormalFilter(COxaImageRaster& front, COxaImageRaster& back, VSImageStatus status);
  virtual bool NormalFilter(COxaImageRaster& image, VSImageStatus status, VSSide side);

  // The normal chain from one direction to another.
  bool raw_NormalFilter(COxaImageRaster& image, VSImageStatus status, VSDirection source, VSDirection destination,
                        VSSide side);

  // Re-samples a stored page of the side the settings name into destination: 0, or kVsUnexpected
  // (-4997). The source holds the same pieces afterwards, on failure too.
  int32_t Resample(COxaImageRaster& source, COxaImageRaster& destination);
  // Re-samples one front piece of a page still arriving: 0, or kVsInvalid (-4996).
  int32_t Resample(COxaImageRaster& piece, VSImageStatus status);
  // Whom a failed whole-page re-sampling tells.
  void SetErrorNotification(VSNotifyCallback callback, void* user) {
    m_Notify = callback;
    m_NotifyUser = user;
  }

  // Binarisation slice level for a brightness.
  virtual uint8_t BrightnessToSliceLevel(uint8_t brightness);
  virtual void SetDetectColorOrGrayThreshold(uint32_t side, uint32_t level1, uint32_t level2);
  virtual bool BuildDetectColorOrGrayThreshold(uint32_t side, COxaDetectColorOrGrayThresholdBuilder& builder);

  uint32_t FilteredLines(uint32_t side) const { return side < 2 ? m_FilteredLines[side] : 0; }
  const COxaCutOut* CutOutOf(uint32_t side) const { return side < 2 ? m_CutOut[side].get() : nullptr; }
  COxaSetting* Setting() const { return m_Setting; }

  // Normal-chain steps.
  virtual bool CutOut(COxaImageRaster&, VSImageStatus, VSDirection, VSDirection, VSSide);
  virtual bool ColorToGray(COxaImageRaster&, VSImageStatus, VSDirection, VSDirection, VSSide);
  virtual bool GrayToBinary(COxaImageRaster&, VSImageStatus, VSDirection, VSDirection, VSSide);
  virtual bool GRC(COxaImageRaster&, VSImageStatus, VSDirection, VSDirection, VSSide);
  virtual bool Edge(COxaImageRaster&, VSImageStatus, VSDirection, VSDirection, VSSide);
  virtual bool DropOutColor(COxaImageRaster&, VSImageStatus, VSDirection, VSDirection, VSSide);
  virtual bool EmphasisColor(COxaImageRaster&, VSImageStatus, VSDirection, VSDirection, VSSide);
  virtual bool ResolutionConvert(COxaImageRaster&, VSImageStatus, VSDirection, VSDirection, VSSide);
  virtual bool PlainResolutionConvert(COxaImageRaster&, VSImageStatus, VSDirection, VSDirection, VSSide);
  virtual bool ResolutionConvertForReduceMoire(COxaImageRaster&, VSImageStatus, VSDirection, VSDirection, VSSide);
  virtual bool EraseBackPage(COxaImageRaster&, VSImageStatus, VSDirection, VSDirection, VSSide);
  virtual bool DetectColorOrGray(COxaImageRaster&, VSImageStatus, VSDirection, VSDirection, VSSide);
  virtual bool DetectSize(COxaImageRaster&, VSImageStatus, VSDirection, VSDirection, VSSide);
  virtual bool InternalGamma(COxaImageRaster&, VSImageStatus, VSDirection, VSDirection, VSSide);
  virtual bool Packing1(COxaImageRaster&, VSImageStatus, VSDirection, VSDirection, VSSide);
  virtual bool InvertBinary(COxaImageRaster&, VSImageStatus, VSDirection, VSDirection, VSSide);
  virtual bool CustomGamma(COxaImageRaster& image, VSSide side);
  virtual bool CustomColorDropOut(COxaImageRaster& image, VSSide side);
  virtual bool CustomColorEmphasis(COxaImageRaster& image, VSSide side);
  virtual uint32_t GetDetectSizeParameter(uint32_t side);

 protected:
  // A DWORD of the filter key (0 when missing).
  uint32_t FilterValue(const char* name) const;

  // The cancel switches the page path obeys.
  enum class CancelSwitch : uint8_t { CutOff, ColorGap, SRGB, Gamma, Edge, Count };
  // Whether the switch is on for the side's page: read from the filter key at the page's first
  // piece (or its only one) and kept for its other pieces, so that a switch changed mid-page
  // takes effect at the next page and no page is processed half one way.
  bool IsCancelled(CancelSwitch which, VSImageStatus status, VSSide side);
  // The debug values the page path reads.
  enum class DebugSwitch : uint8_t { FilteringImage, FilteringImageLight, RawImage, Count };
  // The debug value for this piece: read at the page's first piece and, when set then, on every
  // piece after it (the dumps count pieces); one set mid-page takes effect at the next page.
  uint32_t DebugValue(DebugSwitch which, VSImageStatus status, VSSide side);
  void SetFilterValue(const char* name, uint32_t value);
  // Writes the image as the dump file named by the pattern and the number, when number is not 0.
  void Dump(COxaImageRaster& image, const char* pattern, uint32_t number);

  // CutOut of one piece with the side's cut-out.
  bool ApplyCutOut(COxaImageRaster& image, COxaCutOut& cut);
  void CalcCutOutForSide(COxaImageRaster& image, bool lengthFromImage, uint32_t side);
  bool CustomColorDrop(COxaImageRaster& image, VSSide side, bool dropOut);
  void RawImageDump(COxaImageRaster& image, VSImageStatus status, VSSide side);

  COxaSetting* m_Setting;
  COxaRegistry m_FilterKey;
  std::array<uint32_t, 2> m_FilteredLines{};

  std::array<std::unique_ptr<COxaBinalize>, 2> m_Binalize;
  std::array<std::unique_ptr<COxaEdge>, 2> m_Edge;
  std::array<std::unique_ptr<COxaDetectSize>, 2> m_DetectSize;
  std::array<std::unique_ptr<COxaResCon>, 2> m_ResCon;
  std::array<std::unique_ptr<COxaCutOut>, 2> m_CutOut;
  std::array<std::unique_ptr<COxaReduceMoire>, 2> m_ReduceMoire;
  std::array<std::unique_ptr<COxaDetectColorOrGray>, 2> m_DetectColorOrGray;
  std::array<std::unique_ptr<COxaEraseBackPage>, 2> m_EraseBackPage;
  std::array<COxaImageRaster, 2> m_RawImage;
  // The binariser is configured once a page.
  std::array<bool, 2> m_BinalizeConfigured{};
  // The cancel switches per side, as read at the page's start.
  std::array<std::array<bool, static_cast<size_t>(CancelSwitch::Count)>, 2> m_Cancelled{};
  // The debug values per side that were set at the page's start.
  std::array<std::array<bool, static_cast<size_t>(DebugSwitch::Count)>, 2> m_Debugging{};

  VSNotifyCallback m_Notify = nullptr;
  void* m_NotifyUser = nullptr;
};
