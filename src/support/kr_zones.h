// The inside of the zone allocator.
//
// A request goes by its size to one of six zones:
//
//   Deuce 1-2, Quad 3-4, Octal 5-8, Symbol 24-26    slots of a fixed size
//   Small, the other sizes up to 254                areas between boundary tags
//   Large                                           a heap block for each request
//
// Every heap block begins with a KR_MEMORY:
//
//   zone block    | KR_MEMORY | ZoneHead | slots or areas, MAX_ZONED_SIZE bytes |
//   Large block   | KR_MEMORY | the caller's bytes |
//
// A zone block starts on a multiple of `zone_block_alignment`, so an address leads straight to its
// container. The caller's bytes end where their slot or area ends, and that end is aligned; thus
// they are aligned for any object of their size, and their address tells how many they are.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "support/kr_memory.h"

namespace qrx::zones {

enum zone_number : std::uint8_t { deuce, quad, octal, symbol, small, large, zone_count };

struct alignas(std::max_align_t) KR_MEMORY {
  std::uint16_t signature;  // `first_signature` plus the zone's number
  zone_number zone;
  std::size_t size;  // of what follows this header
  KR_MEMORY* next;   // in the zone's list
  KR_MEMORY* prior;
};

// Serves the fixed-slot zones; the Small Zone lists its free areas across all its blocks.
struct alignas(std::max_align_t) ZoneHead {
  KR_MEMORY* next_with_room;
  std::uint16_t first_free;  // a slot's offset from this head; 0 when the block is full
  bool listed_with_room;
};

// A free area of the Small Zone, seen from the aligned address two bytes before its start.
struct FreeArea {
  std::int8_t lower_tag;  // the last byte of the lower neighbour
  std::int8_t tag;
  std::uint16_t size;
  FreeArea* next;
  FreeArea* prior;
};

inline constexpr std::uint16_t first_signature = 0xABC0;
inline constexpr std::size_t MAX_BLOCK_SIZE = sizeof(KR_MEMORY) + MAX_USER_SIZE;
inline constexpr std::size_t MAX_ZONED_SIZE = MAX_USER_SIZE - sizeof(ZoneHead);
inline constexpr std::size_t MaxSmallSize = 254;
inline constexpr std::size_t zone_block_alignment = 32768;

// A block stays with its zone when its last object is released.
inline constexpr bool keepZones = true;

struct tally {
  std::uint64_t in_use = 0;
  std::uint64_t highest = 0;
  std::uint64_t ever = 0;

  void add(std::uint64_t count) {
    in_use += count;
    ever += count;
    if (in_use > highest) highest = in_use;
  }
};

struct zone_usage {
  tally blocks;
  tally objects;
  tally bytes;
  std::size_t largest_request = 0;
};

struct allocator_counters {
  std::array<zone_usage, zone_count> by_zone{};
  std::array<std::uint64_t, 34> requests_by_size{};  // the last cell is for all larger sizes
  std::uint64_t releases = 0;
  std::uint64_t bad_releases = 0;
  std::uint64_t null_releases = 0;
  std::uint64_t wholesale_releases = 0;
};

// None of the allocator's state has a destructor, so it serves until the program's very end.
inline constinit allocator_counters counters;

// Heap blocks. Running out of them ends the program.

KR_MEMORY* kr_new_block(std::size_t size, zone_number zone);
void kr_release_block(KR_MEMORY* block, zone_number zone);
void release_blocks(zone_number zone);

// The zone block whose slots or areas hold the address; null when there is none.
KR_MEMORY* zone_block_holding(const void* address);

// The same for an address that is known to lie in one.
inline KR_MEMORY* block_around(const void* address) {
  const auto number = reinterpret_cast<std::uintptr_t>(address);
  return reinterpret_cast<KR_MEMORY*>(number - number % zone_block_alignment);
}

inline ZoneHead* head_of(KR_MEMORY* block) { return reinterpret_cast<ZoneHead*>(block + 1); }

inline std::uint8_t* storage_of(KR_MEMORY* block) {
  return reinterpret_cast<std::uint8_t*>(head_of(block) + 1);
}

// The zones. Taking gives bytes that are not yet cleared. Giving back returns the size that was
// requested, or 0 after reporting damage. Forgetting goes before the release of their blocks.

void* take_slot(zone_number zone, std::size_t size);
std::size_t give_back_slot(KR_MEMORY* block, zone_number zone, std::uint8_t* address);
void forget_slots();

void* take_area(std::size_t size);
std::size_t give_back_area(KR_MEMORY* block, std::uint8_t* address);
void forget_areas();

// A 16-bit word of the allocator's own, in memory that is poisoned for everyone else.

[[gnu::no_sanitize_address]] inline std::uint16_t word_at(const std::uint8_t* place) {
  return static_cast<std::uint16_t>(place[0] | place[1] << 8);
}

[[gnu::no_sanitize_address]] inline void set_word_at(std::uint8_t* place, std::size_t word) {
  place[0] = static_cast<std::uint8_t>(word);
  place[1] = static_cast<std::uint8_t>(word >> 8);
}

// Reports, all to the library error stream.

void report_invalid_memory(std::string_view level, std::string_view operation,
                           std::string_view reason, const void* address, zone_number zone);

// Writes the statistics and ends the program.
[[noreturn]] void abort_with_statistics(std::string_view last_words);

// The file that the variable "ERROR FILE" names in place of standard error; else the same stream.
std::FILE* kr_error_stream(std::FILE* stream);

}  // namespace qrx::zones
