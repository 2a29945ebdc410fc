#pragma once
// Photometric stage of the scan queue chain: uncompressed gray and bilevel data reach the
// application with white as zero, uncompressed colour as RGB. Where the data are inverted, or
// the image has more than one sample per pixel, a tag 262 with the delivered interpretation goes
// ahead of the window's first data item.
//
// Tag 30789 = 1 (consumed), ahead of a window, says its taker inverts gray itself: gray of more than one bit
// that would be inverted passes as the device sent it, announced with the photometric it will
// have and a tag 30790 = 1 ahead of the data, so that it is inverted once, not back and forth.

#include "framework/datapath/SDKFixLineOrderQueueC.h"

class SDKFixPhotometricQueueC : public SDKFixLineOrderQueueC {
 public:
  std::unique_ptr<SDKMsgC> Get(int32_t timeoutMs, SDKAbortCallback abort, int32_t reserved) override;

  bool IsInverting() const { return m_Invert; }

 private:
  void Decide();

  datapath::ReadyQueue m_Ready;
  bool m_WindowStarted = false;
  bool m_Invert = false;
  intptr_t m_Photometric = 0;
  intptr_t m_Compression = 1;
  intptr_t m_SamplesPerPixel = 1;
  intptr_t m_BitsPerSample = 1;
  bool m_LeaveToTaker = false;
};
