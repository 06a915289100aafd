// A new link goes into a record's first free entry. So that finding it does not take a walk over
// all the parts, the handle remembers, for each record with many, the part that took the last one.
// Only the writer lock keeps other programs from freeing entries anywhere in the record meanwhile,
// so without it every update begins by forgetting all this (cs_updates.h), and so does
// `cs_unlockwriter`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/cs_handle.h"
#include "engine/cs_record_parts.h"

namespace qrx {

// A part of the record before which no entry is free: the remembered one, or else `first`. Nothing
// after a failure.
std::optional<held_part> skip_full_parts(cs_handle* db, const held_part& first);

// A link goes to `part`, whose first entry is then `first_link`, after a walk over so many parts.
void note_link_added(cs_handle* db, dbkey record, const record_part& part,
                     std::uint64_t parts_walked, cs_link first_link);

// How many entries at the start of the part are known to be in use: those that the remembered part
// had when its last link came, else none.
std::size_t known_in_use(const cs_handle* db, dbkey record, const record_part& part);

// The first `in_use` entries of the part are in use now.
void note_in_use(cs_handle* db, dbkey record, const record_part& part, std::size_t in_use);

// The search for a link to remove has reached this continuation.
void note_part_searched(cs_handle* db, dbkey record, const record_part& part);

// A link has been removed, and with it a part of `entries_gone` entries, or none.
void note_link_removed(cs_handle* db, dbkey record, std::size_t entries_gone);

}  // namespace qrx
