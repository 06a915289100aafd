// The words in which the unload reads and changes records. Each reports its own failure, and the
// unload goes on.
//
// A record that is not `is_usable` has no type, key or partners, and nothing is done to it, all
// without a message. After a fault of the engine no record is usable, so the handlers run out
// without touching anything more.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/cs_records.h"
#include "loader/messages.h"
#include "programs/unload/unload_context.h"

namespace qrx {

using record_list = zone_list<record_ref>;
using link_ref_list = zone_list<link_ref>;

// A reference to the record that has the dbkey now.
record_ref refer_to(const unload_context& context, dbkey record);

// False for dbkey 0, for a record that has been deleted since it was met, and after a fault.
bool is_usable(const unload_context& context, record_ref record);

record_ref find_record(const unload_context& context, entity_type_handle type,
                       std::string_view key);

std::optional<cs_record> read_record(const unload_context& context, record_ref record,
                                     locator where = here());
std::string key_of(const unload_context& context, record_ref record, locator where = here());
bool is_of_type(const unload_context& context, record_ref record, entity_type_handle type,
                locator where = here());

// The last number of the record's key, and the one before it.
std::int32_t file_code_of(const unload_context& context, record_ref record);
std::int32_t program_code_of(const unload_context& context, record_ref record);

record_list related(const unload_context& context, record_ref record, relation_type_handle relation,
                    locator where = here());
record_ref first_related(const unload_context& context, record_ref record,
                         relation_type_handle relation, locator where = here());

// All the record's links, or those to partners of one type.
link_ref_list links_of(const unload_context& context, record_ref record, locator where = here());
link_ref_list links_to(const unload_context& context, record_ref record, entity_type_handle type,
                       locator where = here());

// Whether the link is of that relation, in either direction.
bool is_over(const link_ref& link, relation_type_handle relation);

// The start, its first partner over the relation, that record's first partner and so on. The chain
// ends before a record that it holds already, and before one that `goes_on` refuses.
record_list chain_from(const unload_context& context, record_ref start,
                       relation_type_handle relation,
                       const std::function<bool(record_ref)>& goes_on = {});

// The record's first partner over the relation, with a warning when it has none.
record_ref expected_partner(const unload_context& context, record_ref record,
                            relation_type_handle relation, std::string_view what,
                            std::string_view of_what, locator where = here());

// Adds the link unless it is there.
void add_link(const unload_context& context, const link_ref& link);
void remove_link(const unload_context& context, const link_ref& link, locator where = here());

// The mark of missing components. Every database holds it, so one that lacks it is damaged: that is
// reported once, as a record that could not be read, and the unload of the file fails.
record_ref find_missing_mark(unload_context& context);

// Makes the record a placeholder.
void mark_missing(unload_context& context, record_ref record);

// The class word names the record in the message of a failure.
void delete_object(unload_context& context, record_ref record, std::string_view class_word);

}  // namespace qrx
