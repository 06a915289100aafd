/*
 * Resolves a typed directory to its full path and checks that it can be used, asking the user
 * before one is made. final_directory settles the spelling; ensure_directory then tests the drive,
 * wildcards and existence in that order, so nothing is created on a path that failed an earlier
 * test. A drive alone or a root takes a branch of its own and is never created.
 */
#include "partition/directories.h"

#include <algorithm>

#include "partition/dialogs.h"
#include "partition/program.h"
#include "partition/refusal.h"
#include "platform/dos/directory.h"
#include "platform/dos/drives.h"
#include "platform/dos/paths.h"
#include "platform/gui/windows.h"
#include "support/kr_text.h"

namespace qrx {
namespace {

// "D:"
std::string drive_of(std::string_view path) { return std::string(path.substr(0, 2)); }

std::string root_of(std::string_view path) { return drive_of(path) + '\\'; }

bool is_drive_or_root(std::string_view path) {
  return dos::has_drive(path) && (path == drive_of(path) || path == root_of(path));
}

// Reads the first character unchecked, so the path must not be empty; check_drive has found a
// drive in it by then.
bool is_diskette(std::string_view path) {
  return to_upper(path[0]) == 'A' || to_upper(path[0]) == 'B';
}

std::string without_final_separator(std::string_view path) {
  const std::string_view bare = trim_end(path, "\\/");
  const bool is_root = bare.empty() || is_drive_or_root(bare);
  return std::string(is_root ? path.substr(0, bare.size() + 1) : bare);
}

}  // namespace

// Only the last component of a missing directory is put in small letters: D:\MDB\NEW becomes
// D:\MDB\new.
std::string final_directory(std::string_view typed) {
  std::string path = without_final_separator(dos::full_path(typed).value_or(std::string(typed)));
  if (dos::is_directory(path)) return path;
  return std::string(dos::directory_prefix(path)) + lower_case(dos::base_name(path));
}

std::string directory_of(std::string_view path) {
  return without_final_separator(dos::directory_prefix(path));
}

bool check_drive(std::string_view path, std::string_view message) {
  if (!dos::has_drive(path) || !dos::is_directory(root_of(path))) return refuse("%s", message);
  return dos::can_enter(root_of(path)) || (!is_diskette(path) && refuse("%s", message));
}

bool ensure_directory(std::string_view path, std::string_view drive_message,
                      std::string_view directory_message) {
  if (path.empty()) return false;
  if (is_drive_or_root(path)) return dos::is_directory(path);
  if (dos::has_drive(path) && !check_drive(path, drive_message)) return false;
  if (dos::has_wildcard(path)) return refuse("%s", directory_message);

  if (!directory_exists(path)) {
    if (!ask_to_create(path)) return false;
    gui::show_wait_cursor();
    if (!dos::make_directory(path) || !dos::commit_name(path))
      return refuse("%s", directory_message);
  }
  if (has_current_directory()) return true;
  gui::fatal_note(internal_error("Unable to get current directory."));
  end_program();
  return false;
}

bool directory_exists(std::string_view path) {
  return is_drive_or_root(path) ? dos::can_enter(path) : dos::is_directory(path);
}

bool has_current_directory() { return dos::is_directory(dos::current_directory()); }

std::optional<std::int64_t> disk_free_bytes(std::string_view path) {
  const std::uint64_t bytes = dos::free_bytes(path).value_or(0);
  if (bytes == 0) return std::nullopt;
  // Capped before the cast, since a count above INT64_MAX would come out negative.
  return static_cast<std::int64_t>(std::min<std::uint64_t>(bytes, INT64_MAX));
}

}  // namespace qrx
