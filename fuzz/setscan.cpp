// setscan.ini comes from three places that users and older installations write: the driver's
// reads of every key there, into buffers of any size, and a write beside what is there.
//
// Input: u8 which file (bits 0-6 mod 3: user, all users, Windows directory; bit 7: the file was
// written a moment ago, else long before), u8 buffer size, then the file's text.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <string>
#include <vector>

#include "framework/settings/Setscan.h"
#include "platform/folders/Folders.h"
#include "fuzz/FuzzSupport.h"
#include "platform/profile/Profile.h"

namespace {

// The file of this input, as its writer left it: written whole, and dated two seconds back unless
// it was written a moment ago (the store reads a file that new again at every key).
void Place(const std::string& file, std::string_view text, bool justWritten) {
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  fuzz::Check(fd >= 0);
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    fuzz::Check(n > 0);
    text.remove_prefix(static_cast<size_t>(n));
  }
  if (!justWritten) {
    // A time of its own for every input, to the nanosecond: a file of the last input at the same
    // place is never taken for this one.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    now.tv_sec -= 2;
    const timespec times[2] = {now, now};
    fuzz::Check(futimens(fd, times) == 0);
  }
  fuzz::Check(close(fd) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Sysroot();
  fuzz::Input input(data, size);
  const uint8_t form = input.U8();
  const int which = (form & 0x7F) % 3;
  const bool justWritten = (form & 0x80) != 0;
  const size_t bufferSize = input.U8();
  const std::string_view text = input.Text(input.Left());

  // The sysroot stays for the run, and with it the files' places and folders. Of the files only
  // the last input's and the user's (every input writes there) can be there.
  static const std::string files[] = {GetUserSetscanPath(), GetCommonSetscanPath(),
                                      platform::profile::ProfilePath("setscan.ini").string()};
  // The Windows directory is there on every machine; a fresh sysroot lacks it.
  static const bool windowsDir = (platform::folders::EnsureDir(platform::folders::WindowsDir()), true);
  fuzz::Check(windowsDir);
  static int last = -1;
  if (last > 0) std::remove(files[last].c_str());
  std::remove(files[0].c_str());
  Place(files[which], text, justWritten);
  last = which;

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
