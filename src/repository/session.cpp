#include "repository/session.h"

#include "engine/cs_records.h"
#include "platform/dos/environment.h"
#include "repository/admin_data.h"
#include "repository/admin_model.h"
#include "repository/component_model.h"
#include "support/kr_memory.h"

namespace qrx {
namespace {

owned_session session_on(std::string_view admin_name) {
  cs_database admin = cs_open(admin_name);
  if (!admin) return nullptr;
  return owned_session(zone_new<repository_session>(std::move(admin)));
}

cs_database open_components(cs_handle* admin) {
  const dbkey parameter = cs_find(admin, admin_schema.GlobalParameter, component_path_parameter);
  const std::optional<std::string> path = read_admin_value(admin, parameter);
  return path ? cs_open(*path) : nullptr;
}

bool close_if_open(cs_database& db) { return !db || cs_close(db.release()); }

}  // namespace

bool close_repository(repository_session* session) {
  if (session == nullptr) return false;
  const bool admin_closed = close_if_open(session->admin);
  const bool components_closed = close_if_open(session->components);
  zone_delete(session);
  return admin_closed && components_closed;
}

std::string get_repository_name() { return dos::environment("TDX").value_or("TDX"); }

owned_session open_repository(std::string_view name) {
  return open_repository(name, [](cs_handle* /*db*/) { return true; });
}

owned_session open_repository(std::string_view name, const std::function<bool(cs_handle*)>& admit) {
  owned_session session = session_on(name);
  if (!session || !open_admin_model(session->admin.get())) return nullptr;
  session->components = open_components(session->admin.get());
  cs_handle* db = session->components.get();
  if (db == nullptr || !admit(db) || !open_component_model(db)) return nullptr;
  return session;
}

owned_session open_admin_repository(std::string_view name) {
  owned_session session = session_on(name);
  if (session) open_admin_model(session->admin.get());  // the types that are there can be used
  return session;
}

bool reopen_component_model(repository_session* session) {
  if (session == nullptr || !session->components) return false;
  open_component_model(session->components.get());
  return true;
}

bool begin_whole_step(repository_session* session) {
  return session != nullptr && cs_openunit(session->components.get());
}

bool end_whole_step(repository_session* session, unit_ending ending) {
  return session != nullptr && cs_closeunit(session->components.get(), ending) &&
         ending == unit_ending::keep;
}

}  // namespace qrx
