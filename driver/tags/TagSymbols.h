#pragma once
// The table of the maker's tag symbols (OxaDriverC::GetTagSymbol reads it).

#include <span>

#include "host/isis/TagSymbolTable.h"

std::span<const TagSymbolC> TagSymbolTable();
