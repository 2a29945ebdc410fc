#include "virtualscan/brisko/OxaVSBrisko.h"

#include "virtualscan/filter/OxaFilter.h"

COxaVSBrisko::COxaVSBrisko() = default;

COxaVSBrisko::~COxaVSBrisko() {
  // The batch's threads call this object's operations: they end before any of it goes.
  AbandonBatch();
}
