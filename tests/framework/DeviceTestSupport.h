#pragma once
// Devices behind the STI transport for its tests: simulators under names of our choosing, listed
// in a given order, with a hook that sees (and may replace) every escape, put in as libsti's back
// end; and the device class a driver would make from the transport.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/device/SDKSTIPassthroughC.h"
#include "host/sti/Sti.h"
#include "simulator/Simulator.h"
#include "tests/support/TestSysroot.h"
#include "tests/support/ThrownCode.h"

namespace devtest {

struct EscapeCall {
  std::string device;
  uint32_t code = 0;
  std::vector<uint8_t> in;
  size_t outSize = 0;
};

class Bench : public m470sim::Access {
 public:
  using Hook = std::function<std::optional<m470sim::EscapeResult>(const EscapeCall&, std::span<uint8_t> out)>;

  // A working device (a simulator of its own) or one that is listed but cannot be opened.
  void Add(const std::string& internalName, const std::string& friendlyName = "TARVO M-470 USB", bool works = true) {
    m_Entries.push_back({internalName, friendlyName});
    if (!works) return;
    m470sim::DeviceOptions options;
    options.internalName = internalName;
    options.friendlyName = friendlyName;
    options.stateFile = m470sim::StateStore::DefaultPath().parent_path() / (std::to_string(m_Entries.size()) + ".state");
    m_Simulators.emplace(internalName, std::make_unique<m470sim::Simulator>(options));
  }
  m470sim::Simulator& Sim(const std::string& internalName) { return *m_Simulators.at(internalName); }
  // The device leaves the list (unplugged); its simulator stays for a later Add of the same name.
  void Unlist(const std::string& internalName) {
    std::erase_if(m_Entries, [&](const m470sim::DeviceEntry& e) { return e.internalName == internalName; });
  }
  void Relist(const std::string& internalName, const std::string& friendlyName = "TARVO M-470 USB") {
    m_Entries.push_back({internalName, friendlyName});
  }

  std::vector<m470sim::DeviceEntry> Devices() override { return m_Entries; }
  std::unique_ptr<m470sim::Port> Open(const std::string& name) override;

  std::vector<EscapeCall> escapes;  // every escape, in order
  Hook hook;                    // answers instead of the device when it returns a result

 private:
  std::vector<m470sim::DeviceEntry> m_Entries;
  std::map<std::string, std::unique_ptr<m470sim::Simulator>> m_Simulators;
};

class BenchPort : public m470sim::Port {
 public:
  BenchPort(Bench& bench, std::string name, std::unique_ptr<m470sim::Port> inner)
      : m_Bench(bench), m_Name(std::move(name)), m_Inner(std::move(inner)) {}
  m470sim::EscapeResult Escape(uint32_t code, std::span<const uint8_t> in, std::span<uint8_t> out) override {
    EscapeCall record{m_Name, code, {in.begin(), in.end()}, out.size()};
    m_Bench.escapes.push_back(record);
    if (m_Bench.hook) {
      if (auto answer = m_Bench.hook(record, out)) return *answer;
    }
    return m_Inner->Escape(code, in, out);
  }

 private:
  Bench& m_Bench;
  std::string m_Name;
  std::unique_ptr<m470sim::Port> m_Inner;
};

inline std::unique_ptr<m470sim::Port> Bench::Open(const std::string& name) {
  const auto it = m_Simulators.find(name);
  if (it == m_Simulators.end()) return nullptr;
  auto inner = it->second->Open(name);
  if (!inner) return nullptr;
  return std::make_unique<BenchPort>(*this, name, std::move(inner));
}

// The transport as a driver makes it its device: it accepts the M-470 and sees every judgement.
class DriverDevice : public SDKSTIPassthroughC {
 public:
  bool AcceptStiDevice(const SDKStiDeviceRecord& record) override {
    return record.description == "TARVO M-470 USB";
  }
  int32_t CheckError(int32_t code, const SDKStatusBlock* block) override {
    ++checks;
    if (block) lastStatus = *block;
    return SDKSTIPassthroughC::CheckError(code, block);
  }
  int checks = 0;
  SDKStatusBlock lastStatus;
};

// libsti talks to the bench for the lifetime of the object.
struct ScopedBench {
  explicit ScopedBench(Bench& bench) { StiHostSetAccess(&bench); }
  ~ScopedBench() { StiHostSetAccess(nullptr); }
};

}  // namespace devtest
