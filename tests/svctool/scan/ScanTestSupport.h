#pragma once
// The tool's scans against the simulated M-470: a connected scanner, and the messages a queue holds.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include <span>

#include "svctool/image/MessageImage.h"
#include "svctool/scanner/Scanner.h"
#include "tests/svctool/scanner/SimulatedScanner.h"

namespace scantest {

// Every message now in the queue, taken out.
inline std::vector<std::unique_ptr<CMessage>> Drain(CMessageQueue& queue) {
  std::vector<std::unique_ptr<CMessage>> all;
  while (queue.GetCount() > 0) all.push_back(queue.Get(false));
  return all;
}

// The bytes of an image's lines.
inline std::span<const uint8_t> LineBytes(const CImage& image) {
  return {image.Memory().GetData(), size_t(image.GetLinePitch()) * image.height};
}

inline std::vector<uint8_t> Sequence(size_t n, uint8_t first = 0) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(first + i);
  return bytes;
}

// The page the device sends for the scanner's set-up as it stands (scan-mode pages, both windows,
// SCAN), read with plain READs as it comes.
inline std::vector<uint8_t> DeviceSends(CScanner& scanner) {
  scanner.DefineScanMode();
  scanner.DefineFilterScanMode();
  scanner.DefineAddScanMode(true);
  scanner.SetWindow(0, nullptr);
  scanner.SetWindow(1, nullptr);
  scanner.Scan(scanner.duplex != 0, static_cast<uint32_t>(scanner.sideCode));
  std::vector<uint8_t> all;
  do {
    std::vector<uint8_t> block(0x100000);
    scanner.ReadImage(block);
    all.insert(all.end(), block.begin(), block.end());
  } while (!scanner.IsEndOfPage());
  return all;
}

// A bitmap file as the test reads it: its size words and its rows, top line first, without their
// padding.
struct Bitmap {
  int32_t width = 0;
  int32_t height = 0;  // positive: stored bottom-up
  uint16_t bits = 0;
  uint32_t xPixelsPerMetre = 0;
  std::vector<std::vector<uint8_t>> rows;
};

inline uint32_t LittleEndian(const std::vector<uint8_t>& f, size_t at, size_t n) {
  uint32_t v = 0;
  for (size_t i = 0; i < n; ++i) v |= uint32_t(f.at(at + i)) << (8 * i);
  return v;
}

inline Bitmap ReadBitmap(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Bitmap b;
  if (f.size() < 54 || f[0] != 'B' || f[1] != 'M') return b;
  const uint32_t offset = LittleEndian(f, 10, 4);
  b.width = static_cast<int32_t>(LittleEndian(f, 18, 4));
  b.height = static_cast<int32_t>(LittleEndian(f, 22, 4));
  b.bits = static_cast<uint16_t>(LittleEndian(f, 28, 2));
  b.xPixelsPerMetre = LittleEndian(f, 38, 4);
  const size_t rowBytes = size_t(b.width) * b.bits / 8;
  const size_t stride = (rowBytes + 3) & ~size_t{3};
  for (int32_t y = b.height - 1; y >= 0; --y) {
    const size_t at = offset + size_t(y) * stride;
    if (at + rowBytes > f.size()) return Bitmap{};
    b.rows.emplace_back(f.begin() + at, f.begin() + at + rowBytes);
  }
  return b;
}

// The rows a test page's bitmap must hold for the device's lines of `sync` bytes: gray lines as
// they are (their first `width` bytes); a colour line's three planes (red, green, blue) as blue,
// green, red pixels; two sides (front and back samples alternating) as the front's pixels
// followed by the back's.
inline std::vector<std::vector<uint8_t>> ExpectedTestScanRows(const std::vector<uint8_t>& sent, size_t sync,
                                                              size_t width, bool duplex, bool colour) {
  std::vector<std::vector<uint8_t>> rows;
  const size_t sides = duplex ? 2 : 1;
  const size_t plane = colour ? sync / 3 : sync;
  for (size_t at = 0; at + sync <= sent.size(); at += sync) {
    const uint8_t* line = sent.data() + at;
    std::vector<uint8_t> row;
    for (size_t side = 0; side < sides; ++side) {
      for (size_t x = 0; x < width; ++x) {
        const size_t i = sides * x + side;
        if (colour) {
          row.insert(row.end(), {line[2 * plane + i], line[plane + i], line[i]});
        } else {
          row.push_back(line[i]);
        }
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

class ScanTest : public scannertest::SimulatedScanner {
 protected:
  // A scanner connected to a fresh simulated device as the tool connects it: its settings loaded
  // from the profile first. Each stays until the test ends.
  CScanner& Connected() {
    m_Scanners.clear();
    StartDevice();
    return ConnectAnother();
  }
  // One more scanner on the same device.
  CScanner& ConnectAnother() {
    auto scanner = std::make_unique<CScannerBrisko>();
    scanner->LoadSettings();
    Connect(*scanner);
    m_Scanners.push_back(std::move(scanner));
    return *m_Scanners.back();
  }
  void TearDown() override {
    m_Scanners.clear();
    SimulatedScanner::TearDown();
  }
  std::vector<std::unique_ptr<CScannerBrisko>> m_Scanners;
};

}  // namespace scantest
