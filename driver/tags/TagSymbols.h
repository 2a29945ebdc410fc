#pragma once
// The table of the maker's tag symbols (OxaDriverC::GetTagSymbol reads it).

#include <cstdint>
#include <span>

struct TagSymbolC {
  uint32_t number;
  const char* symbol;
};

std::span<const TagSymbolC> TagSymbolTable();
