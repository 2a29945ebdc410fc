// Gamma table files (.PXG) are picked by users and may hold anything: the reader takes the file's
// header and as many entries as it asks for, and never more than a table tag can hold.
#include <fstream>
#include <string>
#include <vector>

#include "framework/SDKErrors.h"
#include "framework/tablefiles/SDKTableFile.h"
#include "fuzz/FuzzSupport.h"
#include "platform/folders/Folders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Sysroot();
  const std::string path = (platform::folders::TempDir() / "table.pxg").string();
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

  int32_t count = -1;
  std::vector<uint16_t> entries;
  const int32_t result = IsisGuard([&] {
    SDKTableFileC file(path.c_str());
    count = SDKReadGammaCount(file);
    // A table tag holds no more values than this; the driver refuses larger counts.
    if (count > (1 << 16)) return 0;
    return SDKReadGammaEntries(file, count, entries);
  });
  fuzz::Check(result == 0 || result == ERR_BAD_ARGUMENT);
  fuzz::Check(count < 0 || entries.size() <= static_cast<size_t>(count));
  // Each entry took at least one byte of the file.
  fuzz::Check(entries.size() <= size);
  return 0;
}
