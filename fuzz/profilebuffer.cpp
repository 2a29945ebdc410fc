// The Windows forms of the profile functions cut lists into the caller's buffer: any file and any
// buffer size give a zero-ended text or a double-zero-ended list inside the buffer, with the
// documented count; a section block of any bytes is written or refused.
//
// Input: u8 buffer size, u16 block length, the block, then the file's text.
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/profile/Profile.h"

namespace {

// A list result: inside the buffer and ended by two zeros: the last entry's and the list's, or, for
// a list that was cut, two zeros at the buffer's end.
void CheckList(const std::vector<char>& buffer, uint32_t count) {
  const size_t size = buffer.size();
  if (size == 0) return;
  fuzz::Check(count < size && buffer[count] == '\0');
  const bool whole = count == 0 || buffer[count - 1] == '\0';
  const bool cut = count + 2 == size && buffer[count + 1] == '\0';
  fuzz::Check(whole || cut);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Sysroot();
  fuzz::Input input(data, size);
  const uint32_t bufferSize = input.U8();
  const auto block = input.Bytes(input.U16());
  const std::string_view text = input.Text(input.Left());
  const std::string file = (fuzz::Sysroot().Root() / "buffer.ini").string();
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(text.data(), static_cast<std::streamsize>(text.size()));

  std::vector<char> buffer(bufferSize);  // exactly the size given, so that a write past it is caught
  char* const b = buffer.empty() ? nullptr : buffer.data();
  CheckList(buffer, platform::GetPrivateProfileSectionNamesA(b, bufferSize, file.c_str()));
  CheckList(buffer, platform::GetPrivateProfileStringA(nullptr, nullptr, "", b, bufferSize, file.c_str()));
  for (const std::string& section : platform::profile::ReadSectionNames(file)) {
    CheckList(buffer, platform::GetPrivateProfileSectionA(section.c_str(), b, bufferSize, file.c_str()));
    CheckList(buffer, platform::GetPrivateProfileStringA(section.c_str(), nullptr, "", b, bufferSize, file.c_str()));
    for (const std::string& key : platform::profile::ReadKeyNames(file, section)) {
      const uint32_t n = platform::GetPrivateProfileStringA(section.c_str(), key.c_str(), "d", b, bufferSize, file.c_str());
      if (bufferSize > 0) fuzz::Check(n < bufferSize && buffer[n] == '\0');
      platform::GetPrivateProfileIntA(section.c_str(), key.c_str(), 7, file.c_str());
    }
  }

  // A block as an application builds it: zero-separated entries, ended by two zeros.
  std::vector<char> entries(block.begin(), block.end());
  entries.push_back('\0');
  entries.push_back('\0');
  if (platform::WritePrivateProfileSectionA("Fuzz", entries.data(), file.c_str())) {
    std::vector<char> back(entries.size() + 2);
    platform::GetPrivateProfileSectionA("Fuzz", back.data(), static_cast<uint32_t>(back.size()), file.c_str());
  }
  return 0;
}
