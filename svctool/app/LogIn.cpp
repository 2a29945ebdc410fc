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

namespace {

// The check of one candidate after another. A wrong code keeps the user's turn until its wait is
// served, so that the user's other processes wait as well.
class Attempts : public PasswordCheck {
 public:
  Attempts(const AccessCodes& codes, const LogInSources& sources, WrongCodeDelay& delay)
      : m_Codes(codes), m_Sources(sources), m_Delay(delay) {}
  ~Attempts() override { Waited(); }

  // The candidate of `source` checked; a wrong code's wait is the caller's to serve.
  CodeVerdict Try(const char* source, const std::string& candidate) {
    CodeVerdict verdict;
    if (m_LockedOut) {
      verdict.refusal = m_LockOut;
      return verdict;
    }
    if (candidate.empty()) return verdict;
    Waited();
    CodeFailures* shared = m_Sources.failures;
    std::string problem;
    if (shared && !shared->Begin(problem)) {
      WriteToolLog("The record of wrong access codes cannot be used (%s); this process waits alone.\n",
                   problem.c_str());
      shared = nullptr;
    }
    if (shared) {
      if (const int64_t left = shared->LockedOutMs(CodeFailures::WallMs()); left > 0) {
        m_LockedOut = true;
        shared->End();
        m_LockOut = std::to_string(CodeFailures::kLimit) + " wrong access codes in a row: no code is checked for another " +
                    std::to_string((left + 59'999) / 60'000) + " minute(s)";
        WriteToolLog("%s.\n", m_LockOut.c_str());
        if (m_Sources.notice) m_Sources.notice(m_LockOut);
        verdict.refusal = m_LockOut;
        return verdict;
      }
    }
    verdict.level = MatchAccessCode(m_Codes, candidate);
    if (verdict.level != kLevelNone) {
      m_Granted = verdict.level;
      if (shared) {
        shared->Right();
        shared->End();
      }
      WriteToolLog("Log-in at the %s level (access code from the %s).\n",
                   std::string(LevelName(verdict.level)).c_str(), source);
      return verdict;
    }
    verdict.waitMs = shared ? shared->Wrong(CodeFailures::WallMs()) : m_Delay.NextMs();
    WriteToolLog("An access code from the %s was refused; waiting %lld ms.\n", source,
                 static_cast<long long>(verdict.waitMs));
    m_Turn = shared;
    return verdict;
  }

  // The candidate checked and, when wrong, its wait served here; the level, 0 when refused.
  int32_t TryAndWait(const char* source, const std::string& candidate) {
    const CodeVerdict verdict = Try(source, candidate);
    if (verdict.waitMs > 0) platform::GetClock().SleepMs(verdict.waitMs);
    Waited();
    return verdict.level;
  }

  CodeVerdict Check(const std::string& code) override {
    Candidate candidate{code};
    return Try("password dialog", candidate.text);
  }
  // The level a checked code reached; only that one logs in.
  int32_t Granted() const { return m_Granted; }
  void Waited() override {
    if (m_Turn) m_Turn->End();
    m_Turn = nullptr;
  }

 private:
  const AccessCodes& m_Codes;
  const LogInSources& m_Sources;
  WrongCodeDelay& m_Delay;
  bool m_LockedOut = false;
  std::string m_LockOut;
  CodeFailures* m_Turn = nullptr;  // held while a wrong code's wait is served
  int32_t m_Granted = kLevelNone;
};

}  // namespace

int32_t LogIn(const AccessCodes& codes, const LogInSources& sources, WrongCodeDelay& delay) {
  Attempts attempts(codes, sources, delay);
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
    if (const int32_t level = attempts.TryAndWait("key file", candidate.text)) return level;
  }
  if (sources.profileKey) {
    Candidate candidate{sources.profileKey()};
    if (const int32_t level = attempts.TryAndWait("profile", candidate.text)) return level;
  }
  if (sources.ask) {
    const int32_t level = sources.ask(attempts);
    attempts.Waited();
    return level != kLevelNone ? attempts.Granted() : kLevelNone;
  }
  if (sources.input >= 0) {
    Candidate candidate;
    // A line longer than any code is still read to its end, and matches none.
    if (ReadHiddenLine(sources.input, "Access code: ", kCandidateMax, candidate.text)) {
      if (const int32_t level = attempts.TryAndWait("input", candidate.text)) return level;
    }
  }
  return kLevelNone;
}

}  // namespace brisko
