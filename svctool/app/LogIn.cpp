#include "svctool/app/LogIn.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string_view>

#include <sodium.h>

#include "platform/time/Clock.h"
#include "svctool/app/AccessLevel.h"
#include "svctool/app/HiddenLine.h"
#include "platform/files/OwnedFile.h"
#include "svctool/common/ModulePath.h"
#include "svctool/common/ToolLog.h"

namespace brisko {

using platform::files::OwnedFileText;
using platform::files::ReadOwnedFile;

namespace {

constexpr size_t kKeyFileMaxBytes = 4096;
constexpr int64_t kLongestDelayMs = 16'000;

// Wipes a candidate's text when it goes out of scope.
struct Candidate {
  std::string text;
  ~Candidate() { WipeText(text); }
};

}  // namespace

std::filesystem::path KeyFilePath(const std::filesystem::path& program) { return BesideProgram(program, ".KEY"); }

std::optional<std::string> ReadKeyFileCandidate(const std::filesystem::path& keyFile, std::string& problem) {
  OwnedFileText file = ReadOwnedFile(keyFile, kKeyFileMaxBytes);
  if (!file.text) {
    problem = file.problem;
    return std::nullopt;
  }
  std::string& text = *file.text;
  // It holds a code in the clear: a copy others could read is no longer a secret.
  if ((file.mode & (S_IRGRP | S_IROTH)) != 0) {
    sodium_memzero(text.data(), text.size());
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(file.mode));
    problem = std::string("its group or others may read it (mode ") + mode + "; only its owner may: chmod 600)";
    return std::nullopt;
  }
  const size_t end = text.find('\n');
  std::string line = text.substr(0, end);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  sodium_memzero(text.data(), text.size());
  return line;
}

int64_t WrongCodeDelay::NextMs() {
  const int64_t wait = m_NextMs;
  m_NextMs = std::min(m_NextMs * 2, kLongestDelayMs);
  return wait;
}

int32_t LogIn(const AccessCodes& codes, const LogInSources& sources, WrongCodeDelay& delay) {
  bool lockedOut = false;
  // Checks one source's candidate; an empty one only moves on to the next source.
  const auto attempt = [&](const char* source, const std::string& candidate) -> int32_t {
    if (candidate.empty() || lockedOut) return kLevelNone;
    CodeFailures* shared = sources.failures;
    std::string problem;
    if (shared && !shared->Begin(problem)) {
      WriteToolLog("The record of wrong access codes cannot be used (%s); this process waits alone.\n",
                   problem.c_str());
      shared = nullptr;
    }
    if (shared) {
      if (const int64_t left = shared->LockedOutMs(CodeFailures::WallMs()); left > 0) {
        lockedOut = true;
        shared->End();
        const std::string text = std::to_string(CodeFailures::kLimit) +
                                 " wrong access codes in a row: no code is checked for another " +
                                 std::to_string((left + 59'999) / 60'000) + " minute(s)";
        WriteToolLog("%s.\n", text.c_str());
        if (sources.notice) sources.notice(text);
        return kLevelNone;
      }
    }
    const int32_t level = MatchAccessCode(codes, candidate);
    if (level != kLevelNone) {
      if (shared) {
        shared->Right();
        shared->End();
      }
      WriteToolLog("Log-in at the %s level (access code from the %s).\n", std::string(LevelName(level)).c_str(),
                   source);
      return level;
    }
    // The wait is served while this user's other processes wait for their turn.
    const int64_t wait = shared ? shared->Wrong(CodeFailures::WallMs()) : delay.NextMs();
    WriteToolLog("An access code from the %s was refused; waiting %lld ms.\n", source, static_cast<long long>(wait));
    platform::GetClock().SleepMs(wait);
    if (shared) shared->End();
    return kLevelNone;
  };

  if (!sources.keyFile.empty()) {
    std::string problem;
    Candidate candidate;
    if (auto line = ReadKeyFileCandidate(sources.keyFile, problem)) {
      candidate.text = std::move(*line);
    } else if (!problem.empty()) {
      const std::string text = "the key file " + sources.keyFile.string() + " is not used: " + problem;
      WriteToolLog("%s.\n", text.c_str());
      if (sources.notice) sources.notice(text);
    }
    if (const int32_t level = attempt("key file", candidate.text)) return level;
  }
  if (sources.profileKey) {
    Candidate candidate{sources.profileKey()};
    if (const int32_t level = attempt("profile", candidate.text)) return level;
  }
  if (sources.ask) {
    for (;;) {
      Candidate candidate;
      std::optional<std::string> entered = sources.ask();
      if (!entered) return kLevelNone;
      candidate.text = std::move(*entered);
      if (const int32_t level = attempt("password dialog", candidate.text)) return level;
    }
  }
  if (sources.input >= 0) {
    Candidate candidate;
    // A line longer than any code is still read to its end, and matches none.
    if (ReadHiddenLine(sources.input, "Access code: ", kCandidateMax, candidate.text)) {
      if (const int32_t level = attempt("input", candidate.text)) return level;
    }
  }
  return kLevelNone;
}

}  // namespace brisko
