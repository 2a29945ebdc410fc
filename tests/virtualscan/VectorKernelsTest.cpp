// The image chain's vector kernels give their plain forms' bytes at every width around their
// vector lengths, with the extremes where clamping and rounding bite; each form the processor has
// is checked on its own (a wider form leaves the line's end to the narrower ones).

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "virtualscan/image/DeviceGamma.h"
#include "virtualscan/image/SensorLine.h"
#include "virtualscan/image/ShadingLine.h"
#include "virtualscan/image/VectorSupport.h"
#include "virtualscan/raster/ColorLine.h"

namespace {

// Runs each test once per vector form by lowering a shared limit on the forms the kernels may use.
// The limit outlives a single test, so it has to be put back afterwards.
class VectorKernels : public ::testing::TestWithParam<VectorForms> {
 protected:
  // The processor is asked before the limit is stored, and the skip leaves both this function and
  // the test body unrun from there on. The plain form needs no special instructions and is never
  // skipped.
  void SetUp() override {
    const VectorForms forms = GetParam();
    if ((forms == VectorForms::Avx2 && !ProcessorHasAvx2()) ||
        (forms == VectorForms::Avx512Vbmi && !ProcessorHasAvx512Vbmi())) {
      GTEST_SKIP() << "this processor has no such kernels";
    }
    VectorFormLimit().store(forms);
  }
  // Lifts the limit to the widest form again, so that tests run later in the same process are not
  // held to a narrower one. It also runs after a skip, where it does no harm.
  void TearDown() override { VectorFormLimit().store(VectorForms::Avx512Vbmi); }
};

// About a quarter of the bytes are forced to 0 or 255, because purely random bytes would seldom
// reach the ends where clamping happens. The generator is passed by reference and seeded with a
// constant in each test, so a failure repeats with the same data.
std::vector<uint8_t> Bytes(std::mt19937& random, size_t n) {
  std::vector<uint8_t> bytes(n);
  for (uint8_t& b : bytes) {
    const uint32_t r = random() % 8;
    b = r == 0 ? 0 : r == 1 ? 255 : static_cast<uint8_t>(random());
  }
  return bytes;
}

// Words up to `top`, with 0 and `top` themselves often among them (where kernels clamp).
std::vector<uint16_t> Words(std::mt19937& random, size_t n, uint32_t top) {
  std::vector<uint16_t> w(n);
  for (uint16_t& v : w) {
    const uint32_t r = random() % 8;
    // The sum top + 1 is taken in 32 bits, so a top of 0xFFFF gives a modulus of 65536 and not 0.
    v = static_cast<uint16_t>(r == 0 ? 0 : r == 1 ? top : random() % (top + 1));
  }
  return w;
}

TEST_P(VectorKernels, MirroredUnpackOf12BitSamplesEqualsThePlainForm) {
  std::mt19937 random(12);
  for (uint32_t n = 0; n <= 70; ++n) {
    const std::vector<uint8_t> packed = Bytes(random, Packed12Bytes(n));
    // Both outputs have one word more than n, filled with the same mark. Comparing the whole
    // vectors therefore also catches a kernel that stores past the last sample.
    std::vector<uint16_t> plain(n + 1, 0xBEEF), kernel(n + 1, 0xBEEF);
    Unpack12MirrorLinePlain(plain.data(), packed.data(), n);
    Unpack12MirrorLine(kernel.data(), packed.data(), n);
    ASSERT_EQ(kernel, plain) << n << " samples";
  }
}

TEST_P(VectorKernels, TwoSidedSeparationOf8BitSamplesEqualsThePlainForm) {
  std::mt19937 random(14);
  // Up to 200 pairs: the widest kernel's 64, the next one's 32 and the plain rest, in every mix.
  for (uint32_t n = 0; n <= 400; ++n) {
    const std::vector<uint8_t> line = Bytes(random, n);
    // The line holds pairs, one sample for each side. With an odd n the last sample has no
    // partner: n = 7 gives a half of 3, and the guard at index 3 shows whether the kernel treats
    // the leftover as the plain form does.
    const size_t half = n / 2;
    std::vector<uint8_t> plainFront(half + 1, 0xA5), plainBack(half + 1, 0xA5);
    std::vector<uint8_t> front(half + 1, 0xA5), back(half + 1, 0xA5);
    SeparateLine8Plain(plainFront.data(), plainBack.data(), line.data(), n);
    SeparateLine8(front.data(), back.data(), line.data(), n);
    ASSERT_EQ(front, plainFront) << n << " samples";
    ASSERT_EQ(back, plainBack) << n << " samples";
  }
}

TEST_P(VectorKernels, TwoSidedSeparationOf12BitSamplesEqualsThePlainForm) {
  std::mt19937 random(13);
  for (uint32_t n = 0; n <= 100; ++n) {
    // The input is exactly as long as n packed samples need, odd counts included, so the kernels
    // have no spare bytes behind it to count on.
    const std::vector<uint8_t> packed = Bytes(random, Packed12Bytes(n));
    const size_t half = n / 2;
    // Each side gets its own guard word, since a kernel can overrun one output and not the other.
    std::vector<uint16_t> plainFront(half + 1, 0xBEEF), plainBack(half + 1, 0xBEEF);
    std::vector<uint16_t> front(half + 1, 0xBEEF), back(half + 1, 0xBEEF);
    Separate12LinePlain(plainFront.data(), plainBack.data(), packed.data(), n);
    Separate12Line(front.data(), back.data(), packed.data(), n);
    ASSERT_EQ(front, plainFront) << n << " samples";
    ASSERT_EQ(back, plainBack) << n << " samples";
  }
}

// Tables as a page gets them (a real curve, the identity) and scrambled ones, so that every entry
// and both halves of the table are told apart.
struct GammaCase {
  const char* name;
  GammaTable red, green, blue;
};

// Builds the table sets in which a mixed-up index or channel becomes visible.
std::vector<GammaCase> GammaCases() {
  GammaTable curve, identity, scrambled, reversed;
  BuildGammaT1(curve, 128, 4);
  for (int i = 0; i < 256; ++i) {
    identity[i] = static_cast<uint8_t>(i);
    // As 167 is odd, the product modulo 256 takes each value once, so no two entries are equal and
    // a wrong lookup cannot give the right byte. Entry 2, for example, is 347 - 256 = 91.
    scrambled[i] = static_cast<uint8_t>(i * 167 + 13);
    reversed[i] = static_cast<uint8_t>(255 - i);
  }
  // The third set moves each of the three tables to another channel, so a kernel that swaps two
  // channels cannot pass by luck. The first set, with equal tables, could not show that.
  return {{.name = "one curve for all", .red = curve, .green = curve, .blue = curve},
          {.name = "three tables", .red = scrambled, .green = reversed, .blue = identity},
          {.name = "three tables turned", .red = reversed, .green = identity, .blue = scrambled}};
}

TEST_P(VectorKernels, GammaEqualsThePlainForm) {
  std::mt19937 random(8);
  for (const GammaCase& c : GammaCases()) {
    for (uint32_t n = 0; n <= 200; ++n) {
      // The five bytes after the n pixels are ordinary data that no form may touch; comparing the
      // whole line checks them as well.
      const std::vector<uint8_t> line = Bytes(random, size_t{n} * 3 + 5);
      std::vector<uint8_t> plain = line, kernel = line;
      ApplyGammaRGBLinePlain(plain.data(), n, c.red, c.green, c.blue);
      ApplyGammaRGBLine(kernel.data(), n, c.red, c.green, c.blue);
      ASSERT_EQ(kernel, plain) << c.name << ", " << n << " pixels";
      // The conversion works in place, so both copies are restored before the one-table form runs.
      // That form covers only the first n bytes, and the rest must stay as it was.
      plain = line;
      kernel = line;
      ApplyGammaLinePlain(plain.data(), n, c.green);
      ApplyGammaLine(kernel.data(), n, c.green);
      ASSERT_EQ(kernel, plain) << c.name << ", " << n << " samples";
    }
  }
}

TEST_P(VectorKernels, SRGBEqualsThePlainForm) {
  std::mt19937 random(24);
  const std::array<int32_t, 9> identity = {1024, 0, 0, 0, 1024, 0, 0, 0, 1024};
  const std::array<int32_t, 9> strong = {32767, -32767, 5, -1, 2047, -3000, 1500, 1500, -32767};
  // 70000 and -40000 do not fit in a signed 16-bit number, unlike the entries of the matrix above,
  // which stop at ±32767. A kernel that keeps its coefficients in 16 bits has to handle this
  // matrix some other way.
  const std::array<int32_t, 9> wide = {70000, -5, 3, 1, 900, 2, -40000, 8, 1100};
  // A null matrix is a valid argument and is compared too. The cast is needed because the list's
  // element type cannot be deduced from a bare nullptr beside pointers.
  for (const int32_t* matrix : {static_cast<const int32_t*>(nullptr), identity.data(), strong.data(), wide.data()}) {
    for (uint32_t n = 0; n <= 70; ++n) {
      const std::vector<uint8_t> line = Bytes(random, size_t{n} * 3 + 4);
      std::vector<uint8_t> plain = line, kernel = line;
      ConvertLineToSRGBPlain(plain.data(), n, matrix);
      ConvertLineToSRGB(kernel.data(), n, matrix);
      ASSERT_EQ(kernel, plain) << n << " pixels";
    }
  }
}

TEST_P(VectorKernels, ShadingOf16BitSamplesEqualsThePlainForm) {
  std::mt19937 random(16);
  for (uint32_t n = 0; n <= 70; ++n) {
    // Red and blue span the full 16 bits, so results clamp at the top, while green stays within 12
    // bits, where ordinary values come out.
    const std::vector<uint16_t> red = Words(random, n, 0xFFFF), green = Words(random, n, 0x0FFF),
                                blue = Words(random, n, 0xFFFF);
    // One vector of 3n gains serves the three planes, red from 0, green from n and blue from 2n.
    // Black reaches 0x0400, so many samples lie below it and must become 0.
    const std::vector<uint16_t> black = Words(random, n, 0x0400), gains = Words(random, 3 * size_t{n}, 0xFFFF);
    const ShadingPlanes planes{.black = black.data(),
                               .gainRed = gains.data(),
                               .gainGreen = gains.data() + n,
                               .gainBlue = gains.data() + 2 * size_t{n}};
    std::vector<uint8_t> plain(3 * size_t{n} + 1, 0xA5), kernel(3 * size_t{n} + 1, 0xA5);
    ShadePlanesToPixels16Plain(plain.data(), red.data(), green.data(), blue.data(), planes, n);
    ShadePlanesToPixels16(kernel.data(), red.data(), green.data(), blue.data(), planes, n);
    ASSERT_EQ(kernel, plain) << n << " pixels";
    std::vector<uint8_t> grayPlain(size_t{n} + 1, 0xA5), grayKernel(size_t{n} + 1, 0xA5);
    // The one-plane form reuses the red samples and the first n gains.
    ShadeLine16Plain(grayPlain.data(), red.data(), black.data(), gains.data(), n);
    ShadeLine16(grayKernel.data(), red.data(), black.data(), gains.data(), n);
    ASSERT_EQ(grayKernel, grayPlain) << n << " samples";
  }
}

TEST_P(VectorKernels, ShadingOf8BitPlanesEqualsThePlainForm) {
  std::mt19937 random(17);
  for (uint32_t n = 0; n <= 200; ++n) {
    const std::vector<uint8_t> red = Bytes(random, n), green = Bytes(random, n), blue = Bytes(random, n);
    // Black levels above a sample and gains from below unity to the top, where the result clamps.
    const std::vector<uint16_t> black = Words(random, n, 0x0100), gains = Words(random, 3 * size_t{n}, 0xFFFF);
    const ShadingPlanes planes{.black = black.data(),
                               .gainRed = gains.data(),
                               .gainGreen = gains.data() + n,
                               .gainBlue = gains.data() + 2 * size_t{n}};
    // Three bytes come out for each pixel, so the widest kernels store well beyond n bytes; the
    // guard sits after the last whole pixel.
    std::vector<uint8_t> plain(3 * size_t{n} + 1, 0xA5), kernel(3 * size_t{n} + 1, 0xA5);
    ShadePlanesToPixels8Plain(plain.data(), red.data(), green.data(), blue.data(), planes, n);
    ShadePlanesToPixels8(kernel.data(), red.data(), green.data(), blue.data(), planes, n);
    ASSERT_EQ(kernel, plain) << n << " pixels";
  }
}

TEST_P(VectorKernels, ShadingOf8BitLinesEqualsThePlainForm) {
  std::mt19937 random(19);
  for (uint32_t n = 0; n <= 200; ++n) {
    const std::vector<uint8_t> line = Bytes(random, n);
    const std::vector<uint16_t> black = Words(random, n, 0x0100), gain = Words(random, n, 0xFFFF);
    std::vector<uint8_t> plain(size_t{n} + 1, 0xA5), kernel(size_t{n} + 1, 0xA5);
    ShadeLine8Plain(plain.data(), line.data(), black.data(), gain.data(), n);
    ShadeLine8(kernel.data(), line.data(), black.data(), gain.data(), n);
    ASSERT_EQ(kernel, plain) << n << " samples";
    // In place, as a gray piece is shaded.
    std::vector<uint8_t> inPlace = line;
    // The guard makes this line as long as the plain result, n + 1 bytes. Source and destination
    // are the same here, so a kernel that stores before it has loaded what it still needs would
    // shade its own output.
    inPlace.push_back(0xA5);
    ShadeLine8(inPlace.data(), inPlace.data(), black.data(), gain.data(), n);
    ASSERT_EQ(inPlace, plain) << n << " samples in place";
  }
}

TEST_P(VectorKernels, MirroringOf8BitSamplesEqualsThePlainForm) {
  std::mt19937 random(18);
  for (uint32_t n = 0; n <= 200; ++n) {
    // Mirroring is in place and swaps samples from both ends. The extra byte at index n lies
    // outside the line and must not be drawn into the swap, and near the middle the two ends meet
    // inside one vector.
    const std::vector<uint8_t> line = Bytes(random, size_t{n} + 1);
    std::vector<uint8_t> plain = line, kernel = line;
    MirrorLine8Plain(plain.data(), n);
    MirrorLine8(kernel.data(), n);
    ASSERT_EQ(kernel, plain) << n << " samples";
  }
}

// Each form becomes its own named run, so a failure tells which kernel is wrong. The names must be
// unique and made of letters and digits, as GoogleTest builds the test names from them.
INSTANTIATE_TEST_SUITE_P(Forms, VectorKernels,
                         ::testing::Values(VectorForms::Plain, VectorForms::Avx2, VectorForms::Avx512Vbmi),
                         [](const ::testing::TestParamInfo<VectorForms>& info) {
                           switch (info.param) {
                             case VectorForms::Plain: return "Plain";
                             case VectorForms::Avx2: return "Avx2";
                             case VectorForms::Avx512Vbmi: return "Avx512Vbmi";
                           }
                           return "Unknown";
                         });

}  // namespace
