/*
 * Splits and joins paths by looking for separators and drive colons in the text; the returned
 * views point into the caller's characters, which must outlive them.
 */
#include "platform/dos/paths.h"

namespace qrx::dos {

std::string_view directory_prefix(std::string_view path) {
  const std::size_t last = path.find_last_of("\\/:");
  // "C:\DOS\A.TXT" gives "C:\DOS\", "C:A.TXT" gives "C:", and a bare name gives an empty prefix.
  return path.substr(0, last == std::string_view::npos ? 0 : last + 1);
}

std::string_view base_name(std::string_view path) {
  return path.substr(directory_prefix(path).size());
}

std::string_view stem(std::string_view path) {
  const std::string_view name = base_name(path);
  // Without a dot, `find` returns `npos` and the whole name remains.
  return name.substr(0, name.find('.'));
}

std::string join_path(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (!path.empty() && !is_separator(path.back())) path += '\\';
  path += name;
  return path;
}

bool has_drive(std::string_view path) { return path.size() >= 2 && path[1] == ':'; }

bool is_rooted(std::string_view path) {
  return has_drive(path) || (!path.empty() && is_separator(path.front()));
}

bool has_wildcard(std::string_view path) {
  return path.find_first_of("*?") != std::string_view::npos;
}

}  // namespace qrx::dos
