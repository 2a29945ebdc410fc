/*
 * Counts a one-text set's default as its characters plus the terminating null, so "" gives 1.
 */
#include "framework/choices/SDKChoiceOneC.h"

#include <cstring>

int32_t SDKChoiceOneAsciiC::GetDefaultCount() const {
  return static_cast<int32_t>(std::strlen(m_Value)) + 1;
}
