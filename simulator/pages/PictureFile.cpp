/*
 * Reads a picture file whole into memory, tells its format by its first bytes rather than its
 * name, and decodes it to rows of 8-bit red, green and blue. PNG goes through libpng, resolved at
 * run time; binary PNM is parsed here. Both decoders check the dimensions against the pixel limit
 * before they allocate the picture. The refusals go through Refuse, which throws a
 * std::runtime_error naming the file.
 */
#include "simulator/pages/PictureFile.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/library/RuntimeLibrary.h"

namespace m470sim::pages {

namespace {

// libpng, opened by the first PNG picture: the still-image layer runs the simulator in every
// process that scans, and most never load a picture.
struct PngLibrary {
  // The types are taken from png.h without calling the functions, so this needs no link to libpng.
  decltype(&png_image_begin_read_from_memory) BeginReadFromMemory;
  decltype(&png_image_finish_read) FinishRead;
  decltype(&png_image_free) Free;
};

const PngLibrary& Png() {
  using platform::library::RuntimeLibrary;
  return platform::library::OpenOnce<PngLibrary>(M470_LIBPNG_SONAME, [](RuntimeLibrary& library, PngLibrary& f) {
    // Field and name are paired by hand: the compiler cannot notice a string that names another
    // function.
    library.Resolve(f.BeginReadFromMemory, "png_image_begin_read_from_memory");
    library.Resolve(f.FinishRead, "png_image_finish_read");
    library.Resolve(f.Free, "png_image_free");
  });
}

constexpr uint64_t kMaxFileBytes = 512ull << 20;

[[noreturn]] void Refuse(const std::filesystem::path& file, const std::string& why) {
  throw std::runtime_error("picture \"" + file.string() + "\": " + why);
}

std::vector<uint8_t> ReadRegularFile(const std::filesystem::path& file) {
  // O_NONBLOCK keeps the open from hanging on a FIFO without a writer; the fstat check below then
  // refuses it.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) Refuse(file, std::strerror(errno));
  // Closes the descriptor on every way out, including the throws below.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) Refuse(file, "not a regular file");
  if (static_cast<uint64_t>(st.st_size) > kMaxFileBytes) Refuse(file, "file too large");
  std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A return of 0 before the buffer is full means the file shrank after fstat, and it is
    // refused. An empty file skips the loop and is turned away by LoadPicture.
    if (n <= 0) Refuse(file, "read failed");
    done += static_cast<size_t>(n);
  }
  return bytes;
}

Picture DecodePng(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
  const PngLibrary* png = nullptr;
  try {
    png = &Png();
  } catch (const std::runtime_error& e) {
    // Thrown again through Refuse so that a libpng that cannot be loaded is reported with the
    // picture's name.
    Refuse(file, e.what());
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png->BeginReadFromMemory(&image, bytes.data(), bytes.size())) Refuse(file, image.message);
  // Multiplied in 64 bits: 65536 by 65536 would wrap to 0 in 32 bits and pass the limit.
  if (image.width == 0 || image.height == 0 || uint64_t{image.width} * image.height > kMaxPicturePixels) {
    png->Free(&image);
    Refuse(file, "picture too large or empty");
  }
  // Set before the buffer is made, because PNG_IMAGE_SIZE depends on the format. libpng converts
  // other colour types and depths to it; the row stride of 0 below means rows without padding.
  image.format = PNG_FORMAT_RGB;
  Picture picture{image.width, image.height, std::vector<uint8_t>(PNG_IMAGE_SIZE(image))};
  if (!png->FinishRead(&image, nullptr, picture.rgb.data(), 0, nullptr)) {
    const std::string why = image.message;
    png->Free(&image);
    Refuse(file, why);
  }
  return picture;
}

// The header of a binary PNM: magic, width, height, maxval, comments allowed between them.
class PnmHeader {
 public:
  PnmHeader(const std::vector<uint8_t>& bytes, const std::filesystem::path& file) : m_Bytes(bytes), m_File(file) {}

  uint64_t Number() {
    SkipBlanks();
    uint64_t value = 0;
    size_t digits = 0;
    while (m_At < m_Bytes.size() && std::isdigit(m_Bytes[m_At]) && digits < 10) {
      value = value * 10 + (m_Bytes[m_At++] - '0');
      ++digits;
    }
    // Ten digits are refused, so a value is at most 999999999 and the product of two of them fits
    // 64 bits.
    if (digits == 0 || digits == 10) Refuse(m_File, "malformed header");
    return value;
  }
  // The one blank after maxval, then the samples.
  size_t DataStart() {
    // Skips exactly one byte, since a first sample of 32 would look like another blank. The check
    // also keeps the result within the file's size, so the caller's subtraction cannot wrap.
    if (m_At >= m_Bytes.size() || !std::isspace(m_Bytes[m_At])) Refuse(m_File, "malformed header");
    return m_At + 1;
  }

 private:
  void SkipBlanks() {
    while (m_At < m_Bytes.size()) {
      if (m_Bytes[m_At] == '#') {
        while (m_At < m_Bytes.size() && m_Bytes[m_At] != '\n') ++m_At;
      } else if (std::isspace(m_Bytes[m_At])) {
        ++m_At;
      } else {
        break;
      }
    }
  }

  const std::vector<uint8_t>& m_Bytes;
  const std::filesystem::path& m_File;
  // Starts behind the two magic bytes, which LoadPicture has checked.
  size_t m_At = 2;
};

Picture DecodePnm(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
  const bool colour = bytes[1] == '6';
  PnmHeader header(bytes, file);
  // Initialised from left to right, which is the order of the fields in the header.
  const uint64_t width = header.Number(), height = header.Number(), maxval = header.Number();
  if (width == 0 || height == 0 || width * height > kMaxPicturePixels) Refuse(file, "picture too large or empty");
  if (maxval == 0 || maxval > 255) Refuse(file, "only 8-bit samples are read");
  const size_t start = header.DataStart();
  const uint64_t samples = width * height * (colour ? 3 : 1);
  if (bytes.size() - start < samples) Refuse(file, "truncated");
  Picture picture{static_cast<uint32_t>(width), static_cast<uint32_t>(height), std::vector<uint8_t>(width * height * 3)};
  const uint8_t* s = bytes.data() + start;
  for (uint64_t i = 0; i < width * height; ++i) {
    for (int k = 0; k < 3; ++k) {
      const uint8_t v = colour ? s[3 * i + k] : s[i];
      // Stretches the samples to the full range: 7 with a maxval of 15 becomes 119. A gray sample
      // is written to all three channels.
      picture.rgb[3 * i + k] = static_cast<uint8_t>(v * 255u / maxval);
    }
  }
  return picture;
}

}  // namespace

Picture LoadPicture(const std::filesystem::path& file) {
  const std::vector<uint8_t> bytes = ReadRegularFile(file);
  static constexpr uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes.size() >= sizeof kPngSignature && std::memcmp(bytes.data(), kPngSignature, sizeof kPngSignature) == 0) {
    return DecodePng(file, bytes);
  }
  // The length test here is what lets DecodePnm read the second byte unchecked.
  if (bytes.size() >= 3 && bytes[0] == 'P' && (bytes[1] == '5' || bytes[1] == '6')) return DecodePnm(file, bytes);
  Refuse(file, "neither PNG nor binary PNM");
}

}  // namespace m470sim::pages
