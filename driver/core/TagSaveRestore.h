#pragma once
// The driver's side of saving and restoring the tags through an application's callbacks: which
// keys a restore leaves alone, how a key names its tag and window, and the values that are set
// again through the tag's own setter once the host has answered.
//
// Key syntax: "Name", "Name(i)" (element i of the first dimension, the window for per-window
// tags), "Name(i)(j)", and "Name.Length" or "Name(i).Length" for the count of a list.

#include <cstdint>
#include <string>

#include "host/isis/IsisAbi.h"

class OxaDriverC;

struct TagKeyC {
  std::string name;
  int32_t indexCount = 0;
  int32_t index[2] = {0, 0};
  bool length = false;
};

// The parts of a key; false for a key that does not follow the syntax (the name is still the text
// before the first "(" or ".").
bool ParseTagKey(const char* key, TagKeyC& parsed);

// Whether the restore filter mask keeps the named tag as it is (names without regard to case).
bool IsKeptOnRestore(uint32_t mask, const char* name);

// The restore callback the framework calls for one key: asks the application's callback unless the
// tag is kept, then sets the tags whose restored value must go through their setter. Returns the
// application's answer, 0 for a kept tag.
int32_t RestoreTagThrough(OxaDriverC& driver, SDKTagFileReadFunc read, void* context, const char* key,
                          const char* def, char* buffer, int32_t size, intptr_t user);
