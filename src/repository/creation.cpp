/*
 * Checks the names and the administrator of a new repository, then makes the administration
 * database and after it the component database. The checks come before the first file is created,
 * so a refused request leaves the disk as it was. `create_repository` makes both files under their
 * final names and then opens a session on them, while `create_repository_files` can write the
 * component database under one name and record another.
 */
#include "repository/creation.h"

#include "platform/dos/directory.h"
#include "platform/dos/drives.h"
#include "platform/dos/paths.h"
#include "repository/admin_data.h"
#include "repository/admin_model.h"
#include "repository/component_model.h"
#include "support/kr_text.h"

namespace qrx {
namespace {

constexpr std::int32_t planned_admin_records = 20000;

// Behind a drive, the separator must follow the colon at once: "C:\X" has its first one at index 2
// and is absolute, "C:X\Y" has it at index 3 and depends on the drive's current directory. Without
// a drive only a leading '/' counts.
bool is_absolute(std::string_view path) {
  if (!dos::has_drive(path)) return path.starts_with('/');
  return path.find_first_of("\\/") == 2;
}

// Only the base name is searched, so dots in the directories before it are allowed.
bool has_dot(std::string_view name) {
  return dos::base_name(name).find('.') != std::string_view::npos;
}

// Also when that file does not exist yet.
bool are_one_file(const std::string& a, const std::string& b) {
  // When the files themselves cannot be compared, their base names are compared without case and
  // then their directories. The added '.' turns a directory prefix into a path that exists, and an
  // empty prefix into the current directory.
  return dos::is_same_file(a, b) ||
         (equal_ignoring_case(dos::base_name(a), dos::base_name(b)) &&
          dos::is_same_file(std::string(dos::directory_prefix(a)) + '.',
                            std::string(dos::directory_prefix(b)) + '.'));
}

}  // namespace

std::string component_database_path(std::string_view component_name) {
  if (is_absolute(component_name)) return std::string(component_name);
  // A rooted name that is not absolute still depends on the current drive or directory, so it is
  // expanded now. If that fails, the name is kept as given.
  if (dos::is_rooted(component_name)) {
    return dos::full_path(component_name).value_or(std::string(component_name));
  }
  return dos::join_path(dos::current_directory(), component_name);
}

bool is_valid_password(std::string_view password) {
  return !password.empty() && password.size() <= max_password;
}

creation_obstacle check_creation(std::string_view admin_name, std::string_view component_name,
                                 const administrator_account& administrator) {
  using enum creation_obstacle;
  if (dos::base_name(admin_name).empty() || dos::base_name(component_name).empty() ||
      administrator.name.empty()) {
    return missing_name;
  }
  if (has_dot(admin_name) || has_dot(component_name)) return dot_in_name;
  // Compared as the file names that the engine makes of them, not as they were typed.
  if (are_one_file(cs_filename(admin_name), cs_filename(component_name))) return same_file;
  // Tested before the path, so a directory that is too long by itself is reported as such. It
  // counts even when the component name is absolute.
  if (dos::current_directory().size() > max_admin_value) return directory_too_long;
  if (component_database_path(component_name).size() > max_admin_value) return path_too_long;
  return is_valid_password(administrator.password) ? none : bad_password;
}

// Each database is closed before the next is made, because the engine takes no page size while one
// is open.
bool create_repository_files(std::string_view admin_file, std::string_view component_file,
                             std::string_view component_name, std::int32_t planned_records,
                             const administrator_account& administrator) {
  // The check sees `component_name`, not `component_file`; that the latter differs from
  // `admin_file` is the caller's duty.
  if (planned_records < 1 ||
      check_creation(admin_file, component_name, administrator) != creation_obstacle::none) {
    return false;
  }

  // Others get no access, because it holds the passwords.
  cs_database admin =
      cs_create(admin_file, planned_admin_records, dos::file_access::owner_and_group);
  // `release` gives the handle to `cs_close`, whose result counts: a database that cannot be
  // closed properly is a failed creation, and the second one is then not begun.
  if (!admin || !define_admin_model(admin.get(), admin_file, component_name, administrator) ||
      !cs_close(admin.release())) {
    return false;
  }

  cs_database components = cs_create(component_file, planned_records);
  return components && define_component_model(components.get()) && cs_close(components.release());
}

owned_session create_repository(std::string_view admin_name, std::string_view component_name,
                                std::int32_t planned_records,
                                const administrator_account& administrator) {
  if (!create_repository_files(admin_name, component_name, component_name, planned_records,
                               administrator)) {
    return nullptr;
  }
  return open_repository(admin_name);
}

}  // namespace qrx
