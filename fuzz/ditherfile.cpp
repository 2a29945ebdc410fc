// Dither pattern files (.PXH) are picked by users and may hold anything: the size the header
// gives is refused above 1024 cells or with a side of 0, and the rows fill exactly the cells of
// that size.
#include <fstream>
#include <string>
#include <vector>

#include "framework/SDKErrors.h"
#include "framework/tablefiles/SDKTableFile.h"
#include "fuzz/FuzzSupport.h"
#include "platform/folders/Folders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Sysroot();
  const std::string path = (platform::folders::TempDir() / "pattern.pxh").string();
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

  const int32_t result = IsisGuard([&] {
    SDKTableFileC file(path.c_str());
    const SDKDitherSize pattern = SDKReadDitherSize(file);
    fuzz::Check(pattern.width > 0 && pattern.height > 0);
    fuzz::Check(int64_t{pattern.width} * pattern.height <= kSDKMaxDitherCells);
    // Exactly the cells of the pattern, so that a write past them is caught.
    std::vector<uint16_t> cells(static_cast<size_t>(pattern.width) * static_cast<size_t>(pattern.height));
    SDKReadDitherRows(file, pattern, cells.data());
  });
  fuzz::Check(result == 0 || result == ERR_BAD_ARGUMENT);
  return 0;
}
