#pragma once
// A histogram of image samples: 2^bits counters.

#include <cstdint>
#include <memory>

class CImageInfo;

class CHistogram {
 public:
  // With bits != 0: Create(bits, false).
  explicit CHistogram(int bits = 0);
  virtual ~CHistogram() = default;
  CHistogram(const CHistogram&) = delete;
  CHistogram& operator=(const CHistogram&) = delete;

  // Makes 2^bits cleared counters (bits 0 keeps the old bits) and picks the counting: bits 8 one
  // count per byte; bits 12 one count per 16-bit word masked to 12 bits, unless `native`; bits 1,
  // and 12 with `native`, count nothing; other bits one count per byte. Null when the counters
  // cannot be had or bits is outside 1..16.
  uint32_t* Create(int bits, bool native);
  // bits 0 means the image's lBps. Counts every line's first lWidth samples into fresh counters.
  uint32_t* Count(const CImageInfo& image, int bits = 0);
  // Writes every counter as "%d\n" to a file made anew; false when it cannot be written.
  bool Dump(const char* path) const;

  const uint32_t* Counts() const { return m_Counts.get(); }
  int Bits() const { return m_Bits; }
  size_t Size() const { return m_Counts ? size_t{1} << m_Bits : 0; }

 private:
  enum class Counter { Nothing, Bytes, Words12 };

  std::unique_ptr<uint32_t[]> m_Counts;
  int m_Bits = 0;
  Counter m_Counter = Counter::Nothing;
};
