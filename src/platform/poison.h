// Tells AddressSanitizer which parts of a heap block nobody may touch. Without it these do nothing.
#pragma once

#include <cstddef>

#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(start, size) (void(start), void(size))
#define ASAN_UNPOISON_MEMORY_REGION(start, size) (void(start), void(size))
#endif

namespace qrx {

inline void poison(const void* start, std::size_t size) { ASAN_POISON_MEMORY_REGION(start, size); }

inline void unpoison(const void* start, std::size_t size) {
  ASAN_UNPOISON_MEMORY_REGION(start, size);
}

// Has the sanitizer report the caller if the byte is poisoned.
inline void expect_unpoisoned([[maybe_unused]] const void* byte) {
#ifdef __SANITIZE_ADDRESS__
  [[maybe_unused]] const char touched = *static_cast<const volatile char*>(byte);
#endif
}

}  // namespace qrx
