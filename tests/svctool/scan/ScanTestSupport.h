#pragma once
// The tool's scans against the simulated M-470: a connected scanner, and the messages a queue holds.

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
