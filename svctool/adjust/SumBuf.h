#pragma once
// Column sums of captured sensor lines: one unsigned 32-bit sum per column (one column per sample
// position across the line, both sides and all colour planes side by side) and the number of lines
// that went into them. Every sensor adjustment and the tool's level monitors work on these.
//
// Contract:
// - Sums and their products wrap at 2^32 (a column of 16-bit samples holds 65537 lines); the
//   derived values (averages, rounded divisions, the floor comparison) are computed wide, so they
//   never wrap.
// - Element-wise operations between two buffers work on the elements both have; the rest of this
//   buffer stays as it is. Only Add sizes an empty buffer first.
// - Line data comes as a span; a line or block that the span does not hold throws
//   std::out_of_range before anything is added. Element access by index is bounds-checked.
// - No division by zero: Divide(0) and divisors of 0 leave the elements, Normalize of a buffer
//   without lines leaves it as it is.
// - Save replaces the file whole (a temporary file renamed into place): a link at the path is
//   replaced, never followed, and no other file is written through it.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

class CSumBuf {
 public:
  // The mode of Save that writes text; every other mode writes raw words.
  static constexpr int kSaveText = 0x4000;

  // The shrink modes of Resize.
  enum ShrinkMode : int {
    kShrinkFirst = 0,
    kShrinkAverage = 1,
    kShrinkMax = 2,
    kShrinkMin = 3,
    kShrinkMaxMin = 4,
  };

  CSumBuf() = default;
  // n elements, all zero, no lines.
  explicit CSumBuf(size_t n) : m_Sums(n, 0) {}
  CSumBuf(const CSumBuf&) = default;
  CSumBuf& operator=(const CSumBuf&) = default;
  CSumBuf(CSumBuf&&) = default;
  CSumBuf& operator=(CSumBuf&&) = default;
  virtual ~CSumBuf() = default;

  size_t GetSize() const { return m_Sums.size(); }
  // New elements are zero; the line count stays.
  void SetSize(size_t n) { m_Sums.resize(n, 0); }
  uint32_t GetAt(size_t i) const { return m_Sums.at(i); }
  void SetAt(size_t i, uint32_t value) { m_Sums.at(i) = value; }
  std::span<uint32_t> Elements() { return m_Sums; }
  std::span<const uint32_t> Elements() const { return m_Sums; }
  int GetLineCount() const { return m_LineCount; }
  void SetLineCount(int lines) { m_LineCount = lines; }

  // Every element 0, no lines.
  void Clear();
  // Every element := value; the line count stays.
  void Fill(uint32_t value);
  // Size, elements and line count of `other`.
  void Copy(const CSumBuf& other);

  // Adds the first min(n, size) samples of one line to the first elements; one line more.
  void AddLine8(std::span<const uint8_t> bytes, size_t n);
  // AddLine8 for `lines` lines, `stride` bytes apart.
  void AddLines8(std::span<const uint8_t> bytes, size_t n, size_t stride, int lines);
  // As AddLine8, with 16-bit samples.
  void AddLine16(std::span<const uint16_t> words, size_t n);
  // AddLine16 for `lines` lines, `strideBytes` apart (an even number: lines start on a sample).
  void AddLines16(std::span<const uint16_t> words, size_t n, size_t strideBytes, int lines);

  // Element-wise sum; an empty buffer first takes the other's size. Line counts add.
  void Add(const CSumBuf& other);
  // Element-wise a - b, 0 where b is larger. Line count := this count minus the other's, at least 1.
  void Subtract(const CSumBuf& other);
  // Element-wise a - b, wrapping; the line count stays.
  void SubtractRaw(const CSumBuf& other);
  // Element-wise: `floor` where a < floor + b, else a - b; the line count stays.
  void SubtractFloor(const CSumBuf& other, uint32_t floor);

  // Every element becomes its column average, rounded half up; one line. Nothing to do for a
  // buffer of one line, nor for one without lines (there is nothing to average).
  void Normalize();
  // Every element times k, wrapping. The two names are the same operation.
  void Multiply(uint32_t k);
  void MultiplyBy(uint32_t k) { Multiply(k); }
  // Every element divided by k, truncating; k = 0 leaves the elements.
  void Divide(uint32_t k);
  // Element-wise division, truncating; elements whose divisor is 0 stay.
  void DivideBy(const CSumBuf& other);

  // The largest element and the index of its first occurrence; 0 at index 0 when empty.
  uint32_t GetMax(size_t* index = nullptr) const;
  // The smallest element and the index of its first occurrence; 0xFFFFFFFF at index 0 when empty.
  uint32_t GetMin(size_t* index = nullptr) const;
  // Over the elements start .. start + length - 1; a negative length reaches the last element, a
  // range past the end stops at it. 0 (max) and 0xFFFFFFFF (min) for an empty range, as for a
  // start outside the buffer.
  uint32_t GetMaxIn(int start, int length) const;
  uint32_t GetMinIn(int start, int length) const;
  // The sum of all elements, wrapping at 2^32.
  uint32_t GetTotal() const;
  // (total + N/2) / N over N = line count x size samples; 0 when there are none.
  uint32_t GetAverage() const;

  // Every second element from 0 and from 1 (size/2 each), with this line count.
  void SplitInterleaved2(CSumBuf& even, CSumBuf& odd) const;
  // Every third element from 0, 1 and 2 (size/3 each), with this line count.
  void SplitInterleaved3(CSumBuf& first, CSumBuf& second, CSumBuf& third) const;
  // The first and the second half (size/2 each), with this line count.
  void SplitPlanar2(CSumBuf& first, CSumBuf& second) const;
  // Three consecutive thirds (size/3 each), with this line count. SplitPlanar3Loop is the same.
  void SplitPlanar3(CSumBuf& first, CSumBuf& second, CSumBuf& third) const;
  void SplitPlanar3Loop(CSumBuf& first, CSumBuf& second, CSumBuf& third) const;
  // This := a followed by b, with a's line count (a or b may be this buffer).
  void Join(const CSumBuf& a, const CSumBuf& b);
  void Reverse();

  // Resamples to n elements: growing repeats every element as often as its group of the
  // distribution holds; shrinking reduces every group of old elements by `mode` (ShrinkMode; any
  // other mode keeps the first n old elements). The line count stays.
  void Resize(size_t n, int mode);

  // kSaveText: one "%u\n" line per element; any other mode: the elements as little-endian 32-bit
  // words. A file that cannot be written is skipped: false, and nothing at the path changes.
  bool Save(const std::filesystem::path& path, int mode) const;
  bool SaveText(const std::filesystem::path& path) const { return Save(path, kSaveText); }

 private:
  void Stretch(size_t n);
  void Shrink(size_t n, int mode);

  std::vector<uint32_t> m_Sums;
  int m_LineCount = 0;
};

// How `items` items fall into `groups` groups, in order (an even spread, Bresenham-like): the
// number of items of every group. Resize distributes with it.
std::vector<uint32_t> DistributeItems(size_t items, size_t groups);
