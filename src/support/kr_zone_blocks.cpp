// The blocks that the zones take from the heap.
#include <cstdlib>
#include <limits>
#include <unordered_set>

#include "platform/poison.h"
#include "support/kr_error.h"
#include "support/kr_zones.h"

namespace qrx::zones {
namespace {

static_assert(MAX_BLOCK_SIZE <= zone_block_alignment);

struct heap_blocks {
  std::array<KR_MEMORY*, zone_count> first{};

  // The aligned stretches of the address space that begin with a zone block. Nothing but this tells
  // safely whether there is a header to be read there.
  std::unordered_set<std::uintptr_t> frames;
};

heap_blocks& blocks() {
  // Never destroyed, so that a destructor that runs at exit can still release a block.
  static auto& state = *new heap_blocks;
  return state;
}

std::uintptr_t frame_of(const void* address) {
  return reinterpret_cast<std::uintptr_t>(address) / zone_block_alignment;
}

void* take_from_heap(std::size_t size, zone_number zone) {
  if (zone != large) return std::aligned_alloc(zone_block_alignment, zone_block_alignment);
  if (size > std::numeric_limits<std::ptrdiff_t>::max() - sizeof(KR_MEMORY)) return nullptr;
  return std::malloc(sizeof(KR_MEMORY) + size);
}

}  // namespace

KR_MEMORY* kr_new_block(std::size_t size, zone_number zone) {
  void* memory = take_from_heap(size, zone);
  if (memory == nullptr) {
    kr_errprintf("ERROR: insufficient memory while requesting %u more bytes.\n", {size});
    abort_with_statistics("No more memory!\n");
  }
  KR_MEMORY*& first = blocks().first[zone];
  const auto signature = static_cast<std::uint16_t>(first_signature + zone);
  auto* block = new (memory) KR_MEMORY{signature, zone, size, first, nullptr};
  if (first != nullptr) first->prior = block;
  first = block;

  if (zone != large) {
    new (head_of(block)) ZoneHead{};
    poison(storage_of(block), MAX_ZONED_SIZE);
    blocks().frames.insert(frame_of(block));
  }
  counters.by_zone[zone].blocks.add(1);
  return block;
}

void kr_release_block(KR_MEMORY* block, zone_number zone) {
  (block->prior != nullptr ? block->prior->next : blocks().first[zone]) = block->next;
  if (block->next != nullptr) block->next->prior = block->prior;
  --counters.by_zone[zone].blocks.in_use;

  // A store just before a release is one that the compiler would drop.
  static_cast<volatile std::uint16_t&>(block->signature) = 0;
  if (zone != large) blocks().frames.erase(frame_of(block));
  std::free(block);
}

void release_blocks(zone_number zone) {
  while (KR_MEMORY* block = blocks().first[zone]) kr_release_block(block, zone);
}

KR_MEMORY* zone_block_holding(const void* address) {
  const std::size_t offset = reinterpret_cast<std::uintptr_t>(address) % zone_block_alignment;
  const bool in_storage = offset >= MAX_BLOCK_SIZE - MAX_ZONED_SIZE && offset < MAX_BLOCK_SIZE;
  if (!in_storage || !blocks().frames.contains(frame_of(address))) return nullptr;
  return block_around(address);
}

}  // namespace qrx::zones
