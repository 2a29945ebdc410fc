/*
 * Release empties a set by assigning fresh slots over it, which deletes every object the set
 * owned.
 */
#include "driver/pipeline/FilterStageCache.h"

#include "driver/imagelibs/OxaCFilter.h"
#include "driver/imagelibs/RorUzWrappers.h"
#include "driver/pipeline/Shading.h"

FilterStageCache::FilterStageCache() = default;
FilterStageCache::~FilterStageCache() = default;

void FilterStageCache::Release(int32_t index) { (*this)[index] = FilterStageSlots{}; }
