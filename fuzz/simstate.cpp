// The simulator's state file is read at every start of the device: any text is taken or refused
// (the factory state then), and a state that was taken survives writing and reading again.
#include <fstream>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "simulator/StateStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  m470sim::PersistentState state;
  const bool parsed = m470sim::StateStore::Parse(text, &state);
  if (parsed) {
    m470sim::PersistentState again;
    fuzz::Check(m470sim::StateStore::Parse(m470sim::StateStore::Format(state), &again));
    fuzz::Check(again == state);
  }

  // The same text as the file the device loads.
  const auto file = fuzz::Sysroot().Root() / "fuzz.state";
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(text.data(), static_cast<std::streamsize>(text.size()));
  std::string problem;
  const m470sim::PersistentState loaded = m470sim::StateStore(file).Load(&problem);
  if (parsed && problem.empty()) fuzz::Check(loaded == state);  // an oversized file is refused
  if (!parsed) fuzz::Check(!problem.empty() && loaded == m470sim::StateStore::Factory());
  return 0;
}
