#pragma once
// The gamma (.PXG) and dither (.PXH) table files: text files that users pick and that anything may
// have written. They are read line by line through the runtime's file functions.
//
//   .PXG   line 1 a title (not read); line 2 N, the number of entries; then one entry per line.
//   .PXH   line 1 a title; line 2 W, one separator, H; then H rows of W numbers, each number
//          followed by one separator (the last may end the line).
//
// A number is a run of the digits 0-9 at the given position, without sign or leading blanks.
// Values are stored modulo 65,536. What a file can make the reader do is bounded: a line holds at
// most kSDKTableLineChars characters, a number that does not fit in 32 bits, a line longer than
// that, a pattern of more than kSDKMaxDitherCells values and one with a side of 0 are refused
// (ERR_BAD_ARGUMENT), and no more lines are read than the header asks for. Lines end with CR LF; a bare LF ends one as well.

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int32_t kSDKTableLineChars = 81;
inline constexpr int32_t kSDKMaxDitherCells = 1024;

// A table file opened for reading through the runtime; closed when the object goes.
class SDKTableFileC {
 public:
  // ZIZ_ERR_OPEN when the file cannot be opened (missing, not a regular file, ...).
  explicit SDKTableFileC(const char* path);
  ~SDKTableFileC();
  SDKTableFileC(const SDKTableFileC&) = delete;
  SDKTableFileC& operator=(const SDKTableFileC&) = delete;

  // The next byte, or kEnd at the end of the file; a read error of the runtime as its code.
  static constexpr int kEnd = -1;
  int ReadByte();
  // Gives a byte read ahead back: the next ReadByte answers it.
  void PutBack(int byte) noexcept { m_Pending = byte; }

 private:
  int32_t m_Handle;
  int m_Pending = kEnd;
};

// The next line without its line end; empty at the end of the file. ERR_BAD_ARGUMENT for a line
// longer than kSDKTableLineChars; a read error of the runtime as its code.
std::string SDKReadTextLine(SDKTableFileC& file);

// The digits at `text`: their value and their number (0 when `text` holds no digit). A value past
// UINT32_MAX sets `overflow` and stops growing.
struct SDKDecimal {
  uint32_t value = 0;
  int32_t digits = 0;
  bool overflow = false;
};
SDKDecimal SDKParseDecimal(const char* text);

// ---- .PXG ----
// Reads lines 1 and 2 and answers N (0 when line 2 has no number); ERR_BAD_ARGUMENT for a number
// that overflows.
int32_t SDKReadGammaCount(SDKTableFileC& file);
// Reads up to `count` entries into `entries` (cleared first), each modulo 65,536. Returns 0, or the
// code of the line that stopped it (ERR_BAD_ARGUMENT: no number or one that overflows), with the
// entries before that line kept.
int32_t SDKReadGammaEntries(SDKTableFileC& file, int32_t count, std::vector<uint16_t>& entries);

// ---- .PXH ----
struct SDKDitherSize {
  int32_t width = 0;
  int32_t height = 0;
};
// Reads lines 1 and 2: W at the start of line 2, H one character after W's digits.
// ERR_BAD_ARGUMENT when a number overflows, W or H is 0, or W x H exceeds kSDKMaxDitherCells.
SDKDitherSize SDKReadDitherSize(SDKTableFileC& file);
// Reads H rows into `cells` (W x H values, row by row); a value missing from a row reads as 0.
// ERR_BAD_ARGUMENT for a number that overflows, or a size SDKReadDitherSize refuses.
void SDKReadDitherRows(SDKTableFileC& file, SDKDitherSize size, uint16_t* cells);
