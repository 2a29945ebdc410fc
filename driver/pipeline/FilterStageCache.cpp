#include "driver/pipeline/FilterStageCache.h"

#include "driver/imagelibs/OxaCFilter.h"

FilterStageCache::FilterStageCache() = default;
FilterStageCache::~FilterStageCache() = default;

void FilterStageCache::Release(int32_t index) { (*this)[index] = FilterStageSlots{}; }
