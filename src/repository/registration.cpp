#include "repository/registration.h"

#include "engine/cs_links.h"
#include "engine/cs_records.h"
#include "platform/dos/paths.h"
#include "repository/admin_operation.h"
#include "repository/admin_queries.h"
#include "repository/navigation.h"
#include "repository/service_helpers.h"
#include "repository/source_files.h"

namespace qrx {
namespace {

const auto& model = admin_schema;

struct file_move {
  const repository_session& session;
  cs_handle* db;
  std::string_view state;  // empty to end the registration
  std::string_view file;
  std::string_view file_type;
  std::string_view log_file;
};

bool report_refusal(std::string_view log_file, std::string_view format,
                    format_arguments arguments = {}) {
  service_report(log_file, format, arguments);
  return false;
}

bool may_leave(const file_move& move, dbkey view) {
  const std::optional<std::string> key = read_record_key(move.db, view);
  if (!key) return false;
  const std::optional<std::string_view> state = state_of_view(*key, move.session.user_name);
  return state && (move.state.empty() || *state != move.state);
}

bool drop_if_empty(cs_handle* db, dbkey view) {
  const dbkey_list files = related(db, view, model.isCollectionFor);
  return !files.failed() && (!files.empty() || cs_deletepos(db, view));
}

// Stores the file first when `file` is 0.
bool put_into_view(const file_move& move, dbkey file, dbkey view) {
  const bool is_new = file == 0;
  if (is_new && is_key_free(move.db, model.SourceFile, move.file)) {
    file = cs_store(move.db, model.SourceFile, move.file, encode_registration(move.file_type));
  }
  if (file == 0) return report_refusal(move.log_file, "Unable to get the source file key.\n");
  if (cs_relate(move.db, model.hasCollection, file, view)) return true;
  if (is_new) cs_deletepos(move.db, file);
  return report_refusal(move.log_file, "Unable to relate file to user.\n");
}

bool enter_state(const file_move& move, dbkey file, dbkey state) {
  cs_handle* db = move.db;
  const std::string key = user_view_key(move.session.user_name, move.state);
  const dbkey view = is_key_free(db, model.UserView, key)
                         ? cs_store(db, model.UserView, key)
                         : find_admin_record(db, model.UserView, key);
  if (view == 0) return false;

  const dbkey user = find_admin_record(db, model.User, move.session.user_name);
  const bool entered = relate_once(db, model.hasArea, user, view) != relate_result::failed &&
                       relate_once(db, model.hasActive, view, state) != relate_result::failed &&
                       put_into_view(move, file, view);
  if (!entered) drop_if_empty(db, view);
  return entered;
}

// The file enters its new view before it leaves the old one, so that it is never in none.
bool carry_out(const file_move& move) {
  cs_handle* db = move.db;
  const dbkey state = find_admin_record(db, model.State, move.state);
  if (state == 0 && !move.state.empty()) {
    return report_refusal(move.log_file, "Invalid state name given.\n");
  }
  const dbkey file = find_admin_record(db, model.SourceFile, move.file);
  if (file == 0) return state != 0 && enter_state(move, file, state);

  const dbkey_list views = related(db, file, model.hasCollection);
  const dbkey old_view = views.first();
  if (views.failed() || (old_view != 0 && !may_leave(move, old_view))) return false;

  if (state == 0) return cs_deletepos(db, file) && (old_view == 0 || drop_if_empty(db, old_view));
  if (!enter_state(move, file, state)) return false;
  return old_view == 0 ||
         (cs_unrel(db, model.hasCollection, file, old_view) && drop_if_empty(db, old_view));
}

}  // namespace

bool register_source_file(repository_session* session, std::string_view file_type,
                          std::string_view file, std::string_view log_file) {
  if (session == nullptr || file_type.empty() || file.empty()) {
    return report_refusal(log_file, "Invalid database or file type or file name.\n");
  }
  const std::string_view name = dos::base_name(file);
  if (is_loaded_unregistered(session, name)) {
    return report_refusal(log_file, "File %s already in Maintenance Database\n", {name});
  }
  const std::optional<std::string> state = get_reserved_name(session, first_state_name);
  if (!state) return report_refusal(log_file, "Unable to get the system fixed STATE name.\n");
  return move_source_file(session, move_kind::checked, *state, name, file_type, log_file);
}

bool move_source_file(repository_session* session, move_kind kind, std::string_view state,
                      std::string_view file, std::string_view file_type,
                      std::string_view log_file) {
  if (session == nullptr || file.empty()) {
    return report_refusal(log_file, "Invalid database or file name.\n");
  }
  if (session->user_name.empty()) return report_refusal(log_file, "Invalid user login name.\n");
  if (kind == move_kind::checked) {
    if (state.empty()) return report_refusal(log_file, "Invalid state name to move around.\n");
    if (file_type.empty()) return report_refusal(log_file, "Invalid file type given.\n");
  }
  const file_move move{*session, session->admin.get(), state, file, file_type, log_file};
  return in_transaction(move.db, [&] { return carry_out(move); });
}

}  // namespace qrx
