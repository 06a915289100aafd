#include "repository/preload.h"

#include "engine/cs_records.h"
#include "platform/dos/stream.h"
#include "repository/record_access.h"
#include "support/kr_error.h"
#include "support/kr_files.h"
#include "support/kr_text.h"

namespace qrx {
namespace {

constexpr std::size_t max_line = 80;  // a longer one is read as several
constexpr std::string_view type_marker = "ENTITY:";

std::string_view first_word(std::string_view text) {
  constexpr std::string_view separators = " \t\n";
  text = trim_start(text, separators);
  return text.substr(0, text.find_first_of(separators));
}

void preload_line(cs_handle* db, std::string_view line, entity_type_handle& selected) {
  if (line.starts_with('!')) return;
  if (const std::size_t marker = line.find(type_marker); marker != std::string_view::npos) {
    const std::string_view name = first_word(text_after(line.substr(marker), ' ').value_or(""));
    if (!name.empty()) selected = find_entity_type(db, name);
    return;
  }
  const std::string_view key = first_word(line);
  if (selected != nullptr && !key.empty() && cs_find(db, selected, key) == 0) {
    cs_store(db, selected, key);
  }
}

}  // namespace

bool preload_component_database(cs_handle* db) {
  if (db == nullptr) return false;
  const auto directory = kr_find_dir_on_path("QRXCRTDB.EXE", "PATH", final_separator::added);
  if (!directory) return false;

  const std::string path = *directory + "VELDA.DAT";
  const dos::stream file = dos::open_stream(path, dos::stream_mode::read);
  if (!file) {
    print_console("Can't open the file: %s\n", {path});
    return false;
  }
  entity_type_handle selected = nullptr;
  while (const auto line = dos::read_text_line(file.get(), max_line)) {
    preload_line(db, *line, selected);
  }
  return std::ferror(file.get()) == 0;
}

}  // namespace qrx
