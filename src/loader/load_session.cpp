#include "loader/load_session.h"

#include <optional>
#include <string_view>
#include <utility>

#include "engine/cs_journal.h"
#include "engine/cs_writers.h"
#include "loader/messages.h"

namespace qrx {
namespace {

// The component database whose in-use mark this program has set, and the faults since.
cs_handle* marked_database = nullptr;
cs_fault_watch since_marked;

// A database that could not be read or written is not in use by another program. The program
// gives that cause once, for the file that it was working on (`database_fault`); with a page cache,
// the mark has then gone back with the rest of the work.
bool report_in_use(cs_handle* db, const cs_fault_watch& faults) {
  if (saw_fault(faults)) {
    kr_msg_withhold(message::database_in_use, severity::fatal);
  } else {
    kr_msg_log(message::database_in_use, severity::fatal, {cs_areafiles(db).front()});
  }
  return false;
}

// What keeps a writer out when its journal cannot be made or begun; nothing when that is not why.
std::optional<std::string_view> journal_trouble_text(cs_handle* db) {
  using enum dos::journal_trouble;
  switch (cs_journaltrouble(db)) {
    case disk_full:
      return "its disk is full";
    case not_writable:
      return "the directory, or the journal in it, may not be written by this user";
    case other:
      return "it could not be made, read or written";
    case none:
    case held_elsewhere:
    case left_unit:
      break;
  }
  return std::nullopt;
}

bool take_writer_lock(cs_handle* db, writer_claim claim) {
  const cs_fault_watch faults;
  const bool is_barred = claim == writer_claim::lock_and_mark && cs_isinuse(db);
  if (is_barred) return report_in_use(db, faults);
  if (cs_lockwriter(db)) return true;
  if (const auto trouble = journal_trouble_text(db)) {
    kr_msg_log(message::journal_unusable, severity::fatal, {cs_areafiles(db).front(), *trouble});
    return false;
  }
  return report_in_use(db, faults);
}

bool set_in_use_mark(cs_handle* db) {
  const cs_fault_watch faults;
  if (!cs_setinuse(db, true)) return report_in_use(db, faults);
  marked_database = db;
  since_marked = {};
  return true;
}

}  // namespace

load_session open_load_session(std::string_view repository_name, writer_claim claim) {
  const cs_fault_watch faults;
  bool is_free = true;
  owned_session session = open_repository(
      repository_name, [&](cs_handle* db) { return is_free = take_writer_lock(db, claim); });
  if (!session) {
    if (is_free && !saw_fault(faults)) {
      kr_msg_log(message::cannot_open_repository, severity::error, {repository_name});
      report_journal_refusal(severity::error);
    }
    return nullptr;
  }
  // A writer that met damage on the way would change what it cannot judge. Then, as when the
  // damage kept the repository shut, the program gives the cause (`database_fault`).
  if (saw_fault(faults)) return nullptr;
  if (claim == writer_claim::lock_and_mark && !set_in_use_mark(session->components.get())) {
    return nullptr;
  }
  return load_session(session.release());
}

bool close_load_session(repository_session* session) {
  const bool cleared = clear_in_use_mark();
  return (session == nullptr || close_repository(session)) && cleared;
}

bool clear_in_use_mark() {
  cs_handle* db = std::exchange(marked_database, nullptr);
  return db == nullptr || cs_setinuse(db, false) || report_in_use(db, since_marked);
}

}  // namespace qrx
