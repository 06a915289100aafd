#include "repository/admin_content.h"

#include <algorithm>

#include "engine/cs_links.h"
#include "engine/cs_records.h"
#include "platform/dos/drives.h"
#include "platform/dos/stream.h"
#include "repository/admin_data.h"
#include "repository/admin_model.h"
#include "support/kr_files.h"
#include "support/kr_text.h"

namespace qrx {
namespace {

const auto& model = admin_schema;

constexpr char initial_mode = 'S';
constexpr char initial_script_kind = 'S';

struct initial_script {
  std::string_view name;
  std::string_view service_file;
};

constexpr initial_script initial_scripts[] = {
    {initial_load_script, "initial.svc"},
    {"CheckOut", "checkOut.svc"},
    {"CheckIn", "checkIn.svc"},
    {"Cancel", "cancel.svc"},
    {"Delete", "delete.svc"},
    {"Missing Components Report", "missing.svc"},
    {"Unreferenced Components Report", "unref.svc"},
    {"Unresolved Objects Report", "unreslv.svc"},
    {"Unknown Objects Report", "unknown.svc"},
};

struct initial_loader {
  std::string_view name;
  std::string_view description;
};

constexpr initial_loader initial_loaders[] = {
    {"QRXCOB", "IBM COBOL (QRXCOB)"},     {"QRXBMS", "CICS BMS Loader (QRXBMS)"},
    {"QRXJCL", "OS/JCL Loader (QRXJCL)"}, {"QRXCIC", "CICS Tables Loader (QRXCIC)"},
    {"QRXDB2", "DB2 Loader (QRXDB2)"},    {"QRXPSB", "PSB Loader (QRXPSB)"},
    {"QRXDBD", "DBD Loader (QRXDBD)"},    {"QRXMFS", "MFS Loader (QRXMFS)"},
    {"QRXTXT", "TEXT (QRXTXT)"},          {"QRXRDO", "CICS RDO Loader (QRXRDO)"},
};

// A store that fails gives dbkey 0, which `cs_relate` refuses. So where a new record is related at
// once, the result of that tells for both.

// Gives the administrator's security level.
dbkey store_administrator(cs_handle* db, const administrator_account& administrator) {
  const user_record data = encode_user({.description = "ADMINISTRATOR",
                                        .password = administrator.password,
                                        .development_path = dos::current_directory()});
  const dbkey user = cs_store(db, model.User, upper_case(administrator.name), data);
  const dbkey level = cs_store(db, model.SecurityLevel, superuser_level,
                               encode_admin_value("Administrator security level"));
  return cs_relate(db, model.isAuthorizedTo, level, user) ? level : 0;
}

bool store_system_settings(cs_handle* db) {
  const system_record data = encode_system_settings({.mode = initial_mode});
  return cs_store(db, model.TRAMONTEX, system_settings_name, data) != 0;
}

dbkey store_first_state(cs_handle* db, dbkey superuser) {
  const dbkey state = cs_store(db, model.State, "DEVELOPMENT");
  const dbkey first_state = cs_store(db, model.TRAMONTEX, first_state_name);
  const bool linked = cs_relate(db, model.reservedBy, state, first_state) &&
                      cs_relate(db, model.isEnabledFor, state, superuser);
  return linked ? state : 0;
}

bool store_scripts(cs_handle* db, dbkey state) {
  const dbkey fixed_service = cs_store(db, model.TRAMONTEX, fixed_service_name);
  return std::ranges::all_of(initial_scripts, [&](const initial_script& initial) {
    const script_record data =
        encode_script({.service_file = initial.service_file, .kind = initial_script_kind});
    const dbkey script = cs_store(db, model.Script, initial.name, data);
    return cs_relate(db, model.canExecute, state, script) &&
           (initial.name != initial_load_script ||
            cs_relate(db, model.reservedBy, script, fixed_service));
  });
}

bool store_loaders(cs_handle* db) {
  return std::ranges::all_of(initial_loaders, [&](const initial_loader& loader) {
    return cs_store(db, model.ORVALoader, loader.name, encode_loader(loader.description)) != 0;
  });
}

// The file is optional, and so is each name in it.
void store_panels(cs_handle* db, dbkey superuser) {
  constexpr std::string_view file_name = "panels.dat";
  constexpr std::size_t max_line = 127;
  const auto directory = kr_find_dir_on_path(file_name, "PATH", final_separator::added);
  if (!directory) return;
  const dos::stream file =
      dos::open_stream(*directory + std::string(file_name), dos::stream_mode::read);
  if (!file) return;

  while (const auto line = dos::read_text_line(file.get(), max_line)) {
    const std::string_view name = trim_end(*line, " \t\n");
    if (name.empty() || cs_find(db, model.Panel, name) != 0) continue;
    cs_relate(db, model.isEnabledFor, cs_store(db, model.Panel, name), superuser);
  }
}

bool store_global_parameter(cs_handle* db, std::string_view name, std::string_view value) {
  return cs_store(db, model.GlobalParameter, name, encode_admin_value(value)) != 0;
}

}  // namespace

bool store_admin_content(cs_handle* db, std::string_view component_path,
                         const administrator_account& administrator) {
  const dbkey superuser = store_administrator(db, administrator);
  if (superuser == 0 || !store_system_settings(db)) return false;
  const dbkey state = store_first_state(db, superuser);
  if (state == 0 || !store_scripts(db, state) || !store_loaders(db)) return false;
  store_panels(db, superuser);

  const std::string here = dos::current_directory();
  return store_global_parameter(db, component_path_parameter, component_path) &&
         store_global_parameter(db, source_path_parameter, here) &&
         store_global_parameter(db, service_path_parameter, here);
}

}  // namespace qrx
