/*
 * Fills command blocks by copying bytes in; a template longer than the block is cut to its length.
 */
#include "svctool/scanner/Cdb.h"

#include <algorithm>

CCDB::CCDB(std::span<const uint8_t> templ, size_t length) : CMsgBuffer(static_cast<int>(length)) {
  std::copy_n(templ.begin(), std::min(templ.size(), length), Bytes().begin());
}

CCDB::CCDB(std::initializer_list<uint8_t> bytes) { SetData(std::data(bytes), bytes.size()); }
