/*
 * Hashes the name to the start of a bucket chain and follows the page trailers until a page has
 * the record. A name that may go on beyond its first part is compared through `cs_getrec`, after
 * which the page has to be fetched again.
 */
#include "engine/cs_lookup.h"

#include "engine/cs_buckets.h"
#include "engine/cs_record_parts.h"
#include "engine/cs_trace.h"

namespace qrx {

std::optional<record_part> cs_lookup(cs_handle* db, const name_query& query) {
  const std::optional<dbkey> start = cs_hashslot(db, cs_hash(db, query.name));
  if (!start) return std::nullopt;
  cycle_guard guard;
  for (dbkey base = *start; step_to(guard, base); ++cs_io.chain_steps) {
    const cs_page* page = get_chain_page(db, base);
    if (page == nullptr) break;
    // The next page is noted before the search, which may displace this one.
    base = trailer(*page);
    auto found = find_in_page(db, *page, query);
    if (found || base == 0 || cs_status != cs_code::ok) return found;
  }
  return std::nullopt;
}

std::optional<record_part> find_in_page(cs_handle* db, const cs_page& start,
                                        const name_query& query) {
  const dbkey base = start.base;
  const cs_page* page = &start;
  for (std::size_t slot = 0; (slot = next_candidate(*page, slot, query)) < slot_count(*page);
       ++slot) {
    auto part = part_in_slot(*page, slot);
    // A part with more name bytes than the query settles the match alone: for a name of 5 bytes, 6
    // are enough and 5 are not.
    if (!part || part->name.size() > query.name.size()) return part;

    // The name goes on in the next part, and fetching that displaces this page.
    const auto contents = cs_getrec(db, *part);
    page = contents ? get_chain_page(db, base) : nullptr;
    if (page == nullptr) break;
    if (contents->name == query.name) return part_in_slot(*page, slot);
  }
  return std::nullopt;
}

}  // namespace qrx
