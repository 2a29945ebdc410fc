// Pictures a user loads into the simulator's tray (PNG, binary PNM) may hold anything: a picture
// reads whole within the pixel limit and draws on a sheet, or is refused with its reason, never
// anything else.
#include <fstream>
#include <stdexcept>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/folders/Folders.h"
#include "simulator/pages/PageGenerator.h"
#include "simulator/pages/PictureFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Sysroot();
  const std::string path = (platform::folders::TempDir() / "picture").string();
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  try {
    const m470sim::pages::Picture picture = m470sim::pages::LoadPicture(path);
    const uint64_t pixels = uint64_t{picture.width} * picture.height;
    fuzz::Check(pixels > 0 && pixels <= m470sim::pages::kMaxPicturePixels);
    fuzz::Check(picture.rgb.size() == pixels * 3);
    // A picture that reads lies on a sheet whatever its shape, stretched or squeezed.
    m470sim::pages::PageSpec spec;
    spec.document.kind = m470sim::pages::DocumentKind::Picture;
    spec.document.picture = path;
    spec.xres = spec.yres = 50;
    spec.paperWidthMm = spec.paperLengthMm = 60;
    const m470sim::pages::PageGenerator page(spec);
    fuzz::Check(page.RenderPage().size() == size_t{page.LineBytes()} * page.Length());
  } catch (const std::runtime_error& e) {
    fuzz::Check(*e.what() != '\0');
  }
  return 0;
}
