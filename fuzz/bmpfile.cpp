// BMP files are loaded from wherever a dialog's resource names one: any bytes are refused with a
// reason, or give a picture of the size the header gives, every pixel opaque, the same from the
// file as from memory.
#include <fstream>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/ui/Resources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace ui = platform::ui;
  ui::ImageResource image;
  std::string why;
  const bool decoded = ui::DecodeBmp(data, size, &image, &why);
  if (!decoded) {
    fuzz::Check(!why.empty());
  } else {
    fuzz::Check(why.empty());
    fuzz::Check(image.width > 0 && image.height > 0);
    fuzz::Check(image.width <= ui::kMaxBmpSide && image.height <= ui::kMaxBmpSide);
    fuzz::Check(image.pixels.size() == size_t(image.width) * size_t(image.height));
    for (const uint32_t pixel : image.pixels) fuzz::Check((pixel >> 24) == 0xFF);
  }

  const auto file = fuzz::Sysroot().Root() / "picture.bmp";
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  ui::ImageResource read;
  std::string readWhy;
  fuzz::Check(ui::ReadBmpFile(file.c_str(), &read, &readWhy) == decoded);
  fuzz::Check(readWhy == why);
  if (decoded) fuzz::Check(read.width == image.width && read.height == image.height && read.pixels == image.pixels);
  return 0;
}
