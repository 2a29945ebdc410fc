// The vector kernels against the plain ones, and the line kernel of planar to chunky against the
// bit packer: the same bytes for every length, every alignment of the buffers and every level.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "framework/datapath/DataPathKernelSet.h"
#include "framework/datapath/DataPathKernels.h"
#include "framework/datapath/SDKBitPackerC.h"
#include "tests/framework/DataPathTestSupport.h"

namespace {

using datapath::KernelLevel;
using datapath::KernelSet;
using dptest::Bytes;

// The sets this CPU runs, beside the plain one.
std::vector<std::pair<std::string, const KernelSet*>> VectorSets() {
  std::vector<std::pair<std::string, const KernelSet*>> sets;
  if (datapath::BestKernelLevel() >= KernelLevel::kSsse3) sets.emplace_back("SSSE3", datapath::Ssse3Kernels());
  if (datapath::BestKernelLevel() >= KernelLevel::kAvx2) sets.emplace_back("AVX2", datapath::Avx2Kernels());
  return sets;
}

TEST(DataPathKernels, TheWidestLevelOfThisMachineIsInUse) {
  EXPECT_EQ(datapath::CurrentKernelLevel(), datapath::BestKernelLevel());
  const KernelLevel best = datapath::BestKernelLevel();
  EXPECT_EQ(datapath::UseKernelLevel(KernelLevel::kPlain), KernelLevel::kPlain);
  EXPECT_EQ(datapath::UseKernelLevel(KernelLevel::kAvx2), best);
}

// One kernel of a set, run on input at an offset into an output at another offset: in units of
// inUnit bytes in and outUnit bytes out.
struct KernelCase {
  const char* name;
  size_t inUnit, outUnit;
  std::function<void(const KernelSet&, const uint8_t* in, size_t n, uint8_t* out)> run;
};

const KernelCase kKernels[] = {
    {"invert", 1, 1,
     [](const KernelSet& k, const uint8_t* in, size_t n, uint8_t* out) {
       if (n) std::memcpy(out, in, n);
       k.invert(out, n);
     }},
    {"packHighNibbles", 2, 1, [](const KernelSet& k, const uint8_t* in, size_t n, uint8_t* out) { k.packHighNibbles(in, n, out); }},
    {"interleave8", 3, 3,
     [](const KernelSet& k, const uint8_t* in, size_t n, uint8_t* out) { k.interleave8(in, in + n, in + 2 * n, n, out); }},
    {"interleave4", 3, 3,
     [](const KernelSet& k, const uint8_t* in, size_t n, uint8_t* out) { k.interleave4(in, in + n, in + 2 * n, n, out); }},
    {"interleave1", 3, 3,
     [](const KernelSet& k, const uint8_t* in, size_t n, uint8_t* out) { k.interleave1(in, in + n, in + 2 * n, n, out); }},
    {"reverseBytes", 1, 1, [](const KernelSet& k, const uint8_t* in, size_t n, uint8_t* out) { k.reverseBytes(in, n, out); }},
    {"reverseBits", 1, 1, [](const KernelSet& k, const uint8_t* in, size_t n, uint8_t* out) { k.reverseBits(in, n, out); }},
    {"reversePixels24", 3, 3, [](const KernelSet& k, const uint8_t* in, size_t n, uint8_t* out) { k.reversePixels24(in, n, out); }},
    {"palette24", 3, 1, [](const KernelSet& k, const uint8_t* in, size_t n, uint8_t* out) { k.palette24(in, n, out); }},
    {"palette12", 3, 2, [](const KernelSet& k, const uint8_t* in, size_t n, uint8_t* out) { k.palette12(in, n, out); }},
    {"palette3", 3, 4, [](const KernelSet& k, const uint8_t* in, size_t n, uint8_t* out) { k.palette3(in, n, out); }},
};

TEST(DataPathKernels, EveryVectorKernelGivesThePlainBytesForEveryLengthAndOffset) {
  for (const auto& [setName, set] : VectorSets()) {
    for (const KernelCase& kernel : kKernels) {
      for (size_t n = 0; n <= 140; ++n) {
        for (size_t offset : {0, 1, 7}) {
          const Bytes in = dptest::RandomBytes(offset + n * kernel.inUnit, static_cast<uint32_t>(n * 7 + offset));
          // Guard bytes behind the output show a kernel that writes past its end.
          Bytes want(offset + n * kernel.outUnit + 64, 0xA5), got = want;
          kernel.run(datapath::kPlainKernels, in.data() + offset, n, want.data() + offset);
          kernel.run(*set, in.data() + offset, n, got.data() + offset);
          ASSERT_EQ(got, want) << setName << " " << kernel.name << ", " << n << " units at offset " << offset;
        }
      }
    }
  }
}

TEST(DataPathKernels, EveryByteValueGoesThroughTheTableKernelsAsInThePlainForm) {
  // All 256 values in every position of a 16- and a 32-byte block.
  Bytes in(3 * 256 * 3);
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i * 7 + i / 256);
  for (const auto& [setName, set] : VectorSets()) {
    for (const KernelCase& kernel : kKernels) {
      const size_t n = in.size() / kernel.inUnit;
      Bytes want(n * kernel.outUnit), got(want.size());
      kernel.run(datapath::kPlainKernels, in.data(), n, want.data());
      kernel.run(*set, in.data(), n, got.data());
      EXPECT_EQ(got, want) << setName << " " << kernel.name;
    }
  }
}

// The packer, plane by plane, is the reference of the line kernel.
Bytes PackedLine(const Bytes& in, uint32_t width, uint32_t bits, uint32_t alignment) {
  const size_t outBytes = (size_t{3} * width * bits + 7) / 8;
  SDKBitPackerC packer;
  packer.Setup(width, bits, alignment, static_cast<uint32_t>(outBytes));
  packer.SetInputLayout(0, 0);
  Bytes out(outBytes, 0);
  packer.SetInput(in.data(), in.size());
  for (uint32_t plane = 0; plane < 3; ++plane) {
    packer.SetOutputLayout(plane * bits, 2 * bits);
    packer.SetOutput(out.data());
    EXPECT_EQ(packer.Run(), SDKBitPackerC::kLineDone);
  }
  return out;
}

// Widths up to 300, and lines of several chunks of the line kernel (256 bytes of each plane) at
// every sample size, with and without the next line to ask for.
std::vector<uint32_t> InterleaveWidths() {
  std::vector<uint32_t> widths;
  for (uint32_t width = 1; width <= 300; width += width < 80 ? 1 : 37) widths.push_back(width);
  for (uint32_t width : {511u, 512u, 513u, 2047u, 2048u, 2049u, 2480u, 4103u, 6001u}) widths.push_back(width);
  return widths;
}

TEST(DataPathKernels, PlanesInterleaveAsThePackerDoesThemForEveryWidth) {
  for (uint32_t bits : {1u, 4u, 8u}) {
    for (uint32_t alignment : {1u, 4u}) {
      for (uint32_t width : InterleaveWidths()) {
        const size_t planeBytes = (size_t{width} * bits + 7) / 8 / alignment * alignment +
                                  ((size_t{width} * bits + 7) / 8 % alignment ? alignment : 0);
        const Bytes in = dptest::RandomBytes(3 * planeBytes, width * bits + alignment);
        const Bytes want = PackedLine(in, width, bits, alignment);
        dptest::ForEachKernelLevel([&] {
          for (const bool ahead : {false, true}) {
            Bytes got(want.size() + 32, 0xA5);
            datapath::InterleavePlanes(bits, in.data(), in.data() + planeBytes, in.data() + 2 * planeBytes, width,
                                       got.data(), ahead ? in.data() : nullptr, ahead ? in.size() : 0);
            EXPECT_EQ(Bytes(got.begin(), got.begin() + static_cast<ptrdiff_t>(want.size())), want)
                << bits << " bits, width " << width << ", alignment " << alignment << (ahead ? ", next line given" : "");
            EXPECT_EQ(got[want.size()], 0xA5) << "written past the line";
          }
        });
      }
    }
  }
}

TEST(DataPathKernels, MirrorAndPaletteLinesAreTheSameAtEveryLevel) {
  for (uint32_t bpp : {1u, 2u, 4u, 8u, 24u}) {
    for (uint64_t width : {1u, 15u, 16u, 17u, 100u, 333u, 2480u}) {
      const size_t inBytes = static_cast<size_t>((width * bpp + 7) / 8);
      const Bytes in = dptest::RandomBytes(inBytes, static_cast<uint32_t>(width + bpp));
      for (uint64_t outWidth : {width, width / 2 + 1, width + 9}) {
        datapath::LineMap map;
        map.Set(bpp, width, outWidth, true);
        Bytes want(map.outBytes);
        datapath::UseKernelLevel(KernelLevel::kPlain);
        map.Run(in.data(), want.data());
        dptest::ForEachKernelLevel([&] {
          Bytes got(map.outBytes, 0x5A);
          map.Run(in.data(), got.data());
          EXPECT_EQ(got, want) << bpp << " bits, width " << width << " to " << outWidth;
        });
      }
    }
  }
  for (uint32_t bits : {1u, 2u, 4u, 8u}) {
    for (uint64_t width : {1u, 7u, 8u, 9u, 33u, 301u, 2480u}) {
      const size_t inBytes = static_cast<size_t>((3 * bits * width + 7) / 8);
      const Bytes in = dptest::RandomBytes(inBytes, static_cast<uint32_t>(width * bits));
      Bytes want(datapath::PaletteLineBytes(bits, width));
      datapath::UseKernelLevel(KernelLevel::kPlain);
      datapath::PaletteLine(bits, in.data(), inBytes, width, want.data());
      dptest::ForEachKernelLevel([&] {
        Bytes got(want.size(), 0x5A);
        datapath::PaletteLine(bits, in.data(), inBytes, width, got.data());
        EXPECT_EQ(got, want) << bits << " bits, width " << width;
      });
    }
  }
}

}  // namespace
