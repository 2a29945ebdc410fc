#pragma once
// The tab names of the settings sheet, kept in the member block: up to 20 names of 100 bytes.

#include <cstdint>
#include <string>

struct DriverMembersC;

// Copies the name (cut to fit) into the next slot; its index, or -1 when 20 names are held.
int32_t AddTabName(DriverMembersC& members, const char* name);
// The names joined by "|".
std::string JoinTabNames(const DriverMembersC& members);
// No names; every byte of the slots 0.
void ClearTabNames(DriverMembersC& members);
