#include "engine/cs_transactions.h"

#include <vector>

#include "engine/cs_buckets.h"
#include "engine/cs_held_pages.h"
#include "engine/cs_journal.h"
#include "engine/cs_pending.h"
#include "engine/cs_record_parts.h"

namespace qrx {
namespace {

// A changed page belongs to the open transaction, and goes when that ends.
bool stop_keeping(cs_handle* db, dbkey key) {
  cs_held* held = cs_findheld(db, page_base(db, key));
  if (held == nullptr) return true;
  held->state.keep = false;
  return is_modified(*held) || cs_releasepage(db, *held);
}

// The pages of the record's parts, and those after its own in its chain.
std::optional<std::vector<dbkey>> pages_of_record(cs_handle* db, dbkey record) {
  std::vector<dbkey> pages;
  const auto first = cs_getslot(db, record);
  const auto note_page = [&](const record_part& part) {
    pages.push_back(part.key);
    return true;
  };
  if (!first || !visit_parts(db, *first, note_page)) return std::nullopt;
  cycle_guard guard;
  for (dbkey base = page_base(db, record);;) {
    const cs_page* page = get_chain_page(db, base);
    if (page == nullptr) return std::nullopt;
    base = trailer(*page);
    if (base == 0) return pages;
    if (!step_to(guard, base)) return std::nullopt;
    pages.push_back(base);
  }
}

}  // namespace

namespace {

// The unit of work that the transaction held open ends; what it changed stays, or was taken back
// already. Under a page cache the unit runs on to the next flush.
bool end_transaction_unit(cs_handle* db, unit_ending ending) {
  bool ended = true;
  if (std::exchange(db->holds_transaction_unit, false)) {
    ended = cs_closeunit(db, has_cache(db) ? unit_ending::keep : ending);
  }
  release_after_transaction(db);
  return ended;
}

}  // namespace

bool cs_begin(cs_handle* db) {
  if (!cs_enter(db)) return false;
  if (db->in_transaction) {
    record_status(cs_code::transaction_active);
    return true;
  }
  db->in_transaction = true;
  // Nothing in the transaction, an added area say, ends its unit before the commit.
  if (!db->direct && cs_openunit(db)) db->holds_transaction_unit = true;
  return true;
}

bool cs_commit(cs_handle* db) {
  if (!cs_enter(db)) return false;
  if (!db->in_transaction) return fail(cs_code::no_transaction);
  db->in_transaction = false;
  if (db->direct) return end_transaction_unit(db, unit_ending::keep);
  if (db->lock_conflicts != 0) {
    drop_pending_changes(db);
    end_transaction_unit(db, unit_ending::take_back);
    cs_status = cs_code::ok;
    return fail(cs_code::locked);
  }
  if (!db->pending.ever_held) {
    end_transaction_unit(db, unit_ending::keep);
    return fail(cs_code::no_held_pages);
  }
  if (db->journal == nullptr) {
    const bool written = cs_flushheld(db, after_failed_write::carry_on);
    end_transaction_unit(db, unit_ending::keep);
    return written;
  }
  // A commit that cannot write all its pages writes none.
  if (cs_flushheld(db, after_failed_write::carry_on)) {
    if (end_transaction_unit(db, unit_ending::keep)) return true;
  }
  const cs_code reason = cs_status;
  drop_pending_changes(db);
  end_transaction_unit(db, unit_ending::take_back);
  cs_status = cs_code::ok;
  return fail(reason);
}

bool cs_rollback(cs_handle* db) {
  const cs_code reason = cs_status;
  if (!cs_enter(db)) return false;
  db->in_transaction = false;
  if (!db->direct) {
    drop_pending_changes(db);
    end_transaction_unit(db, unit_ending::take_back);
  }
  // A failed release tells more than the reason for the rollback, which is kept otherwise.
  const bool clean = cs_status == cs_code::ok;
  if (clean) cs_status = reason;
  return clean;
}

bool cs_clearconflict(cs_handle* db) {
  if (!cs_enter(db)) return false;
  db->lock_conflicts = 0;
  return true;
}

hold_test cs_isheld(cs_handle* db, dbkey record) {
  if (!cs_enter(db, record != 0)) return hold_test::failed;
  return cs_findheld(db, page_base(db, record)) != nullptr ? hold_test::held : hold_test::not_held;
}

bool cs_releaserec(cs_handle* db, dbkey record) {
  if (!cs_enter(db, record != 0)) return false;
  db->keep_mode = false;
  db->link_hints.clear();
  const auto pages = pages_of_record(db, record);
  if (!pages) return false;
  for (const dbkey page : *pages) stop_keeping(db, page);
  return cs_status == cs_code::ok;
}

bool cs_releaseall(cs_handle* db) {
  if (!cs_enter(db)) return false;
  db->keep_mode = false;
  db->link_hints.clear();
  for (const auto& held : db->pending.held) held->state.keep = false;
  return cs_releaseheld(db, [](const cs_held& held) { return !is_modified(held); });
}

}  // namespace qrx
