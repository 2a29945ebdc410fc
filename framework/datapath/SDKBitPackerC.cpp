#include "framework/datapath/SDKBitPackerC.h"

#include <algorithm>
#include <cstring>

namespace {

size_t LineBytes(uint32_t samples, uint32_t width, uint32_t start, uint32_t gap, uint32_t alignment) {
  const uint64_t bits = (uint64_t{gap} + width) * samples + start - gap;
  uint64_t bytes = (bits + 7) / 8;
  if (alignment > 1) bytes = (bytes + alignment - 1) / alignment * alignment;
  return static_cast<size_t>(bytes);
}

inline uint64_t LoadBE64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return __builtin_bswap64(v);
}

inline void OrBE64(uint8_t* p, uint64_t bits) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  v |= __builtin_bswap64(bits);
  std::memcpy(p, &v, sizeof v);
}

}  // namespace

void SDKBitPackerC::Reset() {
  m_State = kStateLineStart;
  m_In = nullptr;
  m_InAvail = 0;
  m_InLineFixed = false;
  m_Reg = 0;
  m_RegBits = 0;
  m_Skip = 0;
}

bool SDKBitPackerC::Setup(uint32_t samplesPerLine, uint32_t bitsPerSample, uint32_t inputAlignment,
                          uint32_t outputAlignment) {
  m_Valid = samplesPerLine >= 1 && samplesPerLine <= kMaxSamples && bitsPerSample >= 1 &&
            bitsPerSample <= kMaxBitsPerSample;
  m_Samples = samplesPerLine;
  m_Bits = bitsPerSample;
  m_InAlign = inputAlignment;
  m_OutAlign = outputAlignment;
  m_InLineFixed = m_OutLineFixed = false;
  m_State = kStateLineStart;
  return m_Valid;
}

bool SDKBitPackerC::SetInputLayout(uint32_t startBit, uint32_t gapBits) {
  if (startBit > kMaxLayoutBits || gapBits > kMaxLayoutBits) return false;
  m_InStart = startBit;
  m_InGap = gapBits;
  if (!m_InLineFixed) {
    m_InLineBytes = GetInputLineBytes();
    m_InLineFixed = true;
  }
  return true;
}

bool SDKBitPackerC::SetOutputLayout(uint32_t startBit, uint32_t gapBits) {
  if (startBit > kMaxLayoutBits || gapBits > kMaxLayoutBits) return false;
  m_OutStart = startBit;
  m_OutGap = gapBits;
  if (!m_OutLineFixed) {
    m_OutLineBytes = GetOutputLineBytes();
    m_OutLineFixed = true;
  }
  return true;
}

size_t SDKBitPackerC::GetInputLineBytes() const {
  if (m_InLineFixed) return m_InLineBytes;
  return m_Valid ? LineBytes(m_Samples, m_Bits, m_InStart, m_InGap, m_InAlign) : 0;
}

size_t SDKBitPackerC::GetOutputLineBytes() const {
  if (m_OutLineFixed) return m_OutLineBytes;
  return m_Valid ? LineBytes(m_Samples, m_Bits, m_OutStart, m_OutGap, m_OutAlign) : 0;
}

void SDKBitPackerC::SetInput(const uint8_t* data, size_t bytes) {
  m_In = data;
  m_InAvail = data ? bytes : 0;
}

void SDKBitPackerC::SetOutput(uint8_t* lineStart) { m_OutLine = lineStart; }

int SDKBitPackerC::Run() {
  if (!m_Valid || !m_OutLine) {
    m_In += m_InAvail;
    m_InAvail = 0;
    return kNeedInput;
  }
  if (m_State == kStateLineStart) StartLine();
  if (m_State == kStateBytes && !RunBytes()) return kNeedInput;
  if (m_State == kStateBits && !RunBits()) return kNeedInput;
  return FinishInputLine();
}

void SDKBitPackerC::StartLine() {
  if (!m_InLineFixed) SetInputLayout(m_InStart, m_InGap);
  if (!m_OutLineFixed) SetOutputLayout(m_OutStart, m_OutGap);
  m_InLeft = m_InLineBytes;
  m_SamplesLeft = m_Samples;
  m_OutPos = m_OutStart / 8;
  // Whole bytes to whole bytes, every third one: a strided copy.
  if (m_Bits == 8 && m_OutGap == 16 && m_InGap == 0 && m_InStart == 0 && m_OutStart % 8 == 0) {
    m_State = kStateBytes;
    return;
  }
  m_Reg = 0;
  m_RegBits = 0;
  m_Skip = m_InStart;
  m_Acc = 0;
  m_AccBits = m_OutStart % 8;
  m_State = kStateBits;
}

bool SDKBitPackerC::RunBytes() {
  const uint64_t n = std::min<uint64_t>({m_SamplesLeft, m_InAvail, m_InLeft});
  const uint64_t lineBytes = m_OutLineBytes;
  if (m_OutPos < lineBytes) {
    // Samples that would land past the line are dropped.
    const uint64_t fit = std::min<uint64_t>(n, (lineBytes - m_OutPos + 2) / 3);
    uint8_t* out = m_OutLine + m_OutPos;
    const uint8_t* in = m_In;
    uint64_t i = 0;
    for (; i + 4 <= fit; i += 4) {
      out[0] = in[i];
      out[3] = in[i + 1];
      out[6] = in[i + 2];
      out[9] = in[i + 3];
      out += 12;
    }
    for (; i < fit; ++i, out += 3) *out = in[i];
  }
  m_OutPos += 3 * n;
  m_In += n;
  m_InAvail -= n;
  m_InLeft -= n;
  m_SamplesLeft -= n;
  if (m_SamplesLeft && m_InLeft) return false;
  if (m_OutPos < lineBytes) std::memset(m_OutLine + m_OutPos, 0, lineBytes - m_OutPos);
  m_OutPos = lineBytes;
  return true;
}

bool SDKBitPackerC::RunBits() {
  const uint32_t width = m_Bits;
  const uint64_t sampleMask = (uint64_t{1} << width) - 1;
  const uint64_t inGap = m_InGap;
  const uint64_t inStride = width + inGap;
  const uint64_t outStride = width + uint64_t{m_OutGap};
  const uint64_t flushAt = 64 - width;  // a sample placed further on would not fit the accumulator
  const uint64_t inRecip = ((uint64_t{1} << 32) + inStride - 1) / inStride;
  const uint64_t outRecip = ((uint64_t{1} << 32) + outStride - 1) / outStride;
  const uint64_t lineBytes = m_OutLineBytes;
  uint8_t* const line = m_OutLine;

  uint64_t reg = m_Reg;
  uint32_t regBits = m_RegBits;
  uint64_t skip = m_Skip;
  const uint8_t* in = m_In;
  uint64_t avail = m_InAvail;
  uint64_t inLeft = m_InLeft;
  uint64_t acc = m_Acc;
  uint64_t accBits = m_AccBits;
  uint64_t outPos = m_OutPos;
  uint64_t samples = m_SamplesLeft;
  bool done = true;

  // Moves the accumulator's whole bytes into the line (ORed), dropping what falls past its end.
  // Leaves fewer than 8 bits, so that the next sample fits.
  auto flush = [&]() __attribute__((always_inline)) {
    while (accBits >= 8) {
      if (outPos >= lineBytes) {
        acc = 0;
        accBits &= 7;
        break;
      }
      if (acc == 0) {  // only gap bits left
        const uint64_t n = std::min(accBits >> 3, lineBytes - outPos);
        outPos += n;
        accBits -= n << 3;
      } else if (lineBytes - outPos >= 8) {
        // ORing the bytes past the whole ones changes nothing: they are zeros in the accumulator.
        OrBE64(line + outPos, acc);
        const uint64_t n = std::min<uint64_t>(accBits >> 3, 8);
        outPos += n;
        acc = n == 8 ? 0 : acc << (8 * n);
        accBits -= n << 3;
      } else {
        line[outPos++] |= static_cast<uint8_t>(acc >> 56);
        acc <<= 8;
        accBits -= 8;
      }
    }
  };

  while (samples) {
    uint64_t need = skip + width;
    if (regBits < need) {
      // Drop the gap from the register; what is left of a long one goes as whole bytes, unread.
      const uint32_t drop = static_cast<uint32_t>(std::min<uint64_t>(skip, regBits));
      regBits -= drop;
      skip -= drop;
      if (skip >= 8) {
        const uint64_t whole = std::min({skip >> 3, inLeft, avail});
        in += whole;
        avail -= whole;
        inLeft -= whole;
        skip -= whole << 3;
      }
      need = skip + width;
      while (regBits < need && inLeft) {
        if (!avail) {
          done = false;
          break;
        }
        if (avail >= 8 && inLeft >= 8) {
          // Loads happen only with skip < 8, so regBits < 40 and at least 3 bytes go in.
          const uint32_t k = (64 - regBits) >> 3;
          const uint64_t word = LoadBE64(in);
          reg = k == 8 ? word : (reg << (8 * k)) | (word >> (64 - 8 * k));
          regBits += 8 * k;
          in += k;
          avail -= k;
          inLeft -= k;
        } else {
          reg = (reg << 8) | *in++;
          regBits += 8;
          --avail;
          --inLeft;
        }
      }
      if (!done) break;

      if (regBits < need) {
        // The input line ended inside this sample: what lies past it reads as zeros.
        uint64_t value = 0;
        if (regBits > skip) {
          const uint32_t have = regBits - static_cast<uint32_t>(skip);
          value = (reg & ((uint64_t{1} << have) - 1)) << (width - have);
        }
        regBits = 0;
        skip = inGap;
        acc |= value << (flushAt - accBits);
        accBits += outStride;
        --samples;
        if (accBits > flushAt) flush();
        continue;
      }
    }

    // As many samples as the register holds and the accumulator takes, without checks between
    // them. Counts below 64 bits divide exactly by multiplying with the rounded-up reciprocal.
    const uint64_t inRoom = 1 + (((regBits - need) * inRecip) >> 32);
    const uint64_t outRoom = 1 + (((flushAt - accBits) * outRecip) >> 32);
    const uint64_t n = std::min({samples, inRoom, outRoom});
    int64_t low = static_cast<int64_t>(regBits - need);  // lowest bit of the sample in the register
    int64_t place = static_cast<int64_t>(flushAt - accBits);
    uint64_t a = acc;
    for (uint64_t k = 0; k < n; ++k) {
      a |= ((reg >> low) & sampleMask) << place;
      low -= static_cast<int64_t>(inStride);
      place -= static_cast<int64_t>(outStride);
    }
    acc = a;
    accBits += n * outStride;
    samples -= n;
    const int64_t next = low + width;  // register bits before the next sample, its gap taken off
    if (next >= 0) {
      regBits = static_cast<uint32_t>(next);
      skip = 0;
    } else {
      regBits = 0;
      skip = static_cast<uint64_t>(-next);
    }
    if (accBits > flushAt) flush();
  }

  if (done) {
    flush();
    // The last partial byte; the rest of the line keeps its bits.
    if (acc && outPos < lineBytes) line[outPos] |= static_cast<uint8_t>(acc >> 56);
    outPos = lineBytes;
    acc = 0;
    accBits = 0;
  }

  m_Reg = reg;
  m_RegBits = regBits;
  m_Skip = skip;
  m_In = in;
  m_InAvail = avail;
  m_InLeft = inLeft;
  m_Acc = acc;
  m_AccBits = accBits;
  m_OutPos = outPos;
  m_SamplesLeft = samples;
  return done;
}

int SDKBitPackerC::FinishInputLine() {
  const uint64_t n = std::min<uint64_t>(m_InLeft, m_InAvail);
  m_In += n;
  m_InAvail -= n;
  m_InLeft -= n;
  if (m_InLeft) {
    m_State = kStateSkip;
    return kNeedInput;
  }
  m_State = kStateLineStart;
  return kLineDone;
}
