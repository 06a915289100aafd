// The four zones of fixed-size slots. A free slot begins with the offset of its block's next one.
#include "platform/poison.h"
#include "support/kr_zones.h"

namespace qrx::zones {
namespace {

// By zone. All are powers of two.
constexpr std::array<std::size_t, small> slot_sizes = {2, 4, 8, 32};

struct slot_zone {
  KR_MEMORY* current = nullptr;  // where the last slot was taken or given back

  // A stack of all the blocks with a free slot. One that has filled up goes when it is next met.
  KR_MEMORY* with_room = nullptr;
};

constinit std::array<slot_zone, small> slot_zones;

std::uint8_t* slot_at(ZoneHead* head, std::size_t offset) {
  return reinterpret_cast<std::uint8_t*>(head) + offset;
}

bool has_room(KR_MEMORY* block) { return head_of(block)->first_free != 0; }

void chain_slot(ZoneHead* head, std::size_t offset) {
  set_word_at(slot_at(head, offset), head->first_free);
  head->first_free = static_cast<std::uint16_t>(offset);
}

void list_with_room(slot_zone& zone, KR_MEMORY* block) {
  ZoneHead* head = head_of(block);
  if (head->listed_with_room) return;
  head->listed_with_room = true;
  head->next_with_room = std::exchange(zone.with_room, block);
}

KR_MEMORY* new_slot_block(zone_number number) {
  KR_MEMORY* block = kr_new_block(MAX_USER_SIZE, number);
  const std::size_t size = slot_sizes[number];
  for (std::size_t offset = sizeof(ZoneHead); offset + size <= MAX_USER_SIZE; offset += size) {
    chain_slot(head_of(block), offset);
  }
  return block;
}

KR_MEMORY* block_with_room(zone_number number) {
  slot_zone& zone = slot_zones[number];
  if (zone.current != nullptr && has_room(zone.current)) return zone.current;
  while (zone.with_room != nullptr && !has_room(zone.with_room)) {
    ZoneHead* full = head_of(zone.with_room);
    full->listed_with_room = false;
    zone.with_room = full->next_with_room;
  }
  if (zone.with_room == nullptr) list_with_room(zone, new_slot_block(number));
  return zone.current = zone.with_room;
}

}  // namespace

void* take_slot(zone_number zone, std::size_t size) {
  ZoneHead* head = head_of(block_with_room(zone));
  std::uint8_t* slot = slot_at(head, head->first_free);
  head->first_free = word_at(slot);
  return slot + slot_sizes[zone] - size;
}

std::size_t give_back_slot(KR_MEMORY* block, zone_number zone, std::uint8_t* address) {
  const auto in_storage = static_cast<std::size_t>(address - storage_of(block));
  const std::size_t slack = in_storage & (slot_sizes[zone] - 1);
  chain_slot(head_of(block), sizeof(ZoneHead) + in_storage - slack);
  poison(address - slack, slot_sizes[zone]);
  list_with_room(slot_zones[zone], block);
  slot_zones[zone].current = block;
  return slot_sizes[zone] - slack;
}

void forget_slots() { slot_zones = {}; }

}  // namespace qrx::zones
