#include "platform/dos/environment.h"

#include <algorithm>
#include <cstdlib>

#include "platform/dos/drives.h"
#include "platform/dos/host_names.h"

namespace qrx::dos {
namespace {

std::string as_dos_directory(std::string_view entry) {
  // An empty entry in the host's PATH means the current directory.
  if (entry.empty()) return ".";
  if (entry.starts_with('/')) return from_host_path(entry);
  std::string relative(entry);
  std::ranges::replace(relative, '/', '\\');
  return relative;
}

std::string as_dos_list(std::string_view host_list) {
  std::string list;
  for (const std::string_view entry : split_at(host_list, ":")) {
    // In the list such an entry would read as two other directories.
    if (entry.find(';') != std::string_view::npos) continue;
    // Tests the list and not the position, so a skipped first entry leaves no leading ';'.
    if (!list.empty()) list += ';';
    list += as_dos_directory(entry);
  }
  return list;
}

}  // namespace

std::optional<std::string> environment(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return name == "PATH" ? as_dos_list(value) : value;
}

}  // namespace qrx::dos
