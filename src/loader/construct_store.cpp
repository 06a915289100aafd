/*
 * Stores one construct at a time, links it to its type and its line, and chains or queues it in
 * its file, its program or both. `store_construct` settles which file the text comes from, makes
 * the key and opens a unit of work, in which `store_plain` or `store_expanded` does the rest.
 * Between calls the store keeps the types it has met, the files that the text has left and the end
 * of the current file's chain. The caller keeps the other end, by passing each result back as the
 * next `block_record`, so calls must follow the order of the source.
 */
#include "loader/construct_store.h"

#include <algorithm>
#include <utility>

#include "engine/cs_journal.h"
#include "loader/checked_keys.h"
#include "loader/checked_operations.h"
#include "loader/construct_chain.h"
#include "repository/component_data.h"
#include "repository/component_keys.h"
#include "repository/component_model.h"
#include "repository/navigation.h"
#include "support/kr_text.h"

namespace qrx {
namespace {

const auto& model = component_schema;

// One call of `store_construct`.
struct construct_job {
  construct_store& store;
  const construct_descriptor& construct;
  bool chains;  // else it queues
  std::string key;
  std::string position;
};

bool is_expanded(const construct_descriptor& construct) {
  return construct.included_file_code != 0 && construct.program_code != 0;
}

std::int16_t home_file_code(const construct_descriptor& construct) {
  return construct.included_file_code != 0 ? construct.included_file_code : construct.file_code;
}

// Follows a program's text into a copybook, or back to an enclosing file. True when it has moved.
bool enter_file(construct_store& store, std::int16_t file_code) {
  if (file_code == store.context.file_code) return false;
  const auto outer = std::ranges::find(store.enclosing, file_code, &block_node::file_code);
  // A file found here is one that the text returns to. If file 1 includes 5 and 5 includes 7, then
  // 1 and 5 are the last entries; a return to 1 takes up its saved chain end and drops both. The
  // entry is copied before the erase, which destroys it.
  if (outer != store.enclosing.end()) {
    store.context = *outer;
    store.enclosing.erase(outer, store.enclosing.end());
  } else {
    // A file entered anew starts with no last construct, which `chain_in_file` takes as the start
    // of a chain.
    store.enclosing.push_back(std::exchange(store.context, {.file_code = file_code}));
  }
  return true;
}

bool position_is_free(const construct_job& job, const order_list* list) {
  const bool is_queued = kr_order_find(list, job.position) != nullptr;
  // A job that queues is turned away from a held position without a message; one that chains
  // reports it.
  if (!job.chains) return !is_queued;
  // A construct that was chained at once was never put in the list. Only the place of the last cut
  // shows that its position is used.
  if (!is_queued && !kr_order_is_last_cut(list, job.position)) return true;
  kr_msg_log(message::position_taken, severity::error,
             {job.construct.line, job.construct.column, here()});
  return false;
}

dbkey store_record(const construct_job& job, std::string_view key, std::string_view text) {
  const auto data = encode_construct({.start_offset = stored_offset(job.construct.start_offset),
                                      .end_offset = stored_offset(job.construct.end_offset),
                                      .level = job.store.level,
                                      .text = std::string(text)});
  cs_handle* db = job.store.db;
  // A job that chains expects a new record, and one that is there already may be reported as a
  // failure. A job that queues accepts a record it finds, which then keeps its own data: `data` is
  // written only for a new one.
  return job.chains ? create_checked(db, model.Construct, key, data, severity::error)
                    : find_or_create_checked(db, model.Construct, key, data, severity::error);
}

void classify_as_unknown(cs_handle* db, dbkey type) {
  const dbkey unknown = find_checked(db, model.SystemInfo, unknown_class, {}, severity::error);
  // A failure here is reported but not passed on; the type can still be used for the construct.
  if (unknown != 0 && relate_once(db, model.are, unknown, type) == relate_result::failed) {
    report_relate_failure(db, model.are, unknown, type, severity::error);
  }
}

dbkey construct_type(construct_store& store, std::string_view type_name) {
  // The key takes the code of the file being loaded, also while the text comes from a copybook.
  const std::string key = construct_type_key(type_name, store.file_code);
  if (const KR_TNODE* cached = kr_tfind(store.construct_types.get(), key)) {
    return node_value<dbkey>(*cached);
  }
  const dbkey type =
      find_or_create_checked(store.db, model.ConstructType, key, {}, severity::error);
  // A failure is not remembered, so the next construct of this type tries again. A type that is
  // remembered is neither looked up nor classified a second time by this store.
  if (type == 0) return 0;
  kr_tstore_value(store.construct_types.get(), key, type);
  if (equal_ignoring_case(type_name, unknown_class)) classify_as_unknown(store.db, type);
  return type;
}

bool attach_to_type(const construct_job& job, dbkey record) {
  cs_handle* db = job.store.db;
  const dbkey type = construct_type(job.store, job.construct.type_name);
  if (type != 0 && relate_checked(db, model.identifies, type, record, severity::error)) return true;
  // No link leads to the new record, so no unload would ever find it.
  if (job.chains) cs_deletepos(db, record);
  return false;
}

bool attach_to_line(const construct_job& job, dbkey record) {
  // The line must have been entered in the list before its constructs, and must not have been cut
  // from it yet.
  const order_node* line = kr_order_find(job.construct.lines, line_order_key(job.construct.line));
  if (line == nullptr) {
    kr_msg_log(message::line_not_stored, severity::error,
               {job.construct.line, job.store.file_code, here()});
    return false;
  }
  // A line that is missing refuses the construct, but a link to it that fails gives only a
  // warning.
  relate_checked(job.store.db, model.appearsAs, record_of(*line), record, severity::warning);
  return true;
}

// Returns 0 when the construct is not stored.
dbkey store_in_file(const construct_job& job) {
  // Tested before anything is stored, so a position that is refused leaves no record behind.
  if (!position_is_free(job, job.construct.positions)) return 0;
  const dbkey record = store_record(job, job.key, job.construct.text);
  return record != 0 && attach_to_type(job, record) && attach_to_line(job, record) ? record : 0;
}

// Chains or queues a construct in its own file, whose chain ends at `end`. Returns the new end.
dbkey chain_in_file(const construct_job& job, dbkey record, dbkey end) {
  const construct_descriptor& construct = job.construct;
  // Without a previous record the chain has nothing to hang from. The construct waits even if the
  // job chains, and the flag keeps in mind that the first link is still to be made.
  if (construct.previous_record == 0) job.store.first_link_pending = true;
  if (!job.chains || construct.previous_record == 0) {
    put_record(construct.positions, job.position, record);
    return end;
  }
  // The exchange stands on the left of the `||` so that it runs, and clears the flag, also when
  // `end` is 0. The first link hangs from the previous record, later ones from the end of the
  // chain.
  const bool is_first = std::exchange(job.store.first_link_pending, false) || end == 0;
  const bool chained =
      chain_links_upto(job.store.db, construct.positions,
                       is_first ? construct.previous_record : end, record, job.position);
  if (construct.line > 0) kr_order_cut(construct.lines, line_order_key(construct.line - 1));
  return chained ? record : end;
}

dbkey find_construct(const construct_job& job) {
  return find_checked(job.store.db, model.Construct, job.key, {}, severity::error);
}

// Adds an instance of a copybook's construct to the program's chain, which ends at `end`. A `base`
// of 0 is looked up. Returns the new end.
dbkey expand(const construct_job& job, std::string_view instance_key, dbkey base, dbkey end) {
  cs_handle* db = job.store.db;
  order_list* waiting = job.construct.expansions;
  if (!position_is_free(job, waiting)) return end;
  if (base == 0) base = find_construct(job);
  // The instance gets a key of its own and an empty text; its text is found through the link from
  // the base. Any failure leaves the chain's end where it was.
  const dbkey instance = base != 0 ? store_record(job, instance_key, {}) : 0;
  if (instance == 0 || !relate_checked(db, model.isExpandedTo, base, instance, severity::error)) {
    return end;
  }
  if (job.chains)
    return chain_links_upto(db, waiting, end, instance, job.position) ? instance : end;
  put_record(waiting, job.position, instance);
  return end;
}

bool stores_construct(construct_kind kind) {
  return kind == construct_kind::queued || kind == construct_kind::chained;
}

dbkey store_plain(const construct_job& job, construct_kind kind) {
  const dbkey block = job.construct.block_record;
  dbkey& last_construct = job.store.context.last_construct;
  if (!stores_construct(kind)) {
    // Within a program, a construct that comes from no copybook is not looked up, and the block
    // record goes back unchanged.
    const dbkey found = job.construct.program_code == 0 ? find_construct(job) : 0;
    return found != 0 ? last_construct = found : block;
  }
  const dbkey record = store_in_file(job);
  if (record == 0) return block;
  const dbkey end = chain_in_file(job, record, block);
  // A queued construct is not in the chain yet, so the last construct stays as it was.
  if (job.chains) last_construct = end;
  return end;
}

// The caller's block record ends the program's chain; the store keeps the end of the copybook's.
dbkey store_expanded(const construct_job& job, construct_kind kind, bool entered_file) {
  const construct_descriptor& construct = job.construct;
  dbkey end = construct.block_record;
  // Made before anything is stored, so that a bad instance key does not leave a base without its
  // instance.
  const std::optional<std::string> instance_key =
      make_expanded_key(construct.line, construct.column, construct.sequence,
                        construct.program_code, construct.included_file_code);
  if (!instance_key) return end;

  dbkey base = 0;
  if (stores_construct(kind)) {
    base = store_in_file(job);
    if (base == 0) return end;
    dbkey& last_construct = job.store.context.last_construct;
    // The base goes into the copybook's own chain, whose end the store keeps; `end` belongs to the
    // program's chain and is not touched here.
    last_construct = chain_in_file(job, base, last_construct);
  }
  if (entered_file) end = chain_pending_links(job.store.db, construct.expansions, end);
  return expand(job, *instance_key, base, end);
}

}  // namespace

dbkey store_construct(construct_store& store, const construct_descriptor& construct,
                      construct_kind kind) {
  if (run_is_stopped() || store.db == nullptr) return 0;
  // Nothing is stored without text, and the caller's chain goes on from the same record.
  if (construct.text.empty()) return construct.block_record;

  const std::int16_t file_code = home_file_code(construct);
  // The file is changed only for text within a program, and before any record is stored, since the
  // chain's end is kept by file.
  const bool entered_file = construct.program_code != 0 && enter_file(store, file_code);
  // A copybook's construct is shared by the programs that include it, so its key has 0 for the
  // program. With program 2 and copybook 5, the construct is keyed with 0 and 5, its instance with
  // 2 and 5.
  const std::int32_t program_code = is_expanded(construct) ? 0 : construct.program_code;
  std::optional<std::string> key =
      make_construct_key(construct.line, construct.column, program_code, file_code);
  if (!key) return construct.block_record;
  if (kr_debug) {
    kr_debug_printf("[store construct] type \"%s\", key \"%s\" startLine %ld startColumn %d\n",
                    {construct.type_name, *key, construct.line, construct.column});
  }

  const construct_job job{
      .store = store,
      .construct = construct,
      .chains = kind == construct_kind::chained || kind == construct_kind::chained_instance,
      .key = std::move(*key),
      .position = position_order_key(construct.line, construct.column)};
  // A construct goes in whole with its links, or not at all when the files could not be written:
  // one without its lines would be found by no unload.
  const cs_fault_watch faults;
  // The watch above starts before the unit opens, so that it covers the whole of the unit.
  if (!cs_openunit(store.db)) return 0;
  const dbkey stored =
      is_expanded(construct) ? store_expanded(job, kind, entered_file) : store_plain(job, kind);
  // Asked before the unit closes, because the answer chooses the ending. A refusal without a
  // fault, such as a position that is taken, still closes with `keep`.
  const bool whole = !saw_fault(faults);
  // A unit that could not be closed gives 0 too, as `stored` may then name a record that was not
  // kept.
  if (!cs_closeunit(store.db, whole ? unit_ending::keep : unit_ending::take_back) || !whole) {
    return 0;
  }
  return stored;
}

}  // namespace qrx
