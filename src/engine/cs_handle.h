// What an open database consists of. For the engine's own use, and its tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "engine/cs_failure.h"
#include "engine/cs_memory.h"
#include "engine/cs_page.h"
#include "engine/cs_part.h"
#include "engine/cs_types.h"
#include "platform/dos/file.h"
#include "platform/dos/journal.h"
#include "support/kr_memory.h"
#include "support/kr_tree.h"

namespace qrx {

template <class T>
using dbkey_map = std::unordered_map<dbkey, T, std::hash<dbkey>, std::equal_to<>,
                                     zone_allocator<std::pair<const dbkey, T>>>;

struct cs_area {
  std::string file_name;  // as it was opened
  dos::owned_file file;
  cs_areahdr header;
  std::uint32_t pages = 0;  // when last looked at; another program may have added some
};

struct cs_cachebuf {
  page_buffer buffer;
  bool modified = false;
};

struct page_cache {
  using ring_type = std::list<cs_cachebuf, zone_allocator<cs_cachebuf>>;

  std::size_t capacity = 0;  // 0 without a cache
  ring_type ring;            // the least recently used first
  dbkey_map<ring_type::iterator> by_base;
};

// The bytes of a page from `begin` up to `end`.
struct byte_range {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// What there is to know about a held page besides its bytes.
struct hold_state {
  byte_range modified;            // empty while the copy equals the stored page
  std::uint64_t changed_at = 0;   // orders the writes
  std::uint64_t update = 0;       // the last update that fetched it
  std::uint64_t appended_by = 0;  // the update that added it to the file, until it is written
  int users = 0;                  // fetches not yet followed by `cs_leavepage`
  bool is_new = false;            // from `cs_newpage`, and not yet written
  bool keep = false;              // stays held after a commit
};

// The private copy of a page that was fetched for update.
struct cs_held {
  page_buffer copy;
  page_buffer before;  // what to put back when an update, or the writing of it, fails
  hold_state state;
};

struct bucket_start {
  std::uint32_t bucket = 0;
  std::uint32_t page_number = 0;
};

// A descriptor as it was before a change. One that had no validity byte did not exist.
struct saved_type {
  cs_typedesc* type = nullptr;
  cs_typedesc before{};
};

// How far the changes had come when an update began.
struct savepoint {
  std::size_t buckets = 0;
  std::size_t types = 0;
  std::optional<dbkey> ring_anchor;
};

// Everything that has been changed and not yet written.
struct pending_changes {
  zone_vector<zone_ptr<cs_held>> held;
  zone_vector<zone_ptr<cs_held>> spare;  // released copies, for the next fetch
  zone_vector<bucket_start> buckets;
  std::optional<dbkey> ring_anchor;
  zone_vector<saved_type> types;
  savepoint update_start;
  std::uint64_t update = 0;  // numbers the updates
  std::uint64_t clock = 0;   // numbers the changes
  bool ever_held = false;
  bool ring_locked = false;
  bool in_update = false;        // from the start of an update to its end
  bool written_in_part = false;  // the running update has written some of its pages already
  // The files were put back under these changes, which are dropped unwritten when their update or
  // transaction ends.
  bool files_taken_back = false;
};

// What the handle knew when the unit of work began, for a unit that is taken back.
struct unit_beginning {
  std::size_t areas = 0;
  dbkey fill_page = 0;
  zone_vector<saved_type> types;  // each as it was before the unit first changed it
};

struct loaded_type {
  cs_typedesc descriptor{};
  std::string name;
};

// The definition that has an id or code, whether its type is loaded or not.
struct defined_type {
  type_kind kind{};  // none while no definition is known to have it
  dbkey record = 0;
};

struct type_table {
  zone_vector<zone_ptr<loaded_type>> owned;
  kr_tree by_name = kr_tinit();     // the data of a node is the descriptor
  zone_vector<cs_typedesc*> by_id;  // relations by their positive code
  // By id or positive code: the definitions that the catalog listed when it was last read, and
  // those that the handle has loaded or made since.
  zone_vector<defined_type> defined;
};

// Where the free link entries of a record with many parts begin.
struct link_hint {
  dbkey part = 0;
  cs_link first_link;      // of that part, to recognise it by
  std::size_t gaps = 0;    // entries before that part that have been freed since
  std::size_t in_use = 0;  // entries at the start of that part that are known to be in use
};

// Where a walk along a bucket chain, for a part of some size, went on from a page that it passed.
struct chain_landing {
  dbkey page = 0;
  std::uint64_t steps = 0;
};

// By page and part size.
using landing_map =
    std::unordered_map<std::uint64_t, chain_landing, std::hash<std::uint64_t>, std::equal_to<>,
                       zone_allocator<std::pair<const std::uint64_t, chain_landing>>>;

struct cs_handle {
  dos::owned_journal journal;  // outlives the areas, whose writes go through it
  // A unit could not be taken back. It is left in the journal for recovery, and nothing more is
  // written.
  bool undo_failed = false;
  // A unit under a page cache was taken back, so what the program was told since the flush before
  // it, such as the dbkeys of new records, no longer holds. No change is made until the handle
  // reads the files afresh (`cs_lockwriter`).
  bool unit_lost = false;
  // Units that the caller holds open over several updates (`cs_openunit`), and whether the unit
  // that they hold was taken back since the outermost of them was opened.
  int held_units = 0;
  bool held_unit_lost = false;
  zone_vector<cs_area> areas;  // in chain order
  std::size_t page_size = 0;
  std::uint32_t slots_per_page = 0;
  std::uint32_t bucket_count = 0;

  dbkey fill_page = 0;  // the base of the page that takes the next empty bucket
  int fill_factor = 0;

  page_buffer read_buffer;
  cs_page read_view;  // a page read where it lies in its file
  page_cache cache;
  pending_changes pending;
  unit_beginning unit_start;
  type_table types;
  dbkey_map<link_hint> link_hints;
  landing_map chain_landings;

  bool direct = true;  // clear it, between two operations, for transaction mode
  bool in_transaction = false;
  bool keep_mode = false;
  int lock_attempts = 0;
  int lock_conflicts = 0;  // page locks refused since the last commit or rollback
  bool has_writer_lock = false;
  // The journal's lock is held for changes that only the page cache holds, until its flush.
  bool held_for_cache = false;
  // The journal's lock is held for the update under way, which took it before it read anything,
  // or in transaction mode for the transaction, from its first update to its commit or rollback.
  bool held_for_update = false;
  bool held_for_transaction = false;
  // In transaction mode the transaction holds its unit of work open (`cs_openunit`) from
  // `cs_begin` on, so that nothing within it ends the unit early.
  bool holds_transaction_unit = false;

  std::uint8_t validity = 0;
  cs_handle* next_open = nullptr;
};

// The program's open databases, chained by `next_open`.
inline cs_handle* open_databases = nullptr;

inline bool has_cache(const cs_handle* db) { return db->cache.capacity != 0; }

inline bool is_modified(const cs_held& held) { return held.state.modified.end != 0; }

// Whether changes wait for the caller's commit. In direct mode a transaction has no effect.
inline bool awaits_commit(const cs_handle* db) { return !db->direct && db->in_transaction; }

inline dbkey page_base(const cs_handle* db, dbkey key) { return key - key % db->slots_per_page; }

// The start of every public operation: refuses a null handle or bad arguments (`bad_argument`) and
// a handle that is not open (`invalid`), or else clears the status.
inline bool cs_enter(const cs_handle* db, bool arguments_ok = true) {
  if (db == nullptr || !arguments_ok) return fail(cs_code::bad_argument);
  if (db->validity != validity_byte) return fail(cs_code::invalid);
  cs_status = cs_code::ok;
  return true;
}

// The same for an operation that needs a descriptor.
inline bool cs_enter_typed(const cs_handle* db, const cs_typedesc* type, bool arguments_ok = true) {
  if (db == nullptr || type == nullptr || !arguments_ok) return fail(cs_code::bad_argument);
  if (type->validity != validity_byte) return fail(cs_code::invalid);
  return cs_enter(db);
}

// Stored names end in a NUL, so they cannot hold one.
inline bool is_valid_name(std::string_view name) {
  return !name.empty() && name.find('\0') == std::string_view::npos;
}

}  // namespace qrx
