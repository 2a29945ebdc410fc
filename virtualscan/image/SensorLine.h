#pragma once
// The sensor's line layouts undone: the front sensor delivers its lines mirrored, a two-sided scan
// interleaves the sides sample by sample (even samples front, odd back), and 12-bit samples come
// packed two to three bytes:
//   b0 b1 b2 -> first = b0 + 256 × (b1 mod 16), second = (b1 div 16) + 16 × b2
// (the 24 bits read little-endian, low 12 bits first); an odd count ends with a partial group of
// two bytes that carries the first sample only.

#include <cstddef>
#include <cstdint>

// Bytes that hold n packed 12-bit samples.
inline size_t Packed12Bytes(size_t n) { return n / 2 * 3 + (n % 2 ? 2 : 0); }

// Sample i to position n − 1 − i, in place.
void MirrorLine8(uint8_t* line, uint32_t n);
// The plain form of MirrorLine8 (its reference; the other runs a vector kernel).
void MirrorLine8Plain(uint8_t* line, uint32_t n);
void MirrorLine16(uint16_t* line, uint32_t n);

// n packed samples to 16-bit samples, in order or mirrored.
void Unpack12Line(uint16_t* dst, const uint8_t* src, uint32_t n);
void Unpack12MirrorLine(uint16_t* dst, const uint8_t* src, uint32_t n);
// The plain form of Unpack12MirrorLine (its reference; the other runs a vector kernel).
void Unpack12MirrorLinePlain(uint16_t* dst, const uint8_t* src, uint32_t n);
// n samples (their low 12 bits) packed; the inverse of Unpack12Line.
void Pack12Line(uint8_t* dst, const uint16_t* src, uint32_t n);

// A two-sided line of n samples: front sample n/2 − 1 − i = sample 2i (mirrored), back sample
// i = sample 2i + 1. n is even.
void SeparateLine8(uint8_t* front, uint8_t* back, const uint8_t* src, uint32_t n);
// Its plain form, the reference.
void SeparateLine8Plain(uint8_t* front, uint8_t* back, const uint8_t* src, uint32_t n);
void SeparateLine16(uint16_t* front, uint16_t* back, const uint16_t* src, uint32_t n);
// The same from n packed 12-bit samples.
void Separate12Line(uint16_t* front, uint16_t* back, const uint8_t* src, uint32_t n);
// Its plain form, the reference (the other runs a vector kernel where the processor has it).
void Separate12LinePlain(uint16_t* front, uint16_t* back, const uint8_t* src, uint32_t n);
