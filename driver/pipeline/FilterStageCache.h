#pragma once
// The library objects the filter stages keep, one set per filter index: 0 for the driver's filter
// thread, 1 for any other thread (preview, re-scan, folded-sheet merging), so the two never share
// an object. A stage makes its object on its first use after BeginFilterProcess, with that page's
// parameters, and EndFilterProcess frees them all: band state (start, continue, finish) lives in
// them and must outlive one call.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

class OxaCFilter;
class CEdge;
class CGamma;
class CBinFilter;
class CIsolateEraseEx;
class CShading;
class CMedian;
class CAvgFilter;

// The tuning switches of the gamma, edge and median stages, read once a page: a page is processed
// one way throughout, and a band costs no registry reads.
struct FilterSwitches {
  uint32_t gammaCancel = 0;
  uint32_t edgeCancel = 0;
  uint32_t median = 0;
};

struct FilterStageSlots {
  std::optional<FilterSwitches> switches;
  // The page's line counter in band mode: its mode word counts the lines already processed.
  std::unique_ptr<OxaCFilter> lineCounter;
  std::unique_ptr<OxaCFilter> binariser;
  // The binariser of selector 1 (the pipeline's own pass uses selector 0).
  std::unique_ptr<OxaCFilter> binariserSecond;
  std::unique_ptr<CEdge> edge;
  std::unique_ptr<CGamma> gamma;
  std::unique_ptr<CBinFilter> binFilter;
  std::unique_ptr<CIsolateEraseEx> isolateErase;
  std::unique_ptr<CShading> shading;
  std::unique_ptr<CMedian> median;
  std::unique_ptr<CAvgFilter> average;
};

class FilterStageCache {
 public:
  static constexpr int32_t kIndexes = 2;
  FilterStageCache();
  ~FilterStageCache();
  FilterStageCache(const FilterStageCache&) = delete;
  FilterStageCache& operator=(const FilterStageCache&) = delete;

  // Index 0 or 1; anything else is the other-thread index.
  FilterStageSlots& operator[](int32_t index) { return m_Slots[index == 0 ? 0 : 1]; }
  // Frees every object of the index.
  void Release(int32_t index);

 private:
  std::array<FilterStageSlots, kIndexes> m_Slots;
};
