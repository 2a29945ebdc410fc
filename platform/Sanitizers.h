#pragma once
// Whether this unit is built under AddressSanitizer: g++ says so with a macro, clang++ through
// __has_feature. Memory kept for reuse is not kept there, so that a use after free is still caught.

#if defined(__SANITIZE_ADDRESS__)
#define M470_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define M470_ADDRESS_SANITIZER 1
#endif
#endif

#ifndef M470_ADDRESS_SANITIZER
#define M470_ADDRESS_SANITIZER 0
#endif
