#pragma once
// The run tables of the scaling stage: n units spread over a slots, each slot the number of units
// it takes, in the even pattern the maker's scaler uses (10 over 3: 2, 4, 4; 7 over 5: 2, 1, 2, 1,
// 1). The slots add up to n; with n >= a no slot is 0, with n < a the empty slots drop their
// source line or pixel.

#include <cstdint>

// Fills slots[0 .. a) (a >= 1, n >= 1); writes outside them never happen.
void SpreadRuns(int32_t n, int32_t a, int32_t* slots);
