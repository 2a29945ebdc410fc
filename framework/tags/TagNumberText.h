#pragma once
// Numbers in tag texts.

#include <cstdint>

// The leading number of a text: optional blanks (spaces, tabs), an optional sign, then decimal
// digits up to the first other character; 0 when no digit follows. Values beyond 32 bits are
// held at the nearest end. `end` (may be null) receives the position after the digits, or the
// text itself when there are none. A null text reads as "".
int32_t SDKLeadingNumber(const char* text, const char** end = nullptr) noexcept;

// A rational text: the leading number, and when a slash follows its digits, the leading number
// after the slash as the denominator (else 1), normalised.
class SDKRatC;
SDKRatC SDKRationalFromText(const char* text) noexcept;
