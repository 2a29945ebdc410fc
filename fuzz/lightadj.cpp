// The light-adjustment and shading record file lies in the user's folders, where anything may have
// written it: every reading and writing operation on whatever the file holds.
//
// Input: u8 kind, i32 key 1, i32 key 2, u8 read buffer size, then the file's bytes.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "driver/OxaClassLib/CLightAdjFile.h"
#include "fuzz/FuzzSupport.h"
#include "platform/folders/Folders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Sysroot();
  fuzz::Input input(data, size);
  const uint8_t kind = input.U8();
  const auto key1 = static_cast<int32_t>(input.U32());
  const auto key2 = static_cast<int32_t>(input.U32());
  const size_t bufferSize = input.U8();
  const auto content = input.Rest();

  const std::string path = (platform::folders::TempDir() / "LightAdj.dat").string();
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));

  {
    CLightAdjFile file;
    if (file.OpenForReading(path.c_str())) {
      uint32_t length = 0;
      if (file.FindRecord(kind, key1, key2, length)) fuzz::Check(length <= content.size());
      // Exactly the size asked for, so that a read past it is caught.
      std::vector<uint8_t> buffer(bufferSize);
      file.ReadRecord(buffer.data(), kind, key1, key2, static_cast<uint32_t>(buffer.size()));
    }
  }
  {
    CLightAdjFile file;
    if (file.OpenForWriting(path.c_str())) {
      const uint8_t record[3] = {1, 2, 3};
      if (file.WriteRecord(record, kind, key1, key2, sizeof record)) {
        uint8_t back[3] = {};
        fuzz::Check(file.ReadRecord(back, kind, key1, key2, sizeof back) != nullptr);
        fuzz::Check(back[0] == 1 && back[1] == 2 && back[2] == 3);
      }
      file.DeleteRecord(kind, key1, key2);
    }
  }
  std::remove(path.c_str());
  return 0;
}
