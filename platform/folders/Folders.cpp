/*
 * Derives the places by appending fixed names to Sysroot, so a changed environment moves them all
 * at the next call. Most getters only build a path and touch no disk; TempDir and RunDir go
 * through PrivateDir, which creates or tightens the directory and throws when it cannot. The
 * per-user paths take one component from UserName, which keeps its last lookup in statics behind a
 * mutex.
 */
#include "platform/folders/Folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace platform::folders {

namespace {

const char* Env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

fs::path Home() {
  if (const char* home = Env("HOME")) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

// A directory that only its owner can enter: created 0700, never followed through a link,
// and refused when someone else owns it.
fs::path PrivateDir(const fs::path& dir) {
  EnsureDir(dir.parent_path());
  // An existing entry is accepted here only because the checks below then decide whether it may be
  // used.
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    throw fs::filesystem_error("cannot create private directory", dir, std::error_code(errno, std::generic_category()));
  }
  struct stat st {};
  // lstat sees a link as a link, so it fails the directory test. This has to come before chmod,
  // which would follow one.
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
    throw fs::filesystem_error("not a private directory", dir, std::make_error_code(std::errc::permission_denied));
  }
  if ((st.st_mode & 0077) != 0 && chmod(dir.c_str(), 0700) != 0) {
    throw fs::filesystem_error("cannot restrict directory", dir, std::error_code(errno, std::generic_category()));
  }
  return dir;
}

}  // namespace

fs::path Sysroot() {
  if (const char* root = Env("M470_SYSROOT")) return root;
  if (const char* data = Env("XDG_DATA_HOME")) return fs::path(data) / "m470";
  return Home() / ".local" / "share" / "m470";
}

fs::path ProgramFiles() { return Sysroot() / "Program Files"; }
fs::path CommonFiles() { return ProgramFiles() / "Common Files"; }
fs::path InstallRoot() { return ProgramFiles() / "Tarvo Electronics"; }
fs::path SharedFiles() { return InstallRoot() / "Shared Files"; }
fs::path WindowsDir() { return Sysroot() / "Windows"; }
fs::path CommonAppData() { return Sysroot() / "ProgramData"; }
fs::path AppData() { return Sysroot() / "Users" / UserName() / "AppData" / "Roaming"; }
fs::path LocalAppData() { return Sysroot() / "Users" / UserName() / "AppData" / "Local"; }
fs::path RegistryDir() { return Sysroot() / "registry"; }
fs::path TempDir() { return PrivateDir(LocalAppData() / "Temp"); }
fs::path RunDir() { return PrivateDir(Sysroot() / "run"); }

namespace {

std::string LookUpUserName(uid_t uid) {
  std::string name;
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> text(4096);
  // The buffer doubles from 4096 bytes while the entry does not fit; after a failed try at 1 MiB
  // the name falls back to "uid" and the number.
  while (getpwuid_r(uid, &entry, text.data(), text.size(), &found) == ERANGE && text.size() < (size_t(1) << 20)) {
    text.resize(text.size() * 2);
  }
  if (found && found->pw_name) name = found->pw_name;
  if (name.empty()) name = "uid" + std::to_string(uid);
  for (char& c : name) {
    // Keeps the name one path component: "lab\ann" becomes "lab_ann".
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) c = '_';
  }
  if (name == "." || name == "..") name = "uid" + std::to_string(uid);
  return name;
}

}  // namespace

std::string UserName() {
  // Every path below the user's folders asks, hundreds of times while a driver starts; the user
  // database is read once per user the process runs as.
  static std::mutex lock;
  static uid_t known = 0;
  static std::string name;
  const uid_t uid = geteuid();
  std::lock_guard guard(lock);
  // A lookup never yields an empty name, so empty means none was made yet. Comparing the uid
  // renews the name after the process changes its effective user.
  if (name.empty() || known != uid) {
    name = LookUpUserName(uid);
    known = uid;
  }
  return name;
}

void EnsureDir(const fs::path& dir, unsigned mode) {
  if (dir.empty()) return;
  struct stat st {};
  if (stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return;
    throw fs::filesystem_error("not a directory", dir, std::make_error_code(std::errc::not_a_directory));
  }
  // The recursion ends at the first existing ancestor or an empty path: with only "/a" present,
  // "/a/b/c" makes "/a/b" first.
  EnsureDir(dir.parent_path(), mode);
  // EEXIST is no failure, since another process may have made the folder after the stat above.
  if (mkdir(dir.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) {
    throw fs::filesystem_error("cannot create directory", dir, std::error_code(errno, std::generic_category()));
  }
}

}  // namespace platform::folders
