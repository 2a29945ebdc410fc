#pragma once
// What the fuzz targets share: a check that stops the run, a reader that takes the fuzzer's bytes
// apart into the choices of a target, and one private sysroot per process.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include <unistd.h>

#include "tests/support/TestSysroot.h"

namespace fuzz {

inline void Check(bool condition) {
  if (!condition) std::abort();
}

// Takes values from the front of the input; past its end every value is 0 and every run empty.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
  bool Empty() const { return m_Pos >= m_Size; }
  size_t Left() const { return m_Size - m_Pos; }
  uint8_t U8() { return Empty() ? 0 : m_Data[m_Pos++]; }
  uint16_t U16() { return static_cast<uint16_t>(U8() | U8() << 8); }
  uint32_t U32() { return U16() | static_cast<uint32_t>(U16()) << 16; }
  // Up to n bytes.
  std::span<const uint8_t> Bytes(size_t n) {
    n = std::min(n, Left());
    const std::span<const uint8_t> out(m_Data + m_Pos, n);
    m_Pos += n;
    return out;
  }
  std::span<const uint8_t> Rest() { return Bytes(Left()); }
  std::string_view Text(size_t n) {
    const auto bytes = Bytes(n);
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
  }

 private:
  const uint8_t* m_Data;
  size_t m_Size;
  size_t m_Pos = 0;
};

// A fresh emulated machine for the whole run (M470_SYSROOT points at it), removed at exit. It lies
// in memory where the machine has a tmpfs and no TMPDIR is asked for: the targets that write stores
// and files replace them at every input, which a file system on disk makes several times slower.
inline m470test::TestSysroot& Sysroot() {
  static m470test::TestSysroot root = [] {
    const char* tmp = std::getenv("TMPDIR");
    if ((!tmp || !*tmp) && access("/dev/shm", W_OK | X_OK) == 0) setenv("TMPDIR", "/dev/shm", 1);
    return m470test::TestSysroot();
  }();
  return root;
}

}  // namespace fuzz
