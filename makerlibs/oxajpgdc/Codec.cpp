// The JPEG codec object on libjpeg. A stream is gathered whole (it is one page), decoded on Finish
// into an 8-bit image of one sample (gray) or three interleaved samples (RGB), and in encode mode the
// page the caller's handler leaves in the record is encoded again as a baseline JFIF stream. A stream
// that ends with its scan header (no scan data) is a white page of its frame's size.
//
// libjpeg reports fatal errors through its error manager: ours jumps back to the entry operation,
// which frees the library's state and returns a code. Nothing with a destructor lives between the
// jump's set-up and the library calls, and the callbacks the caller registered must not throw.
#include "makerlibs/oxajpgdc/OxaJpgDC.h"

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <new>
#include <vector>

namespace oxajpgdc {
namespace {

constexpr uint32_t kOutputChunk = 0x10000;
constexpr int32_t kDefaultQuality = 75;
constexpr int32_t kBandLines = 64;
// A page side no decoder of ours takes: JPEG allows 65535, the device never sends more than this.
constexpr uint32_t kMaxSide = 60000;

struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

[[noreturn]] void OnFatal(j_common_ptr info) {
  std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// Warnings (a truncated stream, for one) are not printed: the decoder goes on with what it has.
void OnMessage(j_common_ptr, int) {}
void OnOutput(j_common_ptr) {}

void UseErrorManager(ErrorManager& errors, jpeg_common_struct& info) {
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = OnFatal;
  errors.base.emit_message = OnMessage;
  errors.base.output_message = OnOutput;
}

int32_t DotsPerInch(uint8_t unit, uint16_t density) {
  if (unit == 1) return density;
  if (unit == 2) return static_cast<int32_t>((density * 254 + 50) / 100);
  return 0;
}

class Codec final : public IJpgDC {
 public:
  void Release() override { delete this; }

  int32_t SetCallback(const CallbackRecord* record) override {
    if (!record || !record->function) return kBadArgument;
    m_Callback = *record;
    return kOk;
  }

  int32_t SetMode(int32_t mode) override {
    if (mode != kDecode && mode != kDecodeAndEncode) return kBadArgument;
    m_Mode = mode;
    return kOk;
  }

  int32_t SetQuality(int32_t quality) override {
    if (quality < 1 || quality > 100) return kBadArgument;
    m_Quality = quality;
    return kOk;
  }

  int32_t PutData(const uint8_t* bytes, uint32_t length) override {
    if (length == 0) return kOk;
    if (!bytes) return kBadArgument;
    if (length > kMaxStreamBytes - m_Stream.size()) return kTooLarge;
    try {
      m_Stream.insert(m_Stream.end(), bytes, bytes + length);
    } catch (...) {
      return kNoMemory;
    }
    return kOk;
  }

  int32_t Finish() override {
    int32_t result = Decode();
    if (result == kOk) {
      Tell(kPageComplete, &m_Info, sizeof m_Info);
      if (m_Mode == kDecodeAndEncode) result = Encode(m_Info);
    }
    m_Stream.clear();
    m_Stream.shrink_to_fit();
    m_Page.clear();
    m_Page.shrink_to_fit();
    return result;
  }

 private:
  void Tell(int32_t type, void* data, uint32_t length) {
    if (m_Callback.function) m_Callback.function(m_Callback.context, type, data, length);
  }

  // Sizes the page buffer from the header; false when the page cannot be held.
  int32_t MakePage(const jpeg_decompress_struct& info) {
    const uint32_t width = info.output_width;
    const uint32_t height = info.output_height;
    const uint32_t samples = static_cast<uint32_t>(info.output_components);
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return kTooLarge;
    const uint64_t sync = (uint64_t{width} * samples + 3) / 4 * 4;
    if (sync * height > kMaxPageBytes) return kTooLarge;
    try {
      m_Page.assign(static_cast<size_t>(sync * height), 0);
    } catch (...) {
      return kNoMemory;
    }
    m_Info = MakeImageInfoRecord();
    m_Info.lpBuffer = m_Page.data();
    m_Info.lWidth = static_cast<int32_t>(width);
    m_Info.lHeight = static_cast<int32_t>(height);
    m_Info.lSync = static_cast<int32_t>(sync);
    m_Info.dwBufferSize = static_cast<uint32_t>(sync * height);
    m_Info.lBps = 8;
    m_Info.lSpp = static_cast<int32_t>(samples);
    m_Info.lRGBOrder = 0;
    if (info.saw_JFIF_marker) {
      m_Info.lXResolution = DotsPerInch(info.density_unit, info.X_density);
      m_Info.lYResolution = DotsPerInch(info.density_unit, info.Y_density);
    }
    return kOk;
  }

  // Nothing after the scan header but, at most, the end marker.
  static bool HasNoScanData(const jpeg_source_mgr& source) {
    const size_t left = source.bytes_in_buffer;
    return left == 0 || (left == 2 && source.next_input_byte[0] == 0xFF && source.next_input_byte[1] == 0xD9);
  }

  int32_t Decode() {
    if (m_Stream.size() < 2) return kBadStream;
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    UseErrorManager(errors, *reinterpret_cast<jpeg_common_struct*>(&info));
    // Codes set before a jump survive it: they live in the object.
    m_Pending = kBadStream;
    if (setjmp(errors.jump)) {
      jpeg_destroy_decompress(&info);
      m_Page.clear();
      return m_Pending;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, m_Stream.data(), static_cast<unsigned long>(m_Stream.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_calc_output_dimensions(&info);
    m_Pending = MakePage(info);
    if (m_Pending != kOk) OnFatal(reinterpret_cast<j_common_ptr>(&info));
    m_Pending = kBadStream;
    if (HasNoScanData(*info.src)) {
      // A header alone stands for a blank page.
      std::fill(m_Page.begin(), m_Page.end(), uint8_t{0xFF});
      Tell(kImageInformation, &m_Info, sizeof m_Info);
      Tell(kBlockDone, nullptr, static_cast<uint32_t>(m_Info.lHeight));
      jpeg_destroy_decompress(&info);
      return kOk;
    }
    jpeg_start_decompress(&info);
    Tell(kImageInformation, &m_Info, sizeof m_Info);
    while (info.output_scanline < info.output_height) {
      JSAMPROW rows[kBandLines];
      const uint32_t first = info.output_scanline;
      uint32_t count = 0;
      while (count < static_cast<uint32_t>(kBandLines) && first + count < info.output_height) {
        rows[count] = m_Page.data() + static_cast<size_t>(first + count) * static_cast<size_t>(m_Info.lSync);
        ++count;
      }
      while (info.output_scanline < first + count) {
        const uint32_t at = info.output_scanline - first;
        jpeg_read_scanlines(&info, rows + at, count - at);
      }
      Tell(kBlockDone, nullptr, info.output_scanline);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return kOk;
  }

  struct Destination {
    jpeg_destination_mgr base;
    Codec* codec;
    JOCTET buffer[kOutputChunk];
  };

  static void InitDestination(j_compress_ptr info) {
    auto* d = reinterpret_cast<Destination*>(info->dest);
    d->base.next_output_byte = d->buffer;
    d->base.free_in_buffer = kOutputChunk;
  }
  static boolean EmptyOutput(j_compress_ptr info) {
    auto* d = reinterpret_cast<Destination*>(info->dest);
    d->codec->Tell(kOutputBytes, d->buffer, kOutputChunk);
    InitDestination(info);
    return TRUE;
  }
  static void TermDestination(j_compress_ptr info) {
    auto* d = reinterpret_cast<Destination*>(info->dest);
    const auto n = static_cast<uint32_t>(kOutputChunk - d->base.free_in_buffer);
    if (n > 0) d->codec->Tell(kOutputBytes, d->buffer, n);
  }

  // The record must describe an 8-bit interleaved image whose lines fit its buffer.
  static bool Encodable(const IMAGEINFO& page) {
    if (!page.lpBuffer || page.lWidth <= 0 || page.lHeight <= 0 || page.lBps != 8) return false;
    if (page.lSpp != 1 && page.lSpp != 3) return false;
    if (page.lSpp == 3 && page.lRGBOrder != 0) return false;
    if (static_cast<uint32_t>(page.lWidth) > kMaxSide || static_cast<uint32_t>(page.lHeight) > kMaxSide) return false;
    return page.lSync >= 0 && int64_t{page.lSync} >= int64_t{page.lWidth} * page.lSpp;
  }

  int32_t Encode(const IMAGEINFO& page) {
    if (!Encodable(page)) return kBadArgument;
    auto* destination = new (std::nothrow) Destination;
    if (!destination) return kNoMemory;
    destination->codec = this;
    destination->base.init_destination = InitDestination;
    destination->base.empty_output_buffer = EmptyOutput;
    destination->base.term_destination = TermDestination;
    jpeg_compress_struct info{};
    ErrorManager errors{};
    UseErrorManager(errors, *reinterpret_cast<jpeg_common_struct*>(&info));
    if (setjmp(errors.jump)) {
      jpeg_destroy_compress(&info);
      delete destination;
      return kBadStream;
    }
    jpeg_create_compress(&info);
    info.dest = &destination->base;
    info.image_width = static_cast<JDIMENSION>(page.lWidth);
    info.image_height = static_cast<JDIMENSION>(page.lHeight);
    info.input_components = page.lSpp;
    info.in_color_space = page.lSpp == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, m_Quality, TRUE);
    if (page.lXResolution > 0 && page.lYResolution > 0 && page.lXResolution <= 0xFFFF &&
        page.lYResolution <= 0xFFFF) {
      info.density_unit = 1;
      info.X_density = static_cast<UINT16>(page.lXResolution);
      info.Y_density = static_cast<UINT16>(page.lYResolution);
    }
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
      JSAMPROW row = page.lpBuffer + static_cast<size_t>(info.next_scanline) * static_cast<size_t>(page.lSync);
      jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    delete destination;
    return kOk;
  }

  CallbackRecord m_Callback{};
  int32_t m_Mode = kDecode;
  int32_t m_Quality = kDefaultQuality;
  int32_t m_Pending = kOk;
  std::vector<uint8_t> m_Stream;
  std::vector<uint8_t> m_Page;
  IMAGEINFO m_Info = MakeImageInfoRecord();
};

}  // namespace
}  // namespace oxajpgdc

extern "C" __attribute__((visibility("default"))) oxajpgdc::IJpgDC* CreateJpgDCClassObject() {
  return new (std::nothrow) oxajpgdc::Codec;
}
