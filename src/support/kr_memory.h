// The zone allocator, and the owners of what it hands out.
//
// Every block comes zero-filled and aligned for any object of its size. An exhausted heap ends the
// program with status 1, so a request for one byte or more never gives null.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/owner.h"

namespace qrx {

inline constexpr std::size_t MAX_USER_SIZE = 31744;

// Null, with a warning, for size 0. A size above MAX_USER_SIZE ends the program.
void* kr_getmem(std::size_t size);

// The same without the limit, for everything that grows with the data.
void* kr_getmem_unlimited(std::size_t size);

// Returns the size that was requested; 0 for null, and for a block that fails a check, which is
// reported and not released.
std::size_t kr_freemem(void* block);

// A NUL-terminated copy, to be released with `kr_freemem`.
char* kr_strdup(std::string_view text);

// Gives every zone back to the heap, and returns the bytes that were still in use.
std::size_t kr_release_all_zones();

// The objects handed out and not yet released.
std::size_t kr_objects_in_use();

// Writes the statistics report. False when a write failed.
bool kr_mem_statistics(std::FILE* stream);

[[noreturn]] void kr_out_of_memory_exit(std::size_t requested);

// `new` and `delete` in zone memory.
template <class T, class... Args>
T* zone_new(Args&&... args) {
  return new (kr_getmem(sizeof(T))) T{std::forward<Args>(args)...};
}

template <class T>
void zone_delete(T* object) {
  if (object == nullptr) return;
  object->~T();
  kr_freemem(object);
}

struct zone_deleter {
  template <class T>
  void operator()(T* object) const {
    zone_delete(object);
  }
};

template <class T>
using zone_ptr = std::unique_ptr<T, zone_deleter>;

template <class T, class... Args>
zone_ptr<T> make_zone(Args&&... args) {
  return zone_ptr<T>(zone_new<T>(std::forward<Args>(args)...));
}

// Lets a standard container keep its elements in zone memory.
template <class T>
struct zone_allocator {
  using value_type = T;

  zone_allocator() = default;
  template <class U>
  zone_allocator(const zone_allocator<U>& /*other*/) {}

  T* allocate(std::size_t count) {
    // NOLINTNEXTLINE(bugprone-sizeof-expression): T may well be a pointer.
    return static_cast<T*>(kr_getmem_unlimited(count * sizeof(T)));
  }
  void deallocate(T* block, std::size_t /*count*/) { kr_freemem(block); }

  friend bool operator==(zone_allocator /*a*/, zone_allocator /*b*/) { return true; }
};

template <class T>
using zone_vector = std::vector<T, zone_allocator<T>>;

}  // namespace qrx
