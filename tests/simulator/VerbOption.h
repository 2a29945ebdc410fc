// Running a simulator verb the way its command-line option would, straight on a simulator's device.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <vector>

#include "simulator/Simulator.h"
#include "simulator/Verbs.h"

namespace simtest {

// The reply of a verb given on the command line; nothing when it is refused.
inline std::optional<std::vector<uint8_t>> RunOption(m470sim::Simulator& sim, const char* option,
                                                     std::optional<std::string_view> value) {
  const m470sim::Verb* verb = m470sim::FindVerb(option);
  EXPECT_NE(verb, nullptr) << option;
  if (!verb) return std::nullopt;
  m470sim::proto::Writer payload;
  if (!verb->encode(value, payload)) return std::nullopt;
  m470sim::VerbTarget target{sim.GetDevice()};
  auto reply = m470sim::RunVerb(target, static_cast<uint8_t>(verb->request), payload.Payload());
  if (!m470sim::VerbDone(reply)) return std::nullopt;
  return reply;
}

}  // namespace simtest
