// The access codes file and a candidate: any bytes parse or are refused with a reason, a parsed
// file holds only valid levels and whole Argon2id strings, and a candidate matches at most the
// levels the file names. Input: { u8 candidate length, candidate, file text }.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "svctool/app/AccessCodes.h"
#include "svctool/app/AccessLevel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const std::string_view candidate = in.Text(in.U8());
  const std::string_view text = in.Text(in.Left());

  const std::string form = brisko::CandidateForm(candidate);
  fuzz::Check(form.size() == candidate.size());
  fuzz::Check(brisko::CandidateForm(form) == form);

  std::string problem;
  const auto codes = brisko::ParseAccessCodes(text, problem);
  fuzz::Check(codes.has_value() == problem.empty());
  if (!codes) return 0;
  fuzz::Check(!codes->codes.empty() && codes->codes.size() <= brisko::kAccessCodesMax);
  bool cheap = true;
  for (const brisko::AccessCode& code : codes->codes) {
    fuzz::Check(brisko::IsUserLevel(code.level));
    fuzz::Check(code.hash.rfind("$argon2id$", 0) == 0);
    cheap = cheap && code.memoryKiB <= 64 && code.passes <= 2;
  }
  // Checking dear hashes would only make the run slow.
  if (!cheap || codes->codes.size() > 4) return 0;
  const int32_t level = brisko::MatchAccessCode(*codes, candidate);
  bool named = level == brisko::kLevelNone;
  for (const brisko::AccessCode& code : codes->codes) named = named || code.level == level;
  fuzz::Check(named);
  return 0;
}
