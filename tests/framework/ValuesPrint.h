#pragma once
// Readable values in test failure messages.

#include "framework/values/SDKRatC.h"

#include <ostream>

inline void PrintTo(const SDKRatC& r, std::ostream* os) { *os << r.m_Num << "/" << r.m_Den; }
