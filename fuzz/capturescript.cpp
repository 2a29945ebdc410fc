// The simulator's capture script is a file a tester writes: any text is taken or refused with the
// line at fault. A script that was taken holds 1 to 4096 captures of 12-bit levels, and the
// device's next calibration scan, given it through the option's own path, reads the first
// capture's levels: the front from right to left and the back from left to right, alternating.
#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "simulator/CaptureScript.h"
#include "simulator/Simulator.h"
#include "simulator/Verbs.h"
#include "wire/ScanSettingsPages.h"
#include "wire/StiEscape.h"

namespace {

constexpr uint32_t kColumns = 2552;  // the sensor's columns at 300 dpi

// One simulated device for the run, with a two-sided 12-bit gray window of one line set once: a
// script changes only which capture its next scan reads, and each input sets its own.
struct Bench {
  Bench() {
    fuzz::Sysroot();
    sim.emplace();
    session = device().OpenSession();
    const auto window = wire::EncodeWindow({.identifier = 0, .xResolution = 300, .yResolution = 300,
                                            .width = kColumns * 4, .length = 4,
                                            .composition = wire::kCompositionGray, .bitsPerPixel = 12});
    fuzz::Check(Run({0x24, 0, 0, 0, 0, 0, 0, 0, 52, 0}, {window.begin(), window.end()}, 0).status ==
                wire::kStiStatusGood);
    const auto mode = wire::EncodeScanMode({.scanSide = 2});
    fuzz::Check(Run({0xD6, 0x10, 0, 0, uint8_t(mode.size()), 0}, {mode.begin(), mode.end()}, 0).status ==
                wire::kStiStatusGood);
  }
  m470sim::Device& device() { return sim->GetDevice(); }
  m470sim::ScsiOutcome Run(std::vector<uint8_t> cdb, std::vector<uint8_t> out, uint32_t in) {
    return device().Execute(session, cdb, out.empty() ? wire::StiDirection::In : wire::StiDirection::Out, out, in);
  }

  std::optional<m470sim::Simulator> sim;
  m470sim::Session session;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Bench bench;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string problem;
  const std::optional<m470sim::CaptureScript> script = m470sim::ParseCaptureScript(text, &problem);
  fuzz::Check(script.has_value() == problem.empty());
  if (!script) {
    fuzz::Check(problem.rfind("line ", 0) == 0);
  } else {
    fuzz::Check(!script->captures.empty() && script->captures.size() <= 4096);
    for (const m470sim::CannedCapture& capture : script->captures) {
      for (const auto& side : capture.levels) {
        for (const auto& plane : side) {
          fuzz::Check(std::all_of(plane.begin(), plane.end(), [](uint16_t v) { return v <= 4095; }));
        }
      }
    }
  }

  // The same text as the file --capture-script reads, sent to the device the way the option is.
  const auto file = fuzz::Sysroot().Root() / "script.txt";
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(text.data(), static_cast<std::streamsize>(size));
  const m470sim::Verb* verb = m470sim::FindVerb("--capture-script");
  fuzz::Check(verb != nullptr);
  m470sim::proto::Writer payload;
  const bool encoded = verb->encode(file.string(), payload);
  fuzz::Check(encoded == script.has_value());
  if (!encoded) return 0;
  m470sim::VerbTarget target{bench.device()};
  fuzz::Check(m470sim::VerbDone(m470sim::RunVerb(target, static_cast<uint8_t>(verb->request), payload.Payload())));

  // The dark calibration scan reads the first capture.
  fuzz::Check(bench.Run({0x1B, 0, 0, 0, 1, 0}, {0xFF}, 0).status == wire::kStiStatusGood);
  // The line: two sides' 12-bit samples, three bytes a pair.
  constexpr uint32_t kLineBytes = kColumns * 3;
  const m470sim::ScsiOutcome read =
      bench.Run({0x28, 0, 0, 0, 0, 0, 0, uint8_t(kLineBytes >> 8), uint8_t(kLineBytes), 0}, {}, kLineBytes);
  fuzz::Check(read.status == wire::kStiStatusGood);
  fuzz::Check(read.dataIn.size() == kLineBytes);
  std::vector<uint16_t> front(kColumns), back(kColumns);
  m470sim::CannedLevels(script->captures[0], 0, 0, kColumns, front.data());
  m470sim::CannedLevels(script->captures[0], 1, 0, kColumns, back.data());
  for (uint32_t k = 0; k < kColumns; ++k) {
    const uint8_t* p = read.dataIn.data() + size_t{k} * 3;
    fuzz::Check(uint16_t((p[0] | p[1] << 8) & 0xFFF) == front[kColumns - 1 - k]);
    fuzz::Check(uint16_t((p[1] | p[2] << 8) >> 4) == back[k]);
  }
  fuzz::Check(bench.device().CannedCapturesTaken() == 1);
  return 0;
}
