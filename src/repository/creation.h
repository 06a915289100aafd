// What must hold before `create_repository` writes anything.
#pragma once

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

}  // namespace qrx
