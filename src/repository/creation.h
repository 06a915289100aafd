// Making a repository: what must hold before anything is written, and the two databases made
// under names of their own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "repository/session.h"

namespace qrx {

enum class creation_obstacle {
  none,
  missing_name,        // of a database or of the administrator
  dot_in_name,         // of a database
  same_file,           // both names lead to one file
  directory_too_long,  // the current directory does not fit into a parameter
  path_too_long,       // nor does the component database's path
  bad_password,
};

// Not empty, and short enough to be stored whole.
bool is_valid_password(std::string_view password);

// The first obstacle, in the order above.
creation_obstacle check_creation(std::string_view admin_name, std::string_view component_name,
                                 const administrator_account& administrator);

// The value of DBPATH: a name for the component database that holds in every directory.
std::string component_database_path(std::string_view component_name);

// Makes the two databases of a repository under names of their own, from which they are renamed
// into place afterwards: the administration database as `admin_file`, the component database as
// `component_file`, two files that differ, and DBPATH names the component database as
// `component_name` will lead to it. Both are closed again. Creation replaces files of those
// names; on failure, what was written stays on disk.
bool create_repository_files(std::string_view admin_file, std::string_view component_file,
                             std::string_view component_name, std::int32_t planned_records,
                             const administrator_account& administrator);

}  // namespace qrx
