#pragma once

// VELMORA_ADDRESS_SANITIZER is defined where AddressSanitizer instruments the build: GCC says so
// by a macro, clang by a feature test.
#if defined(__SANITIZE_ADDRESS__)
#define VELMORA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMORA_ADDRESS_SANITIZER 1
#endif
#endif
