// setscan.ini comes from three places that users and older installations write: the driver's
// reads of every key there, into buffers of any size, and a write beside what is there.
//
// Input: u8 which file (user, all users, Windows directory), u8 buffer size, then the file's text.
#include <fstream>
#include <string>
#include <vector>

#include "framework/settings/Setscan.h"
#include "fuzz/FuzzSupport.h"
#include "platform/profile/Profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Sysroot();
  fuzz::Input input(data, size);
  const uint8_t which = input.U8() % 3;
  const size_t bufferSize = input.U8();
  const std::string_view text = input.Text(input.Left());

  // The sysroot stays for the run, and with it the files' places and folders.
  static const std::string files[] = {GetUserSetscanPath(), GetCommonSetscanPath(),
                                      platform::profile::ProfilePath("setscan.ini").string()};
  for (const std::string& f : files) std::remove(f.c_str());
  std::ofstream(files[which], std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));

  // Exactly the size asked for, so that a write past it is caught.
  std::vector<char> buffer(bufferSize);
  for (const std::string& section : platform::profile::ReadSectionNames(files[which])) {
    for (const std::string& key : platform::profile::ReadKeyNames(files[which], section)) {
      GetSetscanString(section.c_str(), key.c_str(), "none");
      GetSetscanInt(section.c_str(), key.c_str(), -1);
      const size_t placed = GetSetscanString(section.c_str(), key.c_str(), "", buffer.data(), buffer.size());
      fuzz::Check(bufferSize == 0 ? placed == 0 : placed < bufferSize && buffer[placed] == '\0');
    }
  }
  WriteSetscanString("Fuzz", "Key", "written");
  fuzz::Check(GetSetscanString("Fuzz", "Key") == "written");
  return 0;
}
