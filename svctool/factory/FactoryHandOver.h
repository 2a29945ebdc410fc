#pragma once
// The hand-over of the scanner to another production program. The program is kept as its full
// absolute path, extension and all, and started by its argument vector without a shell: only a
// regular file the user may execute runs, and no text of its name can add arguments. Only the
// factory level may hand over.

#include <filesystem>
#include <string>

namespace brisko {

// The profile's place of the chosen program.
inline constexpr const char* kFactorySection = "Factory";
inline constexpr const char* kSelectedApplication = "Selected Application";
// The open-file dialog's default extension and its filter ("%s File(*.%s)|*.%s|All Files(*.*)|*.*||").
inline constexpr const char* kApplicationExtension = "exe";

// Starts `program` without arguments and waits, without a time limit, until it has ended. False
// with the reason when it is no absolute path of a regular executable file, or cannot start.
bool RunHandOverProgram(const std::filesystem::path& program, std::string& problem);

}  // namespace brisko
