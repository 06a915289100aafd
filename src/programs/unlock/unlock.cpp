#include "programs/unlock/unlock.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "engine/cs_area_rules.h"
#include "platform/dos/directory.h"
#include "platform/dos/journal.h"
#include "platform/dos/paths.h"
#include "platform/task/command_line.h"

namespace qrx {
namespace {

// What this tool needs of the area header; see docs/file-format.md.
constexpr std::size_t header_size = 288;
constexpr std::size_t hash_bytes_offset = 12;
constexpr std::size_t page_size_offset = 26;
constexpr std::size_t validity_offset = 286;
constexpr std::uint8_t validity_byte = 0xDB;
constexpr int min_page_size = 400;

constexpr std::uint8_t in_use_mark = '~';
constexpr std::uint8_t free_mark = ' ';

// The mark is the last byte of the header page. Only a first area, the one with a hash table, has
// one.
std::optional<std::int64_t> mark_offset(dos::file& area) {
  std::array<std::uint8_t, header_size> header{};
  if (!dos::read_at(area, 0, header)) return std::nullopt;
  const auto word_at = [&](std::size_t offset) {
    return static_cast<std::int16_t>(header[offset] | header[offset + 1] << 8);
  };
  const bool has_hash_table =
      word_at(hash_bytes_offset) != 0 || word_at(hash_bytes_offset + 2) != 0;
  const int page_size = word_at(page_size_offset);
  if (header[validity_offset] != validity_byte || !has_hash_table || page_size < min_page_size) {
    return std::nullopt;
  }
  return page_size - 1;
}

// The tool stands on the host layer and the area format alone, so it has its own few helpers.
std::string in_capitals(std::string_view text) {
  std::string capitals(text);
  for (char& c : capitals) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return capitals;
}

// The text in lines of at most 79 columns, broken at blanks where it can be.
std::string in_lines(std::string_view text) {
  constexpr std::size_t columns = 79;
  std::string lines;
  while (text.size() > columns) {
    std::size_t cut = text.rfind(' ', columns);
    if (cut == std::string_view::npos || cut == 0) cut = columns;
    lines.append(text.substr(0, cut)) += '\n';
    text.remove_prefix(cut);
    if (text.starts_with(' ')) text.remove_prefix(1);
  }
  return lines.append(text);
}

std::string first_area_file(std::string_view path) {
  const std::string_view name = dos::base_name(path);
  return std::string(dos::directory_prefix(path)).append(name.substr(0, name.rfind('.'))) + ".mdb";
}

int unlock(const std::string& path) {
  const std::string shown = in_capitals(path);
  if (!dos::is_file(path)) {
    std::printf("Maintenance Database(%s) does not exist\n", shown.c_str());
    return 1;
  }
  // What a writer that was ended left half done goes first, so that the mark is the last change.
  const dos::recovered recovered = dos::recover_journal(path, area_chain_rules());
  if (recovered.outcome == dos::recovery::unopened) {
    std::printf("Can not open the journal of Maintenance Database(%s)\n%s\n", shown.c_str(),
                in_lines(recovered.why).c_str());
    return 1;
  }
  if (recovered.outcome == dos::recovery::failed) {
    std::printf("Can not undo the interrupted change to Maintenance Database(%s)\n%s\n",
                shown.c_str(), in_lines(recovered.why).c_str());
    return 1;
  }
  if (recovered.outcome == dos::recovery::taken_back) {
    std::puts("The interrupted change to Maintenance Database was undone.");
  }
  const dos::owned_file area = dos::open_file(path);
  const lock_change change = area ? set_lock_byte(*area, lock_state::free) : lock_change::failed;
  if (change == lock_change::failed) {
    std::printf("Can not open Maintenance Database(%s)\n", shown.c_str());
    return 1;
  }
  if (change == lock_change::unwritten) {
    std::printf("Can not write the in-use mark of Maintenance Database(%s)\n%s\n", shown.c_str(),
                in_lines("Check the free space on its disk, and that this user may write the "
                         "file, then run qrxunlck again.")
                    .c_str());
    return 1;
  }
  std::puts(change == lock_change::changed ? "Maintenance Database unlocked."
                                           : "Maintenance Database is not locked.");
  return 0;
}

}  // namespace

lock_change set_lock_byte(dos::file& area, lock_state wanted) {
  const std::optional<std::int64_t> offset = mark_offset(area);
  std::array<std::uint8_t, 1> mark{};
  if (!offset || !dos::read_at(area, *offset, mark)) return lock_change::failed;

  const lock_state present = mark[0] == in_use_mark ? lock_state::in_use : lock_state::free;
  if (present == wanted) return lock_change::unchanged;
  mark[0] = wanted == lock_state::in_use ? in_use_mark : free_mark;
  return dos::write_at(area, *offset, mark) ? lock_change::changed : lock_change::unwritten;
}

int unlock_main(const task::start_values& start) {
  std::puts("This utility unlocks the Maintenance Database...\n");
  const auto arguments = task::split_arguments(start.command_line);
  if (arguments.size() != 1) {
    std::puts("Usage: qrxunlck [path]\\filename");
    return 1;
  }
  // The administration database has a journal too, which this tool takes back as well.
  const std::string name = in_capitals(dos::base_name(arguments[0]));
  if (!name.starts_with("REPOS") && !name.starts_with("TDX")) {
    std::puts("Maintenance Database name must be (REPOS)");
    return 1;
  }
  return unlock(first_area_file(arguments[0]));
}

}  // namespace qrx
