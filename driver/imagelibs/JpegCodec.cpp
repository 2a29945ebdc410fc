/*
 * Feeds a JPEG stream to the codec object and collects what it reports through a single callback.
 * PutData strips a device block header, keeps its deskew record and passes the stream on; Callback
 * gathers encoded bytes and hands a finished page to OnPage, where derived holders copy it out or
 * put their own in its place. Errors raised inside the callback are stored, so a page or output
 * counts as good only after Finish has returned without throwing.
 */
#include "driver/imagelibs/JpegCodec.h"

#include <array>
#include <cstring>
#include <new>

#include "driver/OxaClassLib/ClassLibTrace.h"
#include "driver/imagelibs/JpegHeader.h"
#include "driver/pipeline/JpegStream.h"
#include "wire/Bytes.h"

namespace {

// Two marker bytes and two 4-byte offsets make the 10; the deskew record follows them.
constexpr uint32_t kBlockHeaderBytes = 10 + DESKEW_INFO::kBytes;

int32_t ReadLittle32(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
}

// A codec result as the driver's code.
void Check(int32_t result) {
  // Negative codes pass through, while a positive one becomes ZIZ_ERR_SOFTWARE unless it is
  // ZIZ_ERR_NOMEM.
  if (result == 0) return;
  OXA_THROW(result == ZIZ_ERR_NOMEM ? ZIZ_ERR_NOMEM : (result < 0 ? result : ZIZ_ERR_SOFTWARE));
}

}  // namespace

COxaJpgDC::COxaJpgDC(int32_t mode) {
  Load();
  auto* create = GetProc<oxajpgdc::IJpgDC*()>("CreateJpgDCClassObject");
  m_Output.SetBufferSize(kOutputLimit);
  m_Object = create();
  if (!m_Object) {
    OxaClassLib::WriteTraceF("COxaJpgDC: no class object (%d)", ZIZ_ERR_NOMEM);
    OXA_THROW(ZIZ_ERR_NOMEM);
  }
  const oxajpgdc::CallbackRecord record{.function = Callback, .context = this, .flag = 0};
  if (m_Object->SetCallback(&record) != 0 || m_Object->SetMode(mode) != 0) {
    // The destructor does not run when the constructor throws, so the object is released here.
    m_Object->Release();
    m_Object = nullptr;
    OXA_THROW(ZIZ_ERR_SOFTWARE);
  }
}

COxaJpgDC::~COxaJpgDC() {
  if (m_Object) m_Object->Release();
}

void COxaJpgDC::PutData(const uint8_t* bytes, uint32_t length) {
  if (length >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFF) {
    if (length < kBlockHeaderBytes) OXA_THROW(ZIZ_ERR_SOFTWARE);
    // Both offsets count from the start of the block. The end is cast to unsigned only after the
    // comparison with start has ruled out a negative value.
    const int32_t start = ReadLittle32(bytes + 2);
    const int32_t end = ReadLittle32(bytes + 6);
    // The stream lies after the header and inside the block.
    if (start < static_cast<int32_t>(kBlockHeaderBytes) || end < start || static_cast<uint32_t>(end) > length) {
      OxaClassLib::WriteTraceF("COxaJpgDC::PutData: block offsets %d..%d outside %u bytes", start, end, length);
      OXA_THROW(ZIZ_ERR_SOFTWARE);
    }
    std::memcpy(&m_Deskew, bytes + 10, DESKEW_INFO::kBytes);
    m_DeskewPending = true;
    if (start == end) {
      // The size is written into a copy, since the built-in header is shared and constant.
      std::array<uint8_t, kBuiltInJpegHeaderBytes> header = kBuiltInJpegHeader;
      SetJpegImageSize(header.data(), kBuiltInJpegHeaderBytes, m_BlankWidth, m_BlankHeight);
      Check(m_Object->PutData(header.data(), kBuiltInJpegHeaderBytes));
      return;
    }
    Check(m_Object->PutData(bytes + start, static_cast<uint32_t>(end - start)));
    return;
  }
  Check(m_Object->PutData(bytes, length));
}

void COxaJpgDC::Finish() {
  // The codec may still call back while it finishes, so m_Stored is read afterwards; a stored code
  // takes precedence over the codec's own result.
  const int32_t result = m_Object->Finish();
  if (m_Stored != 0) OXA_THROW(m_Stored);
  Check(result);
}

void COxaJpgDC::Callback(void* context, int32_t type, void* data, uint32_t length) {
  auto* self = static_cast<COxaJpgDC*>(context);
  // Nothing may leave through the codec's C frames.
  try {
    switch (type) {
      case oxajpgdc::kImageInformation:
        if (data) self->m_Info = *static_cast<const IMAGEINFO*>(data);
        self->m_Blocks = 0;
        return;
      case oxajpgdc::kBlockDone:
        ++self->m_Blocks;
        return;
      case oxajpgdc::kPageComplete:
        if (!data) OXA_THROW(ZIZ_ERR_NOMEM);
        self->OnPage(*static_cast<IMAGEINFO*>(data));
        return;
      case oxajpgdc::kOutputBytes:
        if (data && length > 0 && !self->m_Output.Write(data, length)) OXA_THROW(ZIZ_ERR_NOMEM);
        return;
      default:
        return;
    }
  } catch (int32_t code) {
    // The codec is not told of the failure and may call back again; Store keeps the first code.
    self->Store(code);
  } catch (const std::bad_alloc&) {
    self->Store(ZIZ_ERR_NOMEM);
  } catch (...) {
    self->Store(ZIZ_ERR_SOFTWARE);
  }
}

void CJpegDecomp::OnPage(IMAGEINFO& page) {
  if (!page.lpBuffer || page.lWidth <= 0 || page.lHeight <= 0 || page.lSync <= 0) OXA_THROW(ZIZ_ERR_SOFTWARE);
  auto image = std::make_unique<CImageInfo>(page.lWidth, page.lSync, page.lHeight, page.lBps, page.lSpp,
                                            page.lRGBOrder);
  if (!image->GetPtr() || image->GetSize() < uint64_t{uint32_t(page.lSync)} * uint32_t(page.lHeight)) {
    OXA_THROW(ZIZ_ERR_NOMEM);
  }
  // Whole lines are copied, padding included: 3508 lines of 7440 bytes are 26,099,520 bytes, which
  // the size test above has shown to fit.
  std::memcpy(image->GetPtr(), page.lpBuffer, static_cast<size_t>(page.lSync) * static_cast<size_t>(page.lHeight));
  image->SetResolution(page.lXResolution, page.lYResolution);
  m_Image = std::move(image);
  // The page is taken: nothing is left for the codec to encode.
  page.lWidth = page.lHeight = page.lSync = 1;
  page.dwBufferSize = 1;
}

CJpegBlankPage::CJpegBlankPage(int32_t width, int32_t height, int32_t bps, int32_t spp)
    : COxaJpgDC(oxajpgdc::kDecodeAndEncode) {
  if (width <= 0 || height <= 0 || bps <= 0 || spp <= 0 || bps > 16 || spp > 4) OXA_THROW(ZIZ_ERR_SOFTWARE);
  // What the codec would refuse is refused before the page is made.
  if (uint64_t(width) * uint64_t(bps) * uint64_t(spp) / 8 * uint64_t(height) > oxajpgdc::kMaxPageBytes) {
    OXA_THROW(oxajpgdc::kTooLarge);
  }
  m_Image = std::make_unique<CImageInfo>(width, height, bps, spp, 0);
  if (!m_Image->GetPtr()) OXA_THROW(ZIZ_ERR_NOMEM);
  // White: every sample at its top (black-is-zero data).
  std::memset(m_Image->GetPtr(), 0xFF, m_Image->GetSize());
}

// No pixels are copied: the record is pointed at m_Image, which this holder keeps, so the encoder
// can still read it after the handler returns. The resolution fields stay as the codec set them.
void CJpegBlankPage::OnPage(IMAGEINFO& page) {
  const IMAGEINFO own = m_Image->GetImageInfo();
  page.lpBuffer = own.lpBuffer;
  page.lWidth = own.lWidth;
  page.lHeight = own.lHeight;
  page.lSync = own.lSync;
  page.dwBufferSize = own.dwBufferSize;
  page.lBps = own.lBps;
  page.lSpp = own.lSpp;
  page.lRGBOrder = own.lRGBOrder;
}
