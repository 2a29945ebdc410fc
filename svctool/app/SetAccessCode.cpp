#include "svctool/app/SetAccessCode.h"

#include <sys/file.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/net/Socket.h"
#include "svctool/app/AccessCodes.h"
#include "svctool/app/AccessLevel.h"
#include "svctool/app/BriskoToolApp.h"
#include "svctool/app/CommandLine.h"
#include "svctool/app/HiddenLine.h"
#include "platform/files/OwnedFile.h"

namespace brisko {

using platform::files::FileOwner;
using platform::files::OwnedFileText;
using platform::files::ReadOwnedFileAt;
using platform::files::OpenOwnedFolder;
using platform::files::ReplaceOwnedFileAt;

namespace {

constexpr int32_t kSettableLevels[] = {kLevelService, kLevelChecker, kLevelFactory, kLevelAdministrator};

// What a new access file starts with.
constexpr std::string_view kNewFileHeader =
    "# The service tool's access codes, set with BriskoTool --set-code LEVEL: one line per code, in the\n"
    "# order they are compared, its level (1 service, 3 checker, 4 factory, 5 administrator) and the\n"
    "# Argon2id string of the code in upper case. Only its owner (or root) may write this file.\n";

// The typed code, wiped when it goes.
struct TypedCode {
  std::string text;
  ~TypedCode() { WipeText(text); }
};

int NotSet(const std::string& why) {
  std::fprintf(stderr, "BriskoTool: the access code is not set: %s\n", why.c_str());
  return kExitNotSet;
}

// The access file as it is: its text and codes (none when there is no file) and, when there is one,
// whom it belongs to. Nothing, with the reason, when it may not be changed.
struct PresentFile {
  std::string text;
  AccessCodes codes;
  std::optional<FileOwner> owner;
};

std::optional<PresentFile> ReadPresentFile(int folder, const std::filesystem::path& path, std::string& problem) {
  OwnedFileText file = ReadOwnedFileAt(folder, kAccessFileName, kAccessFileMaxBytes);
  PresentFile present;
  if (file.missing) {
    present.text = kNewFileHeader;
    return present;
  }
  std::string why;
  std::optional<AccessCodes> codes;
  if (file.text) codes = ParseAccessCodes(*file.text, why, true);
  if (!codes) {
    problem = "the access file " + path.string() + " cannot be changed: " + (file.text ? why : file.problem);
    return std::nullopt;
  }
  present.text = std::move(*file.text);
  present.codes = std::move(*codes);
  // The codes are owner-only whatever mode an earlier file had: their hashes are worth guessing at.
  present.owner = FileOwner{.owner = file.owner, .group = file.group, .mode = 0600};
  return present;
}

// The new code: typed twice at a terminal, else one line of the input. False with the reason when
// it may not be set.
bool ReadNewCode(int input, int32_t level, TypedCode& code, std::string& problem) {
  const bool terminal = IsTerminal(input);
  const std::string prompt = "New access code for the " + std::string(LevelName(level)) + " level: ";
  ReadHiddenLine(input, prompt.c_str(), kCandidateMax, code.text);
  if (const std::string why = NewAccessCodeProblem(code.text); !why.empty()) {
    problem = why + ".\nBriskoTool: " + AccessCodeRule();
    return false;
  }
  if (!terminal) return true;
  TypedCode again;
  ReadHiddenLine(input, "Again: ", kCandidateMax, again.text);
  if (again.text != code.text) {
    problem = "the two entries differ";
    return false;
  }
  return true;
}

}  // namespace

int RunSetAccessCode(std::span<const std::string_view> args, int input) {
  int32_t level = kLevelNone;
  for (const int32_t settable : kSettableLevels) {
    if (args.size() == 1 && args[0] == LevelName(settable)) level = settable;
  }
  if (level == kLevelNone) {
    std::fprintf(stderr, "BriskoTool: usage: BriskoTool --set-code service|checker|factory|administrator\n");
    return kExitUsage;
  }
  const std::filesystem::path folderPath = CBriskoToolApp::InstallFolder();
  const std::filesystem::path path = folderPath / kAccessFileName;
  std::string problem;
  const platform::net::Fd folder(OpenOwnedFolder(folderPath, problem));
  if (!folder.Valid()) return NotSet("the folder " + folderPath.string() + " cannot be used: " + problem);
  // A file that may not be changed is refused before anyone types a code for it.
  if (!ReadPresentFile(folder.Get(), path, problem)) return NotSet(problem);

  TypedCode code;
  if (!ReadNewCode(input, level, code, problem)) return NotSet(problem);

  // Another --set-code of this folder waits here until the one before has replaced the file.
  while (flock(folder.Get(), LOCK_EX) != 0) {
    if (errno != EINTR) return NotSet(std::string("the folder cannot be locked: ") + std::strerror(errno));
  }
  const std::optional<PresentFile> present = ReadPresentFile(folder.Get(), path, problem);
  if (!present) return NotSet(problem);
  // The log-in takes the first code equal: one level's code would hide the other's.
  AccessCodes others;
  for (const AccessCode& c : present->codes.codes) {
    if (c.level != level) others.codes.push_back(c);
  }
  if (const int32_t other = MatchAccessCode(others, code.text); other != kLevelNone) {
    return NotSet("it is the code of the " + std::string(LevelName(other)) + " level");
  }
  const std::optional<std::string> hash = HashAccessCode(code.text);
  WipeText(code.text);
  if (!hash) return NotSet("the code cannot be hashed: too little memory");
  const std::optional<std::string> text = WithAccessCode(present->text, level, *hash, problem);
  if (!text) return NotSet("the access file " + path.string() + " cannot be changed: " + problem);
  if (!ReplaceOwnedFileAt(folder.Get(), kAccessFileName, *text, present->owner, problem)) {
    return NotSet("the access file " + path.string() + ": " + problem);
  }
  std::printf("The access code of the %s level is set in %s.\n", std::string(LevelName(level)).c_str(), path.c_str());
  return kExitDone;
}

}  // namespace brisko
