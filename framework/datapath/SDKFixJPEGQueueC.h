#pragma once
// JPEG stage of the scan queue chain, the outermost: the driver's scan queue. With tag 30787 set
// and compression 6, a window's JPEG stream is held until the window ends (window done, error or
// scan done) and its header is then repaired, segment by segment:
// - SOF0 gets the ImageLength (257) and ImageWidth (256) values as its height and width, each
//   where the value is set (not 0) and fits the field;
// - a JFIF APP0 segment with XResolution (282) as its density in dots per inch replaces every
//   APP0 segment of at least 18 bytes, or goes in front of the first segment after SOI when the
//   stream has no APP0.
// The walk ends at the start-of-scan segment (entropy-coded data follow) or at the first thing
// that is not a complete, well-formed segment; from there on the bytes pass unchanged, so a
// stream cut short or broken reaches the application with what could be repaired. Segment
// lengths come from the device and are never trusted beyond the bytes at hand.
//
// The application receives the repaired segments (an item each), then the rest of the stream,
// then the items that arrived in the window besides data.

#include <vector>

#include "framework/datapath/SDKFixPaletteQueueC.h"

class SDKFixJPEGQueueC : public SDKFixPaletteQueueC {
 public:
  static constexpr uint32_t kOutputItemBytes = 65550;
  static constexpr size_t kJfifBytes = 18;

  std::unique_ptr<SDKMsgC> Get(int32_t timeoutMs, SDKAbortCallback abort, int32_t reserved) override;
  // Lends the taker's buffer to the planar conversion where every stage after it passes the data.
  std::unique_ptr<SDKMsgC> GetInto(SDKTakerBuffer& buffer, int32_t timeoutMs, SDKAbortCallback abort,
                                   int32_t reserved) override;

  bool IsRepairActive() const { return m_Active; }

  // The JFIF APP0 segment with a density of dpi dots per inch in both directions.
  static void MakeJfif(uint8_t out[kJfifBytes], uint16_t dpi);

 private:
  void RecordTag(const SDKMsgC& item);
  void ResetWindow();
  void Repair();
  // Whether n bytes from the read position are in the accumulation buffer, after taking held
  // data items as needed.
  bool Ensure(size_t n);
  uint16_t Density() const;

  datapath::ReadyQueue m_Output;
  datapath::ReadyQueue m_HeldData;
  datapath::ReadyQueue m_HeldOthers;
  bool m_WindowStarted = false;
  bool m_Active = false;
  intptr_t m_Width = 0;
  intptr_t m_length = 0;
  int64_t m_ResolutionNumerator = 0;
  int64_t m_ResolutionDenominator = 1;
  intptr_t m_Compression = 1;
  bool m_Repair = false;

  std::vector<uint8_t> m_Accumulated;
  size_t m_Read = 0;
};
