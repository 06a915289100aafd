/*
 * Wraps the engine's calls on records and links so that callers hold stamped references in place
 * of bare dbkeys. `refer_to` stamps a key with the number of deletions so far, `delete_object`
 * numbers each deletion in `deleted_at`, and `is_usable` compares the two. That test lets a
 * handler walk a list while records in it disappear. The context holds the count, the map and the
 * faults, so one context has to serve a whole unload.
 */
#include "programs/unload/records.h"

#include <unordered_set>
#include <utility>

#include "engine/cs_links.h"
#include "programs/common/loaded_files.h"
#include "repository/component_keys.h"
#include "repository/component_model.h"
#include "repository/navigation.h"
#include "support/kr_text.h"

namespace qrx {
namespace {

const auto& model = component_schema;

// A link needs both ends, so one deleted record is enough for `add_link` and `remove_link` to pass
// it over.
bool is_usable(const unload_context& context, const link_ref& link) {
  return is_usable(context, link.owner) && is_usable(context, link.partner);
}

}  // namespace

record_ref refer_to(const unload_context& context, dbkey record) {
  return {record, context.deletions};
}

bool is_usable(const unload_context& context, record_ref record) {
  if (record.key == 0 || saw_fault(context.faults)) return false;
  const auto deleted = context.deleted_at.find(record.key);
  // The comparison allows for a dbkey that comes into use again. If key 40 went as deletion 5, a
  // reference stamped 4 fails because 5 is greater, while one stamped 5 was made afterwards and
  // means the key's new record.
  return deleted == context.deleted_at.end() || deleted->second <= record.met_at;
}

record_ref find_record(const unload_context& context, entity_type_handle type,
                       std::string_view key) {
  return refer_to(context, saw_fault(context.faults) ? 0 : cs_find(context.db, type, key));
}

std::optional<cs_record> read_record(const unload_context& context, record_ref record,
                                     locator where) {
  if (!is_usable(context, record)) return std::nullopt;
  return read_or_report(context.db, record.key, where);
}

std::string key_of(const unload_context& context, record_ref record, locator where) {
  std::optional<cs_record> found = read_record(context, record, where);
  return found ? std::move(found->name) : std::string();
}

bool is_of_type(const unload_context& context, record_ref record, entity_type_handle type,
                locator where) {
  const std::optional<cs_record> found = read_record(context, record, where);
  return found && found->type == type;
}

std::int32_t file_code_of(const unload_context& context, record_ref record) {
  return last_number(key_of(context, record));
}

std::int32_t program_code_of(const unload_context& context, record_ref record) {
  return leading_number(key_program_code(key_of(context, record)).value_or(""));
}

record_list related(const unload_context& context, record_ref record, relation_type_handle relation,
                    locator where) {
  record_list partners;
  if (!is_usable(context, record)) return partners;
  for (const dbkey partner : list_or_report(context.db, record.key, relation, where)) {
    // Partners get the count at listing time, so one that is deleted halfway through the caller's
    // loop is unusable for the rest of it.
    partners.push_back(refer_to(context, partner));
  }
  return partners;
}

record_ref first_related(const unload_context& context, record_ref record,
                         relation_type_handle relation, locator where) {
  if (!is_usable(context, record)) return {};
  return refer_to(context, list_or_report(context.db, record.key, relation, where).first());
}

link_ref_list links_of(const unload_context& context, record_ref record, locator where) {
  if (!is_usable(context, record)) return link_ref_list::failure();
  const link_list stored = cs_findall(context.db, record.key, with_relations);
  if (stored.failed()) {
    kr_msg_log(message::cannot_list_links, severity::error, {cs_status, where});
    return link_ref_list::failure();
  }
  link_ref_list links;
  links.reserve(stored.size());
  for (const typed_link& link : stored) {
    links.push_back({record, link.relation, refer_to(context, link.partner)});
  }
  return links;
}

link_ref_list links_to(const unload_context& context, record_ref record, entity_type_handle type,
                       locator where) {
  // Each partner is read for its type. After a fault midway the remaining ones count as the wrong
  // type and drop out, so the result can be short.
  link_ref_list links = links_of(context, record, where);
  links.keep_if(
      [&](const link_ref& link) { return is_of_type(context, link.partner, type, where); });
  return links;
}

bool is_over(const link_ref& link, relation_type_handle relation) {
  return is_same_relation(link.relation, relation);
}

record_list chain_from(const unload_context& context, record_ref start,
                       relation_type_handle relation,
                       const std::function<bool(record_ref)>& goes_on) {
  record_list chain;
  std::unordered_set<dbkey> seen;
  // `insert` reports false for a key already seen, which ends a cycle: A, B and A again gives A
  // and B.
  for (record_ref at = start; is_usable(context, at) && seen.insert(at.key).second;
       at = first_related(context, at, relation)) {
    // The start is taken without asking `goes_on`, as the chain is still empty then.
    if (goes_on && !chain.empty() && !goes_on(at)) break;
    chain.push_back(at);
  }
  return chain;
}

record_ref expected_partner(const unload_context& context, record_ref record,
                            relation_type_handle relation, std::string_view what,
                            std::string_view of_what, locator where) {
  const record_ref partner = first_related(context, record, relation, where);
  // The record is tested after the lookup: if that ran into a fault, the partner isn't known to be
  // absent and no warning is due.
  if (partner.key == 0 && is_usable(context, record)) report_missing(what, of_what, where);
  return partner;
}

void add_link(const unload_context& context, const link_ref& link) {
  if (!is_usable(context, link)) return;
  relate_once(context.db, link.relation, link.owner.key, link.partner.key);
}

void remove_link(const unload_context& context, const link_ref& link, locator where) {
  if (!is_usable(context, link)) return;
  if (!cs_unrel(context.db, link.relation, link.owner.key, link.partner.key)) {
    kr_msg_log(message::cannot_remove_link, severity::error, {cs_status, where});
  }
}

record_ref find_missing_mark(unload_context& context) {
  const record_ref mark = find_record(context, model.SystemInfo, missing_component_class);
  // Key 0 also comes back after a fault, which says nothing about the mark. The flag makes
  // `unload_records` fail even when the engine had no fault.
  if (mark.key == 0 && !saw_fault(context.faults) && !context.lacks_system_record) {
    kr_msg_log(message::cannot_read_record, severity::error, {cs_status, here()});
    context.lacks_system_record = true;
  }
  return mark;
}

void mark_missing(unload_context& context, record_ref record) {
  add_link(context, {find_missing_mark(context), model.are, record});
}

void delete_object(unload_context& context, record_ref record, std::string_view class_word) {
  if (!is_usable(context, record)) return;
  if (cs_deletepos(context.db, record.key)) {
    // Only a deletion that succeeded is counted, and the count rises before it is stored: the
    // first is number 1, which outranks references stamped 0.
    context.deleted_at[record.key] = ++context.deletions;
  } else {
    kr_msg_log(message::cannot_delete_record, severity::error, {cs_status, class_word, here()});
  }
}

}  // namespace qrx
