#include "support/kr_files.h"

#include <algorithm>
#include <deque>
#include <limits>

#include "platform/dos/directory.h"
#include "platform/dos/drives.h"
#include "platform/dos/environment.h"
#include "platform/dos/paths.h"
#include "support/kr_text.h"

namespace qrx {
namespace {

// The names that a scan has yet to deliver.
using scan = std::deque<std::string>;

struct scans_under_way {
  scan files;
  scan directories;
};

scans_under_way& scans() {
  static scans_under_way state;
  return state;
}

bool is_plain_file(const dos::directory_entry& entry) { return !entry.is_directory; }

bool is_listed_directory(const dos::directory_entry& entry) {
  return entry.is_directory && !entry.name.starts_with('.');
}

scan start_scan(std::string_view pattern, bool (*is_wanted)(const dos::directory_entry&)) {
  scan names;
  for (dos::directory_entry& entry : dos::scan_directory(pattern)) {
    if (is_wanted(entry)) names.push_back(std::move(entry.name));
  }
  return names;
}

std::optional<std::string> next_name(scan& names) {
  if (names.empty()) return std::nullopt;
  std::string name = std::move(names.front());
  names.pop_front();
  return name;
}

bool holds(std::string_view directory, std::string_view file) {
  return std::ranges::any_of(dos::scan_directory(dos::join_path(directory, file)), is_plain_file);
}

std::string on_drive(int drive, std::string_view path) {
  return std::string{dos::drive_letter(drive), ':'}.append(path);
}

// An entry that starts at a drive's root keeps its spelling.
std::optional<std::string> absolute_directory(std::string_view entry) {
  if (entry.starts_with('\\')) return on_drive(kr_getdrive(), entry);
  if (dos::has_drive(entry) && entry.substr(2).starts_with('\\')) return std::string(entry);
  return dos::full_path(entry);
}

std::optional<std::string> directory_holding(std::string_view file, std::string_view variable) {
  if (holds(".", file)) return dos::current_directory();
  const std::string list = dos::environment(variable).value_or("");
  for (const std::string_view entry : split_words(list, ";")) {
    auto directory = absolute_directory(entry);
    if (directory && holds(*directory, file)) return directory;
  }
  return std::nullopt;
}

int drive_named_by(std::string_view path) {
  const int drive = path.empty() ? 0 : dos::drive_number(path.front());
  return drive != 0 ? drive : kr_getdrive();
}

}  // namespace

std::optional<std::string> kr_find_dir_on_path(std::string_view file, std::string_view variable,
                                               final_separator separator) {
  auto directory = directory_holding(file, variable);
  if (directory && separator == final_separator::added) return dos::join_path(*directory, "");
  return directory;
}

std::optional<std::string> kr_findfirst(std::string_view pattern) {
  scans().files = start_scan(pattern, is_plain_file);
  return kr_findnext();
}

std::optional<std::string> kr_findnext() { return next_name(scans().files); }

void kr_findclose() { scans().files.clear(); }

std::optional<std::string> kr_findfirst_dir(std::string_view pattern) {
  scans().directories = start_scan(pattern, is_listed_directory);
  return kr_findnext_dir();
}

std::optional<std::string> kr_findnext_dir() { return next_name(scans().directories); }

int kr_getdrive() { return dos::current_drive(); }

bool kr_setdrive(int drive) { return dos::select_drive(drive); }

std::optional<std::string> kr_getdcwd(int drive) { return dos::drive_directory(drive); }

bool kr_chdir(std::string_view path) {
  return dos::change_directory(on_drive(kr_getdrive(), path));
}

std::int32_t kr_disk_free(std::string_view path) {
  constexpr std::uint64_t most = std::numeric_limits<std::int32_t>::max();
  const auto available = dos::free_bytes(on_drive(drive_named_by(path), ""));
  return static_cast<std::int32_t>(std::min(available.value_or(0), most));
}

std::optional<std::string> kr_volume_label(std::string_view path) {
  return dos::volume_label(drive_named_by(path));
}

}  // namespace qrx
