// A repository is two databases: the administration database, which has the repository's name, and
// the component database, which the administration database's parameter DBPATH names.
//
// Opening a repository fills the program-wide `admin_schema` and `component_schema`, so a program
// works with one repository at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/cs_database.h"
#include "engine/cs_journal.h"
#include "platform/owner.h"
#include "support/kr_tree.h"

namespace qrx {

struct user_info {
  std::string description;
  std::string password;
  std::string security_level;
  std::string development_path;
};

struct repository_session {
  cs_database admin;
  cs_database components;  // null in a session from `open_admin_repository`

  // Filled by `login_user`.
  std::string user_name;
  std::optional<user_info> user;
  dbkey user_record = 0;
  kr_tree parameters;  // name -> value text
  kr_tree services;    // script name -> `script_entry`
};

// Closes both databases and frees the session. False for null, and when a database could not be
// written to the end.
bool close_repository(repository_session* session);

using owned_session = owner<repository_session, close_repository>;

// The variable TDX, else "TDX".
std::string get_repository_name();

// The first account of a new repository.
struct administrator_account {
  std::string name = "KOLTRIB";
  std::string password;
};

// These give null on failure, and then leave no database open. Creation replaces files of those
// names, but writes nothing when `check_creation` finds an obstacle.
owned_session create_repository(std::string_view admin_name, std::string_view component_name,
                                std::int32_t planned_records,
                                const administrator_account& administrator);
owned_session open_repository(std::string_view name);
owned_session open_admin_repository(std::string_view name);

// For a writer, which must have its lock before it reads pages that another writer may be changing:
// `admit` gets the component database before the model is looked up, and may refuse it.
owned_session open_repository(std::string_view name, const std::function<bool(cs_handle*)>& admit);

// Fills `component_schema` again from the session's component database.
bool reopen_component_model(repository_session* session);

// Holds one unit of the component database's journal open over the work that follows, until the
// matching `end_whole_step`: for work on the repository that must happen whole or not at all, such
// as the unload of one file. A program that is cut short meanwhile, by a kill or a failed write,
// leaves the database as it was before (the next writer or `qrxunlck` puts it back), and a failed
// write takes back all of it at once. Under a page cache the unit still runs from one flush to the
// next. See `cs_openunit`.
bool begin_whole_step(repository_session* session);

// Ends what `begin_whole_step` began: the changes stay, or all of them are taken back. False when
// they did not stay: the step was taken back, or its end could not be written and the files are as
// they were before; with `take_back`, also when they could not be put back, and then the unit is
// left for recovery.
bool end_whole_step(repository_session* session, unit_ending ending);

}  // namespace qrx
