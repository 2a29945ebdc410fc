/*
 * Keeps one 32-bit sum per column together with the number of lines added into it. Lines of 8-bit
 * or 16-bit samples are added in, Normalize turns the sums into rounded per-line averages and sets
 * the count to 1, and the split, join and resize methods rearrange columns. Arithmetic between two
 * buffers covers the columns both have; Add alone first gives an empty buffer the other's size.
 * Plain sums wrap at 32 bits, while averages are worked out in 64.
 */
#include "svctool/adjust/SumBuf.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <stdexcept>
#include <string>

#include "platform/profile/FileUpdate.h"

namespace {

// The minimum of no elements. No sum is larger, so an empty range never wins when several minima
// are compared.
constexpr uint32_t kNoMin = 0xFFFFFFFFu;

// Line counts never wrap.
int ClampCount(int64_t lines) {
  // Callers add in 64 bits and clamp afterwards: a count at the int maximum stays there when more
  // lines arrive.
  return static_cast<int>(std::clamp<int64_t>(lines, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Throws unless the span holds `lines` lines of `used` samples, `stride` samples apart.
void CheckBlock(size_t available, size_t used, size_t stride, int lines) {
  // No lines or no columns means nothing is read, so even an empty span passes.
  if (lines <= 0 || used == 0) return;
  const size_t last = static_cast<size_t>(lines - 1);
  // Tested by division, because last * stride + used could itself wrap and then look small enough.
  // A stride of 0 is left out to avoid dividing by it.
  if (stride != 0 && last > (std::numeric_limits<size_t>::max() - used) / stride) {
    throw std::out_of_range("sum buffer: lines reach past the block");
  }
  // The last line needs only its used samples, not a full stride: 3 lines of 10 samples, 16 apart,
  // need 2 * 16 + 10 = 42 samples, not 48.
  if (last * stride + used > available) throw std::out_of_range("sum buffer: lines reach past the block");
}

// Sixteen columns a step, so that the compiler turns each step into a few vector adds.
template <typename Sample>
void AddSamples(uint32_t* __restrict sums, const Sample* __restrict line, size_t n) {
  // The __restrict pointers promise that the sums and the line do not overlap. For n = 35 the
  // first loop takes two steps of 16 and the second the last 3 columns.
  constexpr size_t kStep = 16;
  size_t i = 0;
  for (; i + kStep <= n; i += kStep) {
    for (size_t k = 0; k < kStep; ++k) sums[i + k] += line[i + k];
  }
  for (; i < n; ++i) sums[i] += line[i];
}

// Adds `lines` lines, `stride` samples apart.
template <typename Sample>
void AddBlock(uint32_t* sums, const Sample* first, size_t n, size_t stride, int lines) {
  for (int line = 0; line < lines; ++line) AddSamples(sums, first + static_cast<size_t>(line) * stride, n);
}

// Max and min of a range, with the values an empty range gives.
uint32_t MaxOf(std::span<const uint32_t> range) {
  return range.empty() ? 0 : *std::max_element(range.begin(), range.end());
}
uint32_t MinOf(std::span<const uint32_t> range) {
  return range.empty() ? kNoMin : *std::min_element(range.begin(), range.end());
}

// The elements start .. start + length - 1 that exist; a negative length reaches the end.
std::span<const uint32_t> Range(std::span<const uint32_t> all, int start, int length) {
  // A start outside the buffer gives an empty range and is not moved inside. Of 10 elements, start
  // 7 with length 5 gives the three from 7 to 9, and so does length -1.
  if (start < 0 || static_cast<size_t>(start) >= all.size() || length == 0) return {};
  const size_t first = static_cast<size_t>(start);
  const size_t left = all.size() - first;
  const size_t count = length < 0 ? left : std::min(left, static_cast<size_t>(length));
  return all.subspan(first, count);
}

}  // namespace

// Spreads the items over the groups as evenly as it can, in order, and returns how many each group
// gets; the counts add up to items unless there are no groups. Stretch and Shrink both rely on it.
std::vector<uint32_t> DistributeItems(size_t items, size_t groups) {
  std::vector<uint32_t> counts(groups, 0);
  if (groups == 0) return counts;
  const int64_t n1 = static_cast<int64_t>(items) - 1;
  const int64_t g1 = static_cast<int64_t>(groups) - 1;
  size_t group = 0;
  int64_t acc = 0;
  for (size_t i = 0; i < items; ++i) {
    // Only fewer items than groups leave the last groups empty; none passes the last group.
    ++counts[std::min(group, groups - 1)];
    // acc is a running error that decides when to move to the next group. For 7 items in 3 groups
    // (n1 = 6, g1 = 2) it runs 0, -2, 2, 0, -2, 2, 0, and the group moves on after items 1 and 4,
    // counted from 0, which gives 2, 3, 2. For 2 items in 3 groups the counts are 1, 1, 0.
    if (acc > 0) {
      acc -= g1;
    } else if (acc == 0 && n1 >= 2 * g1) {
      acc -= g1;
    } else {
      acc += n1 - g1;
      ++group;
    }
  }
  return counts;
}

void CSumBuf::Clear() {
  // The columns stay, so the buffer can take new lines of the same width at once.
  std::fill(m_Sums.begin(), m_Sums.end(), 0);
  m_LineCount = 0;
}

void CSumBuf::Fill(uint32_t value) { std::fill(m_Sums.begin(), m_Sums.end(), value); }

void CSumBuf::Copy(const CSumBuf& other) {
  if (&other == this) return;
  m_Sums = other.m_Sums;
  m_LineCount = other.m_LineCount;
}

// A single line starts at the block's beginning, so its stride is never used and 0 will do.
void CSumBuf::AddLine8(std::span<const uint8_t> bytes, size_t n) { AddLines8(bytes, n, 0, 1); }

void CSumBuf::AddLines8(std::span<const uint8_t> bytes, size_t n, size_t stride, int lines) {
  // Samples beyond the buffer's width are ignored, and columns beyond n keep their sums. The check
  // comes before the first addition, so a block that is too short throws with the buffer
  // unchanged.
  const size_t used = std::min(n, m_Sums.size());
  CheckBlock(bytes.size(), used, stride, lines);
  if (lines <= 0) return;
  AddBlock(m_Sums.data(), bytes.data(), used, stride, lines);
  m_LineCount = ClampCount(int64_t{m_LineCount} + lines);
}

void CSumBuf::AddLine16(std::span<const uint16_t> words, size_t n) { AddLines16(words, n, 0, 1); }

void CSumBuf::AddLines16(std::span<const uint16_t> words, size_t n, size_t strideBytes, int lines) {
  // The stride comes in bytes but the span counts 16-bit samples, so an odd stride has no
  // equivalent and is refused.
  if (strideBytes % sizeof(uint16_t) != 0) throw std::invalid_argument("sum buffer: a 16-bit line starts between samples");
  const size_t stride = strideBytes / sizeof(uint16_t);
  const size_t used = std::min(n, m_Sums.size());
  CheckBlock(words.size(), used, stride, lines);
  if (lines <= 0) return;
  AddBlock(m_Sums.data(), words.data(), used, stride, lines);
  m_LineCount = ClampCount(int64_t{m_LineCount} + lines);
}

void CSumBuf::Add(const CSumBuf& other) {
  // An empty buffer takes the other's width, so a fresh one can serve as an accumulator.
  if (m_Sums.empty()) m_Sums.assign(other.m_Sums.size(), 0);
  const size_t n = std::min(m_Sums.size(), other.m_Sums.size());
  AddSamples(m_Sums.data(), other.m_Sums.data(), n);
  m_LineCount = ClampCount(int64_t{m_LineCount} + other.m_LineCount);
}

void CSumBuf::Subtract(const CSumBuf& other) {
  const size_t n = std::min(m_Sums.size(), other.m_Sums.size());
  // Stops at 0 where the subtrahend is larger: 3 - 5 gives 0.
  for (size_t i = 0; i < n; ++i) m_Sums[i] = m_Sums[i] > other.m_Sums[i] ? m_Sums[i] - other.m_Sums[i] : 0;
  // At least 1 line remains, so a later GetAverage still has a divisor.
  m_LineCount = std::max(1, ClampCount(int64_t{m_LineCount} - other.m_LineCount));
}

void CSumBuf::SubtractRaw(const CSumBuf& other) {
  const size_t n = std::min(m_Sums.size(), other.m_Sums.size());
  // Unlike Subtract this wraps, 3 - 5 giving 4294967294, and it leaves the line count alone.
  for (size_t i = 0; i < n; ++i) m_Sums[i] -= other.m_Sums[i];
}

void CSumBuf::SubtractFloor(const CSumBuf& other, uint32_t floor) {
  const size_t n = std::min(m_Sums.size(), other.m_Sums.size());
  for (size_t i = 0; i < n; ++i) {
    // Wide, so that a large floor or subtrahend cannot wrap the comparison.
    const uint64_t limit = uint64_t{floor} + other.m_Sums[i];
    // The result never falls below the floor in the columns both have. With floor 10 and
    // subtrahend 95, a sum of 100 is under the limit of 105 and becomes 10, while 120 becomes 25.
    m_Sums[i] = m_Sums[i] < limit ? floor : m_Sums[i] - other.m_Sums[i];
  }
}

void CSumBuf::Normalize() {
  // A count of 0 or 1 leaves the sums as they are, so a second call changes nothing.
  if (m_LineCount <= 1) return;
  const uint64_t count = static_cast<uint64_t>(m_LineCount);
  const uint64_t half = count / 2;
  // Adding half the count rounds to nearest: a sum of 10 over 4 lines gives (10 + 2) / 4 = 3.
  for (uint32_t& sum : m_Sums) sum = static_cast<uint32_t>((sum + half) / count);
  m_LineCount = 1;
}

void CSumBuf::Multiply(uint32_t k) {
  for (uint32_t& sum : m_Sums) sum *= k;
}

void CSumBuf::Divide(uint32_t k) {
  if (k == 0) return;
  for (uint32_t& sum : m_Sums) sum /= k;
}

void CSumBuf::DivideBy(const CSumBuf& other) {
  const size_t n = std::min(m_Sums.size(), other.m_Sums.size());
  for (size_t i = 0; i < n; ++i) {
    // A column whose divisor is 0 keeps its value.
    if (other.m_Sums[i] != 0) m_Sums[i] /= other.m_Sums[i];
  }
}

uint32_t CSumBuf::GetMax(size_t* index) const {
  const auto it = std::max_element(m_Sums.begin(), m_Sums.end());
  // Of equal maxima the first is reported. An empty buffer gives index 0 and value 0, so the index
  // alone does not prove that an element exists.
  if (index) *index = it == m_Sums.end() ? 0 : static_cast<size_t>(it - m_Sums.begin());
  return it == m_Sums.end() ? 0 : *it;
}

uint32_t CSumBuf::GetMin(size_t* index) const {
  const auto it = std::min_element(m_Sums.begin(), m_Sums.end());
  if (index) *index = it == m_Sums.end() ? 0 : static_cast<size_t>(it - m_Sums.begin());
  return it == m_Sums.end() ? kNoMin : *it;
}

uint32_t CSumBuf::GetMaxIn(int start, int length) const { return MaxOf(Range(m_Sums, start, length)); }

uint32_t CSumBuf::GetMinIn(int start, int length) const { return MinOf(Range(m_Sums, start, length)); }

uint32_t CSumBuf::GetTotal() const {
  uint32_t total = 0;
  // Wraps at 2^32; GetAverage sums on its own in 64 bits for that reason.
  for (uint32_t sum : m_Sums) total += sum;
  return total;
}

uint32_t CSumBuf::GetAverage() const {
  if (m_LineCount <= 0 || m_Sums.empty()) return 0;
  // Wide: the total of many columns of many lines passes 2^32 long before its average does.
  uint64_t total = 0;
  for (uint32_t sum : m_Sums) total += sum;
  const uint64_t n = static_cast<uint64_t>(m_LineCount) * m_Sums.size();
  // Average per line and column, rounded: sums 10 and 11 over 2 lines give (21 + 2) / 4 = 5.
  return static_cast<uint32_t>((total + n / 2) / n);
}

void CSumBuf::SplitInterleaved2(CSumBuf& even, CSumBuf& odd) const {
  const size_t n = m_Sums.size() / 2;
  // The halves are built aside and moved in at the end, so an output may be this buffer itself.
  // With an odd size the last element is dropped.
  std::vector<uint32_t> a(n), b(n);
  for (size_t i = 0; i < n; ++i) {
    a[i] = m_Sums[2 * i];
    b[i] = m_Sums[2 * i + 1];
  }
  const int lines = m_LineCount;
  even.m_Sums = std::move(a);
  odd.m_Sums = std::move(b);
  even.m_LineCount = odd.m_LineCount = lines;
}

void CSumBuf::SplitInterleaved3(CSumBuf& first, CSumBuf& second, CSumBuf& third) const {
  const size_t n = m_Sums.size() / 3;
  std::vector<uint32_t> a(n), b(n), c(n);
  for (size_t i = 0; i < n; ++i) {
    a[i] = m_Sums[3 * i];
    b[i] = m_Sums[3 * i + 1];
    c[i] = m_Sums[3 * i + 2];
  }
  const int lines = m_LineCount;
  first.m_Sums = std::move(a);
  second.m_Sums = std::move(b);
  third.m_Sums = std::move(c);
  first.m_LineCount = second.m_LineCount = third.m_LineCount = lines;
}

void CSumBuf::SplitPlanar2(CSumBuf& first, CSumBuf& second) const {
  // Takes the first and second half as they lie; 7 elements give 3 and 3, and the seventh is lost.
  const size_t n = m_Sums.size() / 2;
  std::vector<uint32_t> a(m_Sums.begin(), m_Sums.begin() + n);
  std::vector<uint32_t> b(m_Sums.begin() + n, m_Sums.begin() + 2 * n);
  const int lines = m_LineCount;
  first.m_Sums = std::move(a);
  second.m_Sums = std::move(b);
  first.m_LineCount = second.m_LineCount = lines;
}

void CSumBuf::SplitPlanar3(CSumBuf& first, CSumBuf& second, CSumBuf& third) const {
  // Three consecutive thirds, any remainder dropped: 10 elements give three planes of 3. Each
  // plane keeps the full line count, since every line contributed to all of them.
  const size_t n = m_Sums.size() / 3;
  std::vector<uint32_t> a(m_Sums.begin(), m_Sums.begin() + n);
  std::vector<uint32_t> b(m_Sums.begin() + n, m_Sums.begin() + 2 * n);
  std::vector<uint32_t> c(m_Sums.begin() + 2 * n, m_Sums.begin() + 3 * n);
  const int lines = m_LineCount;
  first.m_Sums = std::move(a);
  second.m_Sums = std::move(b);
  third.m_Sums = std::move(c);
  first.m_LineCount = second.m_LineCount = third.m_LineCount = lines;
}

void CSumBuf::SplitPlanar3Loop(CSumBuf& first, CSumBuf& second, CSumBuf& third) const {
  SplitPlanar3(first, second, third);
}

void CSumBuf::Join(const CSumBuf& a, const CSumBuf& b) {
  // Built aside so that the target may also be a or b, as when a side is joined onto itself plane
  // by plane. The line count comes from a; b's is not looked at.
  std::vector<uint32_t> joined;
  joined.reserve(a.m_Sums.size() + b.m_Sums.size());
  joined.insert(joined.end(), a.m_Sums.begin(), a.m_Sums.end());
  joined.insert(joined.end(), b.m_Sums.begin(), b.m_Sums.end());
  m_LineCount = a.m_LineCount;
  m_Sums = std::move(joined);
}

void CSumBuf::Reverse() { std::reverse(m_Sums.begin(), m_Sums.end()); }

void CSumBuf::Resize(size_t n, int mode) {
  // The mode matters only when shrinking, and the line count stays as it is either way.
  if (n == m_Sums.size()) return;
  if (n > m_Sums.size()) {
    Stretch(n);
  } else {
    Shrink(n, mode);
  }
}

void CSumBuf::Stretch(size_t n) {
  // An empty buffer has nothing to repeat: it grows by zeros.
  if (m_Sums.empty()) {
    m_Sums.assign(n, 0);
    return;
  }
  // Reserved first: a size no memory holds fails here, before a distribution over it.
  std::vector<uint32_t> out;
  out.reserve(n);
  const std::vector<uint32_t> counts = DistributeItems(n, m_Sums.size());
  // Each element is repeated as often as its count says: a, b, c stretched to 7 becomes a a b b b
  // c c.
  for (size_t j = 0; j < m_Sums.size(); ++j) out.insert(out.end(), counts[j], m_Sums[j]);
  m_Sums = std::move(out);
}

void CSumBuf::Shrink(size_t n, int mode) {
  // A mode outside the known ones just cuts off the tail.
  if (mode < kShrinkFirst || mode > kShrinkMaxMin) {
    m_Sums.resize(n);
    return;
  }
  const std::vector<uint32_t> counts = DistributeItems(m_Sums.size(), n);
  std::vector<size_t> starts(n + 1, 0);
  // Running totals mark where each group begins: counts 2, 3, 2 give starts 0, 2, 5, 7. The extra
  // last entry lets group() find the end of the final group.
  for (size_t g = 0; g < n; ++g) starts[g + 1] = starts[g] + counts[g];
  const std::span<const uint32_t> all(m_Sums);
  const auto group = [&](size_t first, size_t last) { return all.subspan(starts[first], starts[last + 1] - starts[first]); };
  std::vector<uint32_t> out(n, 0);
  for (size_t g = 0; g < n; ++g) {
    const std::span<const uint32_t> items = group(g, g);
    switch (mode) {
      case kShrinkFirst:
        out[g] = items.empty() ? 0 : items.front();
        break;
      case kShrinkAverage: {
        // Wide: a group of large sums would wrap.
        uint64_t sum = 0;
        for (uint32_t v : items) sum += v;
        out[g] = items.empty() ? 0 : static_cast<uint32_t>((sum + items.size() / 2) / items.size());
        break;
      }
      case kShrinkMax:
        out[g] = MaxOf(items);
        break;
      case kShrinkMin:
        out[g] = MinOf(items);
        break;
      case kShrinkMaxMin:
        // Groups are handled in pairs, and the even one has already filled the odd one's place.
        if (g % 2 == 1) break;
        if (g + 1 < n) {
          // Both places look at the elements of both groups. Shrinking 7 elements to 4 gives
          // groups of 2, 2, 2 and 1, so out[0] is the maximum and out[1] the minimum of the first
          // four elements.
          out[g] = MaxOf(group(g, g + 1));
          out[g + 1] = MinOf(group(g, g + 1));
        } else {
          // With an odd n the last group has no partner and gives only its maximum.
          out[g] = MaxOf(items);
        }
        break;
    }
  }
  m_Sums = std::move(out);
}

bool CSumBuf::Save(const std::filesystem::path& path, int mode) const {
  std::string content;
  if (mode == kSaveText) {
    content.reserve(m_Sums.size() * 6);
    // The largest 32-bit value has 10 digits, so to_chars cannot run out of room here.
    char number[16];
    for (uint32_t sum : m_Sums) {
      const auto result = std::to_chars(number, number + sizeof number, sum);
      content.append(number, result.ptr);
      content.push_back('\n');
    }
  } else {
    content.resize(m_Sums.size() * 4);
    for (size_t i = 0; i < m_Sums.size(); ++i) {
      const uint32_t v = m_Sums[i];
      // Written low byte first whatever the machine's own order: 0x01020304 becomes 04 03 02 01.
      content[4 * i] = static_cast<char>(v & 0xFF);
      content[4 * i + 1] = static_cast<char>((v >> 8) & 0xFF);
      content[4 * i + 2] = static_cast<char>((v >> 16) & 0xFF);
      content[4 * i + 3] = static_cast<char>((v >> 24) & 0xFF);
    }
  }
  return platform::ReplaceFile(path, content) == 0;
}
