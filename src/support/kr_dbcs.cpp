#include "support/kr_dbcs.h"

#include "support/kr_text.h"

namespace qrx {
namespace {

std::string with_letters_changed(std::string_view text, char (*change)(char)) {
  std::string changed(text);
  for (std::size_t i = 0; i < text.size(); i += character_size(text[i])) {
    changed[i] = change(text[i]);
  }
  return changed;
}

}  // namespace

int kr_strncmp(optional_text a, optional_text b, std::size_t length) {
  if (!a || !b) return missing_text;
  const int order = a->substr(0, length).compare(b->substr(0, length));
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

int kr_strnicmp(optional_text a, optional_text b, std::size_t length) {
  if (!a || !b) return missing_text;
  return kr_strncmp(kr_strupr(*a), kr_strupr(*b), length);
}

int kr_strcmp(optional_text a, optional_text b) { return kr_strncmp(a, b, std::string_view::npos); }

int kr_stricmp(optional_text a, optional_text b) {
  return kr_strnicmp(a, b, std::string_view::npos);
}

int kr_strcmpi(optional_text a, optional_text b) { return kr_stricmp(a, b); }

std::string kr_strupr(std::string_view text) { return with_letters_changed(text, to_upper); }

std::string kr_strlwr(std::string_view text) { return with_letters_changed(text, to_lower); }

std::optional<std::size_t> kr_strstr(std::string_view text, std::string_view part) {
  if (part.empty()) return 0;
  for (std::size_t i = 0; i < text.size(); i += character_size(text[i])) {
    if (text.substr(i).starts_with(part)) return i;
  }
  return std::nullopt;
}

bool kr_isdbcsboundary(std::string_view text, std::ptrdiff_t offset) {
  if (offset < 0) return false;
  const std::string_view before = text.substr(0, static_cast<std::size_t>(offset));
  return character_start_from(before, 0, before.size()) == before.size();
}

std::size_t character_start_from(std::string_view text, std::size_t known_start,
                                 std::size_t offset) {
  std::size_t start = known_start;
  while (start < offset) start += character_size(text[start]);
  return start;
}

}  // namespace qrx
