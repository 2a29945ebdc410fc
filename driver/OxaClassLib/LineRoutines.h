#pragma once
// Byte and bit routines over raw image lines. 1-bit lines hold the leftmost pixel in the most
// significant bit of the first byte. Counts are in the units each routine names; the routines work
// on whole 64-bit words where the data allow and never read or write outside the counts given.

#include <array>
#include <cstddef>
#include <cstdint>

namespace OxaClassLib {

// Entry i is i with its 8 bits in reverse order.
extern const std::array<uint8_t, 256> kBitReverse;

// Inverts n 32-bit words / n bytes.
void InvertDwords(uint32_t* p, size_t n);
void InvertBytes(void* p, size_t n);
// As InvertBytes; nothing for a null pointer or n = 0.
void InvertBytesChecked(void* p, size_t n);

// Stores `value` n times, `step` bytes apart.
void FillStrided(void* p, uint8_t value, ptrdiff_t step, size_t n);

// Reverses the order of n bytes.
void ReverseBytes(void* p, size_t n);
// Reverses an n-byte bit line end for end (byte order and the bits of every byte).
void ReverseBits(void* p, size_t n);
// Reverses the order of the 3-byte groups of an n-byte run (a tail of n mod 3 bytes stays).
void ReverseTriplets(void* p, size_t n);
// Copies n 3-byte pixels, exchanging the first and third byte of each (in place when equal).
void RgbToBgr(void* destination, const void* source, size_t n);

// Compares the first n bits of two lines: whole bytes first (-1, 0 or 1 by the first different
// byte), then the leading n mod 8 bits of the next byte (difference of the masked bytes).
int CompareBits(const void* a, const void* b, size_t n);

// Moves an n-byte line by k bytes (k > 0 towards the end, k < 0 towards the start); the vacated
// bytes become 0.
void ShiftBytes(void* p, ptrdiff_t k, size_t n);
// Shifts an n-byte bit line by k bits (k > 0 towards the end); the vacated bits become 0.
void ShiftBits(void* p, ptrdiff_t k, size_t n);

// ORs bit x into n lines `stride` bytes apart.
void SetBitRun(void* p, size_t x, ptrdiff_t stride, size_t n);

// Copies n bytes when both pointers are set.
void CopyIfBoth(void* destination, const void* source, size_t n);

// The last occurrence of the character c in a UTF-8 text (never inside a multibyte character),
// or null.
const char* FindLastChar(const char* text, char c);

}  // namespace OxaClassLib
