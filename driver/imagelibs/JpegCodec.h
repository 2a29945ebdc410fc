#pragma once
// Holders of the JPEG codec library (OxaJpgDC.dll). A holder binds the library, makes one codec
// object and registers its callback; PutData feeds the stream (a device block header is unwrapped),
// Finish ends it and throws the first code the codec or a page handler met. What the codec encodes
// collects in Output(). Derived holders supply the page handler:
//   COxaJpgDC     does nothing with the page (the stream passes through the codec)
//   CJpegDecomp   keeps the decoded page as an image of its own that TakeImage hands on
//   CJpegBlankPage encodes a white page of its own in place of the page of the built-in header
// A block whose stream offsets are equal carries no stream: the built-in header stands for it, with
// the page size SetBlankPageSize gives, and comes out as a white page.
// Binding failures are those of every wrapper: -4702 without the library, -4703 without its export.

#include <cstdint>
#include <memory>

#include "driver/OxaClassLib/CDllHolder.h"
#include "driver/OxaClassLib/CImageInfo.h"
#include "driver/OxaClassLib/CLargeBuffer.h"
#include "driver/OxaClassLib/DeskewInfo.h"
#include "makerlibs/records/ImageInfo.h"
#include "makerlibs/oxajpgdc/OxaJpgDC.h"

class COxaJpgDC : public virtual CDllHolder {
 public:
  // The largest encoded stream the output keeps in memory before it spills to its file.
  static constexpr uint32_t kOutputLimit = 0x500000;

  explicit COxaJpgDC(int32_t mode = oxajpgdc::kDecode);
  ~COxaJpgDC() override;
  const char* GetDllName() const override { return "OxaJpgDC.dll"; }

  // A block that starts 0xFF 0xFF carries the stream's offsets and the page's DESKEW_INFO before it;
  // offsets outside the block are refused (-4433).
  void PutData(const uint8_t* bytes, uint32_t length);
  // The size of the page a block without a stream stands for (0: the built-in header's own).
  void SetBlankPageSize(int32_t width, int32_t height) {
    m_BlankWidth = width;
    m_BlankHeight = height;
  }
  void Finish();
  CLargeBuffer& Output() { return m_Output; }
  const IMAGEINFO& PageInfo() const { return m_Info; }
  int32_t BlocksDone() const { return m_Blocks; }
  bool HasDeskewInfo() const { return m_DeskewPending; }
  const DESKEW_INFO& Deskew() const { return m_Deskew; }

 protected:
  // The decoded page; the handler may point the record at the image to encode. A code it throws is
  // kept and thrown by Finish.
  virtual void OnPage(IMAGEINFO& page) { (void)page; }

 private:
  static void Callback(void* context, int32_t type, void* data, uint32_t length);
  void Store(int32_t code) {
    if (m_Stored == 0) m_Stored = code;
  }

  oxajpgdc::IJpgDC* m_Object = nullptr;
  CLargeBuffer m_Output;
  IMAGEINFO m_Info = MakeImageInfoRecord();
  int32_t m_Blocks = 0;
  int32_t m_Stored = 0;
  DESKEW_INFO m_Deskew{};
  bool m_DeskewPending = false;
  int32_t m_BlankWidth = 0;
  int32_t m_BlankHeight = 0;
};

class CJpegDecomp final : public COxaJpgDC {
 public:
  CJpegDecomp() : COxaJpgDC(oxajpgdc::kDecode) {}
  // The decoded page, the caller's from now on; null before a page was decoded.
  std::unique_ptr<CImageInfo> TakeImage() { return std::move(m_Image); }

 protected:
  void OnPage(IMAGEINFO& page) override;

 private:
  std::unique_ptr<CImageInfo> m_Image;
};

// Encodes a white page of the given size, bits and samples (order 0): fed the built-in header, it
// hands its own page to the encoder. The codec encodes 8-bit pages of one or three samples.
class CJpegBlankPage final : public COxaJpgDC {
 public:
  CJpegBlankPage(int32_t width, int32_t height, int32_t bps, int32_t spp);

 protected:
  void OnPage(IMAGEINFO& page) override;

 private:
  std::unique_ptr<CImageInfo> m_Image;
};
