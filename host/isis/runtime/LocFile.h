#pragma once
// The localisation file format of the runtime (described with Dv1LoadLocalization in Dv1.h).

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dv1 {

inline constexpr size_t kMaxLocFileSize = size_t{1} << 20;

struct LocParseResult {
  bool ok = false;
  size_t badLine = 0;  // 1-based line of the first error
  std::vector<std::pair<std::string, std::string>> pairs;  // English text, translation (UTF-8)
};

LocParseResult ParseLocText(std::string_view text);

}  // namespace dv1
