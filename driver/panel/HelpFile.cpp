/*
 * Finds the help file for a UI language by trying folders from the most specific language down to
 * English. When the program files folder can't be read or no candidate exists, the bare file name
 * is handed out and the result is still 1.
 */
#include "driver/panel/HelpFile.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include "driver/OxaClassLib/SharedFilesLoader.h"

namespace {
constexpr const char kCurrentVersionKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
constexpr size_t kNameMax = 259;
constexpr int32_t kPrimaryLanguageMask = 0x3FF;
constexpr int32_t kEnglish = 9;
constexpr platform::DWORD kPathBytes = 1024;

// Writes at most size - 1 characters and the terminating zero.
void CopyCut(char* output, size_t size, const std::string& text) {
  if (!output || size == 0) return;
  const size_t n = std::min(text.size(), size - 1);
  text.copy(output, n);
  output[n] = 0;
}
}  // namespace

int32_t FindLocalizedHelpFile(const char* baseName, int32_t languageId, char* output, size_t outputSize) {
  if (!baseName) return 0;
  std::string base(baseName);
  if (base.size() > kNameMax) base.resize(kNameMax);
  if (const size_t dot = base.rfind('.'); dot != std::string::npos) base.resize(dot);
  const std::string bare = base + ".HLP";

  char folder[kPathBytes] = {};
  if (ReadSharedFilesKey(folder, kCurrentVersionKey, "ProgramFilesDir", sizeof folder) != 0) {
    CopyCut(output, outputSize, bare);
    return 1;
  }
  // The mask drops the sublanguage: 0x0C07 tries the folders "0c07", "0007" and "0009" in turn.
  const int32_t languages[] = {languageId, languageId & kPrimaryLanguageMask, kEnglish};
  for (const int32_t language : languages) {
    char number[16];
    std::snprintf(number, sizeof number, "%04x", static_cast<unsigned>(language) & 0xFFFFu);
    const std::filesystem::path candidate =
        std::filesystem::path(folder) / "Tarvo Electronics" / "Help" / number / bare;
    std::error_code error;
    // With the error argument, a path that can't be checked counts as absent instead of throwing.
    if (std::filesystem::exists(candidate, error)) {
      CopyCut(output, outputSize, candidate.string());
      return 1;
    }
  }
  CopyCut(output, outputSize, bare);
  return 1;
}
