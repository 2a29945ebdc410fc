#pragma once
// Marks a function that a deliverable exports with C linkage.
#define SDK_EXPORT extern "C" __attribute__((visibility("default")))
