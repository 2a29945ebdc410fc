/*
 * Backs an owned text that may be null: construction and assignment share one deep-copy helper,
 * and comparisons read through Get, so a null text equals an empty one.
 */
#include "framework/values/SDKAsciiC.h"

#include "framework/SDKErrors.h"

#include <cstring>
#include <new>

std::unique_ptr<char[]> SDKAsciiC::Copy(const char* text) {
  if (text == nullptr) return nullptr;
  const size_t size = std::strlen(text) + 1;
  // The nothrow form yields null on failure, which is then reported as ZIZ_ERR_NOMEM instead of
  // std::bad_alloc.
  std::unique_ptr<char[]> copy(new (std::nothrow) char[size]);
  if (!copy) IsisThrow(ZIZ_ERR_NOMEM);
  std::memcpy(copy.get(), text, size);
  return copy;
}

SDKAsciiC::SDKAsciiC(const char* text) : m_Text(Copy(text)) {}

SDKAsciiC::SDKAsciiC(const SDKAsciiC& other) : m_Text(Copy(other.m_Text.get())) {}

SDKAsciiC& SDKAsciiC::operator=(const SDKAsciiC& other) {
  // A throw from Copy leaves the old text in place.
  m_Text = Copy(other.m_Text.get());
  return *this;
}

SDKAsciiC& SDKAsciiC::operator=(const char* text) {
  m_Text = Copy(text);
  return *this;
}

bool operator==(const SDKAsciiC& a, const SDKAsciiC& b) noexcept {
  return std::strcmp(a.Get(), b.Get()) == 0;
}

bool operator==(const SDKAsciiC& a, const char* b) noexcept {
  return std::strcmp(a.Get(), b != nullptr ? b : "") == 0;
}
