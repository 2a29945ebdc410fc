/*
 * Supplies a small translation file for the localisation tests and turns it into the bytes found
 * on disk. LocFileBytes takes the lines, converts each through Utf16, adds the chosen line end and
 * optionally a byte order mark in front; WriteFile then stores the result. The lines cover awkward
 * input as well: comments, escapes, an empty translation, a text with none, and a translation
 * parted from its English line by a blank one. Tests can pass lines of their own through the same
 * path.
 */
#pragma once
// A small localisation file as a translator writes it, and its bytes in UTF-16LE with a chosen
// line end, as the tool finds such files.

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace loctest {

// German (1031), Japanese (1041) and Spanish (3082, the modern sort) are listed; French is not.
inline const std::vector<std::string> kFixtureLines = {
    "' translations of the service tool",
    "; one block per text",
    "1033=English",
    "1041=Japanese",
    "1031=German",
    "3082=Spanish",
    "0=Nobody",
    "",
    "English=Cancel",
    "Japanese=\xE3\x82\xAD\xE3\x83\xA3\xE3\x83\xB3\xE3\x82\xBB\xE3\x83\xAB",
    "German=Abbrechen",
    "Spanish=Cancelar",
    "",
    "English=Line one\\nLine two",
    "Japanese=Gyou ichi\\nGyou ni",
    "",
    "English=Tab\\there",
    "German=Tab\\tda \\\"so\\\"",
    "",
    "English=Back\\\\n",
    "German=Zurueck",
    "",
    "English=Only English",
    "",
    "English=Empty translation",
    "German=",
    "",
    "English=Late",
    "",
    "German=Spaet",
    "",
    "English=%d of %s pages",
    "German=%d von %s Seiten",
    "Japanese=%s no %d",
    "",
    "English=MS Sans Serif/8",
    "German=Arial/9",
    "Japanese=MS UI Gothic",
    "",
    "English=White Level Error - Front",
    "German=Weisspegel-Fehler - Vorderseite",
    "",
    "English=Back Image sensor connect check error.\\n Please check connector and sensor glass.",
    "German=Bildsensor hinten nicht verbunden.\\n Stecker und Sensorglas pruefen.",
    "",
};

// The ends a reader has to cope with: carriage return and line feed, line feed alone, or a single
// zero unit.
enum class LineEnd { CrLf, Lf, Nul };

// Writes the low byte first and keeps 16 bits, so larger code points must be split into two units
// by the caller.
inline void AppendUnit(std::string& out, char32_t unit) {
  out += static_cast<char>(unit & 0xFF);
  out += static_cast<char>((unit >> 8) & 0xFF);
}

// UTF-8 text as UTF-16LE bytes.
inline std::string Utf16(std::string_view utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    // Plain char may be signed, in which case a lead byte such as 0xE3 would be negative and fail
    // the comparisons below.
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    char32_t cp = c;
    size_t n = 1;
    // The lead byte gives the length and the top bits. The tests run from the largest down,
    // because 0xF0 would also pass the one for 0xC0.
    if (c >= 0xF0) cp = c & 0x07, n = 4;
    else if (c >= 0xE0) cp = c & 0x0F, n = 3;
    else if (c >= 0xC0) cp = c & 0x1F, n = 2;
    // Each following byte adds 6 bits: E3 82 AD gives 3, then 0xC2, then 0x30AD, stored as AD 30.
    // The length check stops a sequence cut off at the end of the text from reading past it.
    for (size_t k = 1; k < n && i + k < utf8.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += n;
    // Code points from 0x10000 need a surrogate pair: 0x1F600 less 0x10000 is 0xF600, which splits
    // into 0xD83D and 0xDE00.
    if (cp >= 0x10000) {
      AppendUnit(out, 0xD800 + ((cp - 0x10000) >> 10));
      AppendUnit(out, 0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      AppendUnit(out, cp);
    }
  }
  return out;
}

inline std::string LocFileBytes(const std::vector<std::string>& lines, LineEnd end = LineEnd::CrLf, bool bom = true) {
  // The mark is added as raw bytes FF FE, already in little-endian order, and so must not go
  // through Utf16.
  std::string out = bom ? std::string("\xFF\xFE") : std::string();
  for (const std::string& line : lines) {
    out += Utf16(line);
    switch (end) {
      case LineEnd::CrLf: out += Utf16("\r\n"); break;
      case LineEnd::Lf: out += Utf16("\n"); break;
      // The two zero bytes are built by count, since a string literal of zeros would be taken as
      // empty.
      case LineEnd::Nul: out += std::string(2, '\0'); break;
    }
  }
  return out;
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  // Binary mode keeps the bytes as they are; text mode on Windows would put a carriage return
  // before each 0x0A and break the 16-bit units. An existing file is replaced.
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace loctest
