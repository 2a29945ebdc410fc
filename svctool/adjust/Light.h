#pragma once
// The LED channels an LED adjustment works through: per channel the level each side aims at and
// the option ids that set the channel's LED on each side.

#include <array>
#include <cstdint>

class CLight {
 public:
  virtual ~CLight() = default;
  virtual int32_t GetFrontTarget(int i) const = 0;
  virtual int32_t GetBackTarget(int i) const = 0;
  virtual int32_t GetFrontOptionId(int i) const = 0;
  virtual int32_t GetBackOptionId(int i) const = 0;
};

// Six channels: red, green, blue, opposite red, opposite green, opposite blue.
class CLEDAdjustment : public CLight {
 public:
  static constexpr int kChannels = 6;
  enum Channel : int { kRed, kGreen, kBlue, kOppositeRed, kOppositeGreen, kOppositeBlue };

  struct Entry {
    int32_t frontTarget = 0;
    int32_t backTarget = 0;
    int32_t frontOptionId = 0;
    int32_t backOptionId = 0;
  };

  // The ids of channel i: 23 + 2i on the front, 24 + 2i on the back; targets 0.
  CLEDAdjustment();

  // Channels of 6 or more have nothing: 0.
  int32_t GetFrontTarget(int i) const override { return Valid(i) ? m_Entries[size_t(i)].frontTarget : 0; }
  int32_t GetBackTarget(int i) const override { return Valid(i) ? m_Entries[size_t(i)].backTarget : 0; }
  int32_t GetFrontOptionId(int i) const override { return Valid(i) ? m_Entries[size_t(i)].frontOptionId : 0; }
  int32_t GetBackOptionId(int i) const override { return Valid(i) ? m_Entries[size_t(i)].backOptionId : 0; }

  void SetTargets(int i, int32_t front, int32_t back);

 private:
  static bool Valid(int i) { return i >= 0 && i < kChannels; }
  std::array<Entry, kChannels> m_Entries{};
};
