#pragma once
// An image block as the scan threads hand it on: an image record that travels as a message.

#include "svctool/data/Message.h"
#include "svctool/image/Image.h"

class CMessageImage : public CImage, public CMessage {
 public:
  CMessageImage() = default;
  // Allocates the block; IsAllocated says whether the memory could be had.
  CMessageImage(uint32_t width, uint32_t bytesPerLine, uint32_t lines, uint32_t bitsPerSample,
                uint32_t samplesPerPixel, uint32_t planeOrder) {
    Create(width, bytesPerLine, lines, bitsPerSample, samplesPerPixel, planeOrder);
  }
  int GetType() const override { return kMsgImage; }
  bool IsAllocated() const { return data != nullptr || bufferSize == 0; }
};
