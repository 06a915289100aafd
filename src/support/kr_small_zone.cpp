// The Small Zone: areas of varying size between boundary tags.
//
//   block       | sentinel | tag | area | tag | tag | area | tag | ... | sentinel |
//   free        | 2 | size | list links | ...                | size | 2 |
//   allocated   | -size/2 | slack, its count last | the caller's bytes | -size/2 |
//
// An area with its two tags fills whole cells and ends where a cell ends. The sentinels read as
// allocated neighbours, so merging stops at a block's ends. Free areas are listed by their number
// of cells, across all blocks, so finding one takes no search.
#include <algorithm>
#include <bit>
#include <optional>

#include "platform/poison.h"
#include "support/kr_error.h"
#include "support/kr_zones.h"

namespace qrx::zones {
namespace {

constexpr std::size_t cell_size = alignof(std::max_align_t);
constexpr std::size_t tags_size = 2;
constexpr std::size_t size_word = 2;
constexpr std::int8_t free_tag = 2;
constexpr std::int8_t sentinel_tag = -1;

constexpr std::size_t cells_for(std::size_t size) {
  return (size + tags_size + cell_size - 1) / cell_size;
}
constexpr std::size_t size_of(std::size_t cells) { return cells * cell_size - tags_size; }

constexpr std::size_t fewest_cells = cells_for(sizeof(FreeArea));
constexpr std::size_t most_cells = cells_for(MaxSmallSize);  // more would overflow a tag
constexpr std::size_t whole_block_size = size_of(MAX_ZONED_SIZE / cell_size - 1);

// The last list holds every area that can be split for any request.
constexpr std::size_t last_list = most_cells + fewest_cells;

struct free_lists {
  std::array<FreeArea*, last_list + 1> first{};
  std::uint32_t occupied = 0;  // a bit for each list that is not empty
};

constinit free_lists lists;

struct area {
  std::uint8_t* start;
  std::size_t size;

  std::uint8_t* end() const { return start + size; }
  FreeArea* record() const { return reinterpret_cast<FreeArea*>(start - tags_size); }
};

[[gnu::no_sanitize_address]] std::int8_t tag_at(const std::uint8_t* place) {
  return static_cast<std::int8_t>(*place);
}

[[gnu::no_sanitize_address]] void set_tag_at(std::uint8_t* place, std::int8_t tag) {
  *place = static_cast<std::uint8_t>(tag);
}

void set_tags(area place, std::int8_t tag) {
  set_tag_at(place.start - 1, tag);
  set_tag_at(place.end(), tag);
}

std::size_t list_for(area place) { return std::min(cells_for(place.size), last_list); }

[[gnu::no_sanitize_address]] void enlist(area place) {
  set_tags(place, free_tag);
  set_word_at(place.start, place.size);
  set_word_at(place.end() - size_word, place.size);

  const std::size_t list = list_for(place);
  FreeArea* record = place.record();
  record->prior = nullptr;
  record->next = lists.first[list];
  if (record->next != nullptr) record->next->prior = record;
  lists.first[list] = record;
  lists.occupied |= 1U << list;
}

[[gnu::no_sanitize_address]] void delist(area place) {
  const std::size_t list = list_for(place);
  const FreeArea* record = place.record();
  (record->prior != nullptr ? record->prior->next : lists.first[list]) = record->next;
  if (record->next != nullptr) record->next->prior = record->prior;
  if (lists.first[list] == nullptr) lists.occupied &= ~(1U << list);
}

// Whether there can be such an area in the block, which makes its tags safe to read.
bool lies_in(KR_MEMORY* block, area place) {
  const auto offset = static_cast<std::size_t>(place.start - storage_of(block)) - tags_size;
  return offset < whole_block_size && offset + place.size <= whole_block_size &&
         offset % cell_size == 0 && place.size == size_of(cells_for(place.size)) &&
         cells_for(place.size) >= fewest_cells;
}

bool is_sound_free_area(KR_MEMORY* block, area place) {
  return lies_in(block, place) && tag_at(place.start - 1) == free_tag &&
         tag_at(place.end()) == free_tag && word_at(place.start) == place.size &&
         word_at(place.end() - size_word) == place.size;
}

void add_block() {
  const area whole{storage_of(kr_new_block(MAX_USER_SIZE, small)) + tags_size, whole_block_size};
  set_tag_at(whole.start - tags_size, sentinel_tag);
  set_tag_at(whole.end() + 1, sentinel_tag);
  enlist(whole);
}

// A bit for each list whose areas can serve a request: whole, or with a rest that can stand alone.
std::uint32_t fitting_lists(std::size_t cells) {
  const std::uint32_t whole = (~0U << cells) & ~(~0U << (most_cells + 1));
  return whole | ~0U << (cells + fewest_cells);
}

area smallest_fitting_area(std::size_t cells) {
  if ((lists.occupied & fitting_lists(cells)) == 0) add_block();
  const auto list = std::countr_zero(lists.occupied & fitting_lists(cells));
  auto* start =
      reinterpret_cast<std::uint8_t*>(lists.first[static_cast<std::size_t>(list)]) + tags_size;
  const area found{start, word_at(start)};
  if (!is_sound_free_area(block_around(start), found)) {
    report_invalid_memory("ERROR", "getting area", " (free area is corrupt)", start, small);
    kr_abort("cannot allocate\n");
  }
  return found;
}

std::size_t refuse(std::string_view reason, const void* address) {
  report_invalid_memory("ERROR", "freeing area", reason, address, small);
  return 0;
}

// The byte before the caller's is the count of the slack or, being negative, the tag itself.
std::optional<area> allocated_area(KR_MEMORY* block, std::uint8_t* address) {
  const int slack = std::max<int>(tag_at(address - 1), 0);
  if (address - storage_of(block) <= slack) return std::nullopt;
  std::uint8_t* start = address - slack;
  const std::int8_t tag = tag_at(start - 1);
  if (tag >= 0) return std::nullopt;
  const area place{start, static_cast<std::size_t>(-2 * tag)};
  if (!lies_in(block, place) || address >= place.end() || tag_at(place.end()) != tag) {
    return std::nullopt;
  }
  return place;
}

// These give the neighbour as its near end describes it, and nothing when it is allocated.
std::optional<area> free_area_below(area place) {
  std::uint8_t* its_end = place.start - tags_size;
  if (tag_at(its_end) < 0) return std::nullopt;
  const std::size_t size = word_at(its_end - size_word);
  return area{its_end - size, size};
}

std::optional<area> free_area_above(area place) {
  std::uint8_t* its_start = place.end() + tags_size;
  if (tag_at(its_start - 1) < 0) return std::nullopt;
  return area{its_start, word_at(its_start)};
}

}  // namespace

void* take_area(std::size_t size) {
  const std::size_t cells = std::max(cells_for(size), fewest_cells);
  area taken = smallest_fitting_area(cells);
  delist(taken);
  if (cells_for(taken.size) >= cells + fewest_cells) {
    enlist({taken.start, taken.size - cells * cell_size});
    taken = {taken.end() - size_of(cells), size_of(cells)};
  }
  set_tags(taken, static_cast<std::int8_t>(-static_cast<int>(taken.size / 2)));

  std::uint8_t* address = taken.end() - size;
  if (address != taken.start) set_tag_at(address - 1, static_cast<std::int8_t>(taken.size - size));
  return address;
}

std::size_t give_back_area(KR_MEMORY* block, std::uint8_t* address) {
  const auto own = allocated_area(block, address);
  if (!own) return refuse(" (user area is corrupt)", address);
  const auto lower = free_area_below(*own);
  if (lower && !is_sound_free_area(block, *lower)) return refuse(" (lower area corrupt)", address);
  const auto upper = free_area_above(*own);
  if (upper && !is_sound_free_area(block, *upper)) return refuse(" (upper area corrupt)", address);

  // Left standing inside a merged area, the tags would let a second release pass.
  set_tags(*own, free_tag);
  poison(own->record(), own->size + tags_size);
  if (lower) delist(*lower);
  if (upper) delist(*upper);
  std::uint8_t* start = lower.value_or(*own).start;
  enlist({start, static_cast<std::size_t>(upper.value_or(*own).end() - start)});
  return static_cast<std::size_t>(own->end() - address);
}

void forget_areas() { lists = {}; }

}  // namespace qrx::zones
