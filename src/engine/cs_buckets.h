// The hash table, and the chains of pages that its buckets start.
//
// A new hash entry is written with the page that it names, and in transaction mode it is locked
// until then.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/cs_handle.h"

namespace qrx {

inline std::uint32_t cs_hash(const cs_handle* db, std::string_view name) {
  return name_hash(name) % db->bucket_count;
}

// The base of a bucket's first page. Nothing for an empty bucket, and then the status stays `ok`.
std::optional<dbkey> cs_hashslot(cs_handle* db, std::uint32_t bucket);

// The same within an update. An empty bucket gets the fill page, or a new fill page when that one
// is too full or cannot start a bucket.
std::optional<dbkey> cs_bucket(cs_handle* db, std::uint32_t bucket);

// Within an update: makes the fill page the first page of an empty bucket.
void start_bucket_at_fill_page(cs_handle* db, std::uint32_t bucket);

// Within an update: makes a new page the fill page.
bool renew_fill_page(cs_handle* db);

bool write_hash_entry(cs_handle* db, bucket_start entry);

// Forgets the pending entries after the first `kept`, and unlocks them.
bool forget_hash_entries(cs_handle* db, std::size_t kept);

// Fetch the page that a hash entry or a trailer names, which must be a data page in use.
const cs_page* get_chain_page(cs_handle* db, dbkey base);
cs_page* lock_chain_page(cs_handle* db, dbkey base);

// Puts a new page into the chain. Its back link is `reason`, a dbkey in `page`.
cs_page* insert_page_after(cs_handle* db, cs_page& page, dbkey reason);

// Moves an emptied page from its chain to the free ring, unless it starts a bucket.
bool cs_freepage(cs_handle* db, cs_page& page);

}  // namespace qrx
