// Placing records in the chains of pages, and removing them. All of it runs within an update.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/cs_handle.h"
#include "engine/cs_record_parts.h"

namespace qrx {

// A record, or a continuation, that has no place yet.
struct new_record {
  cs_rechdr header;
  std::vector<std::uint8_t> body;
  std::size_t name_size = 0;  // with the NUL; 0 without a name
};

// The size of a record as one part.
constexpr std::size_t record_size(std::string_view name, std::size_t data_size,
                                  std::size_t link_slots) {
  return part_header_size + name.size() + 1 + data_size + link_slots * link_entry_size;
}

new_record make_record(int type, std::string_view name, byte_view data, std::size_t link_slots);

// Whether the pages of this database can hold the record. A name may go on into a second part but
// not a third, and only if the record has data, since the data field is what marks that part.
bool can_be_placed(const cs_handle* db, const new_record& record);

// Places a record, which can be placed, in the first page with room in the chain from `start` on,
// and gives its dbkey. One that fits no page is split. Fails with `duplicate` if it meets `rival`
// on the way.
std::optional<dbkey> cs_putrec(cs_handle* db, dbkey start, const new_record& record,
                               const name_query* rival = nullptr);

// Remove one part, or all the parts of a record, whose partners and index are the caller's concern.
// A page that they leave empty stays in its chain until `free_emptied_pages`.
bool delete_part(cs_handle* db, const held_part& doomed);
bool cs_deleterec(cs_handle* db, dbkey record);

// The bases of pages that lose parts, a page once for each.
using thinned_pages = std::vector<dbkey>;

// Frees those that are empty, in the order of their last mention. That order decides where later
// records land.
bool free_emptied_pages(cs_handle* db, const thinned_pages& thinned);

}  // namespace qrx
