/*
 * Serves memory requests by picking a zone from the size, and takes blocks back by finding the
 * zone from the address. A request is counted, routed to a zone, tallied and zero-filled; a
 * release looks for the zone block around the address, checks its signature and lowers the in-use
 * figures. Both paths share the counters that the statistics report prints, so a change to one has
 * to keep them in step with the other.
 */
#include "support/kr_memory.h"

#include <algorithm>
#include <cstring>

#include "platform/poison.h"
#include "support/kr_error.h"
#include "support/kr_zones.h"

namespace qrx {

using namespace zones;

namespace {

// The symbol sizes must be tested before the small ones: 25 is above 8 too, and would otherwise go
// to small. Sizes 3 and 4 give quad, 5 to 8 octal.
constexpr zone_number zone_for(std::size_t size) {
  if (size > MaxSmallSize) return large;
  if (size >= 24 && size <= 26) return symbol;
  if (size > 8) return small;
  if (size > 4) return octal;
  return size > 2 ? quad : deuce;
}

void count_request(std::size_t size) {
  // The last cell gathers the sizes that have no cell of their own.
  ++counters.requests_by_size[std::min(size, counters.requests_by_size.size() - 1)];
}

void* take(zone_number zone, std::size_t size) {
  if (zone == large) return kr_new_block(size, large) + 1;
  void* address = zone == small ? take_area(size) : take_slot(zone, size);
  unpoison(address, size);
  return address;
}

std::size_t give_back(KR_MEMORY* container, zone_number zone, std::uint8_t* address) {
  // The zone number may come from the container itself, so its range is checked before the
  // signature that depends on it.
  if (zone > large || container->signature != first_signature + zone) {
    report_invalid_memory("WARNING", "container block", " (corrupt signature)", address, zone);
    return 0;
  }
  expect_unpoisoned(address);
  if (zone == small) return give_back_area(container, address);
  if (zone != large) return give_back_slot(container, zone, address);
  // Read before the release, because the header goes with the block.
  const std::size_t size = container->size;
  kr_release_block(container, large);
  return size;
}

}  // namespace

void* kr_getmem(std::size_t size) {
  if (size > MAX_USER_SIZE) {
    count_request(size);
    kr_errprintf("ERROR: size larger than %u while allocating %u bytes.\n", {MAX_USER_SIZE, size});
    abort_with_statistics("Cannot allocate!\n");
  }
  return kr_getmem_unlimited(size);
}

void* kr_getmem_unlimited(std::size_t size) {
  count_request(size);
  if (size == 0) {
    kr_errprintf("\nWARNING: size 0 memory request (ignored)\n");
    return nullptr;
  }
  const zone_number zone = zone_for(size);
  void* address = take(zone, size);
  zone_usage& usage = counters.by_zone[zone];
  usage.objects.add(1);
  usage.bytes.add(size);
  usage.largest_request = std::max(usage.largest_request, size);
  return std::memset(address, 0, size);
}

std::size_t kr_freemem(void* block) {
  if (block == nullptr) {
    ++counters.null_releases;
    return 0;
  }
  KR_MEMORY* container = zone_block_holding(block);
  const zone_number zone = container != nullptr ? container->zone : large;
  // An address in no zone block is taken for a large one, whose header lies directly before it, as
  // take left it.
  if (container == nullptr) container = static_cast<KR_MEMORY*>(block) - 1;

  const std::size_t released = give_back(container, zone, static_cast<std::uint8_t*>(block));
  if (released == 0) {
    ++counters.bad_releases;
    return 0;
  }
  --counters.by_zone[zone].objects.in_use;
  counters.by_zone[zone].bytes.in_use -= released;
  ++counters.releases;
  return released;
}

char* kr_strdup(std::string_view text) {
  // The extra byte is the terminator, already zero from the allocator, and makes even an empty
  // text a valid request.
  auto* copy = static_cast<char*>(kr_getmem_unlimited(text.size() + 1));
  text.copy(copy, text.size());
  return copy;
}

std::size_t kr_release_all_zones() {
  forget_slots();
  forget_areas();
  std::size_t bytes = 0;
  for (const zone_number zone : {deuce, quad, octal, symbol, small, large}) {
    release_blocks(zone);
    bytes += std::exchange(counters.by_zone[zone].bytes.in_use, 0);
    counters.wholesale_releases += std::exchange(counters.by_zone[zone].objects.in_use, 0);
  }
  return bytes;
}

std::size_t kr_objects_in_use() {
  std::size_t objects = 0;
  for (const zone_usage& usage : counters.by_zone) objects += usage.objects.in_use;
  return objects;
}

}  // namespace qrx
