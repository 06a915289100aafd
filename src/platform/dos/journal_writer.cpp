// The journal's writer: the units of work of one program, and the records that guard their writes.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory_resource>
#include <utility>
#include <vector>

#include "platform/dos/drives.h"
#include "platform/dos/file_host.h"
#include "platform/dos/host_names.h"
#include "platform/dos/journal.h"
#include "platform/dos/journal_layout.h"
#include "platform/dos/journal_recovery.h"
#include "platform/dos/paths.h"
#include "platform/dos/saved_runs.h"

namespace qrx::dos {
namespace {

// Old bytes longer than this are written to the journal from where they lie, without a copy.
constexpr std::size_t longest_copied = 256;

struct pending_write {
  std::int64_t offset = 0;
  std::span<const std::uint8_t> bytes;
};

// A file that the open unit has written.
struct unit_file {
  explicit unit_file(std::pmr::memory_resource* pool) : saved(pool) {}

  file* open = nullptr;
  std::uint32_t place = 0;  // in the chain of areas
  std::int64_t old_length = 0;
  bool length_saved = false;
  saved_runs saved;
};

}  // namespace

struct journal {
  std::string host_path;
  std::string first_area;  // its host path
  area_rules rules;
  unsigned permissions = 0666;
  owned_file log;  // null until it is first needed
  bool held = false;
  bool locked = false;
  bool broken = false;
  journal_trouble trouble = journal_trouble::none;
  std::uint64_t unit = 0;  // the open one; 0 when none is
  std::uint64_t last_unit = 0;
  std::int64_t end = journal_header_size;  // where the next record goes
  bool first_area_named = false;           // the unit's first record is written
  // For the ranges, which each unit forgets at once. A unit's ranges seldom need more room.
  std::array<std::byte, 16384> pool_room{};
  std::pmr::monotonic_buffer_resource pool{pool_room.data(), pool_room.size()};
  std::vector<unit_file> files;
  std::vector<std::pair<const file*, std::uint32_t>> places;  // of the attached files
  std::vector<std::pair<std::uint32_t, std::string>> made;    // by the unit: places, host paths
  // The records that guard the write in progress: in `room`, but for long old bytes, which stay
  // where they lie, mostly in the mapping of the file that is to be written. Each of those comes
  // after the bytes of `room` before its place there.
  std::vector<std::uint8_t> room;
  std::size_t room_used = 0;
  std::vector<std::pair<std::size_t, std::span<const std::uint8_t>>> outside;
  // Of the old bytes that were not mapped; a copy's bytes stay where they are when it moves.
  std::vector<std::vector<std::uint8_t>> copies;
  std::vector<std::span<const std::uint8_t>> gathered;
  std::vector<std::pair<std::int64_t, std::int64_t>> runs;  // saved by the write in progress
  std::vector<pending_write> writes;  // that it makes once the batch is written
};

namespace {

void clear_batch(journal& log) {
  log.room_used = 0;
  log.outside.clear();
  log.copies.clear();
}

// What the host said of the call that failed last.
journal_trouble trouble_of_error(int error) {
  switch (error) {
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return journal_trouble::disk_full;
    case EACCES:
    case EPERM:
    case EROFS:
      return journal_trouble::not_writable;
    default:
      return journal_trouble::other;
  }
}

bool note_trouble(journal& log, journal_trouble trouble) {
  log.trouble = trouble;
  return false;
}

bool note_host_trouble(journal& log) { return note_trouble(log, trouble_of_error(errno)); }

bool open_log(journal& log) {
  if (log.log) return true;
  log.log = open_host_file_itself(log.host_path, true, log.permissions);
  if (log.log) return true;
  if (is_symbolic_link(log.host_path)) note_journal_refusal(link_refusal(log.host_path));
  return note_host_trouble(log);
}

enum class locking { failed, locked, locked_after_recovery };

// With the lock held: the numbers of the units, once a unit that a program that is gone left open
// is taken back. A journal of the earlier layout is begun anew only when no unit is open in it:
// this program cannot read that unit, and qrxunlck says what to do.
locking read_units(journal& log) {
  const auto header = read_header(*log.log);
  if (!header) return locking::failed;
  if (header->layout == journal_layout::current) {
    log.last_unit = std::max(header->last_unit, header->open_unit);
    if (header->open_unit == 0) return locking::locked;
    const recovered done = take_back_left_unit(*log.log, log.first_area, log.rules);
    note_journal_refusal(done.why);
    if (done.outcome == recovery::taken_back) return locking::locked_after_recovery;
    note_trouble(log, journal_trouble::left_unit);
    return locking::failed;
  }
  if (header->layout == journal_layout::earlier && header->open_unit != 0) {
    // Which refuses it, and says what to do.
    note_journal_refusal(take_back_left_unit(*log.log, log.first_area, log.rules).why);
    note_trouble(log, journal_trouble::left_unit);
    return locking::failed;
  }
  if (!write_new_header(*log.log)) {
    note_host_trouble(log);
    return locking::failed;
  }
  log.last_unit = 0;
  return locking::locked;
}

// Takes the lock and reads the units.
locking lock_journal(journal& log) {
  if (log.locked) return locking::locked;
  log.trouble = journal_trouble::other;
  if (!open_log(log)) return locking::failed;
  if (!wait_for_lock(*log.log, lock_byte::recovery)) {
    note_trouble(log, journal_trouble::held_elsewhere);
    return locking::failed;
  }
  if (!wait_for_lock(*log.log)) {
    note_trouble(log, journal_trouble::held_elsewhere);
    unlock(*log.log, lock_byte::recovery);
    return locking::failed;
  }
  log.locked = true;
  begin_length_period();
  const locking done = read_units(log);
  unlock(*log.log, lock_byte::recovery);
  return done;
}

void let_lock_go(journal& log) {
  if (!log.locked || log.held || log.unit != 0) return;
  unlock(*log.log);
  log.locked = false;
}

bool begin_unit(journal& log) {
  if (log.broken) return false;
  // After a recovery, the update that is to be written may have read what was taken back.
  if (lock_journal(log) != locking::locked) {
    let_lock_go(log);
    return false;
  }
  const std::uint64_t unit = log.last_unit + 1;
  // Torn in either order, the two words open no unit, or one whose number is new.
  std::array<std::uint8_t, 16> words{};
  store(std::span(words), 0, unit);
  store(std::span(words), 8, unit);
  if (!ordered(write_at(*log.log, open_unit_offset, words))) {
    note_host_trouble(log);
    let_lock_go(log);
    return false;
  }
  log.trouble = journal_trouble::none;
  log.last_unit = unit;
  log.unit = unit;
  log.end = journal_header_size;
  log.first_area_named = false;
  log.files.clear();
  log.made.clear();
  clear_batch(log);
  return true;
}

// Adds a record to the batch, which `write_batch` writes. Long bytes are not copied, and must
// stay as they are until then.
void add_record(journal& log, record_kind kind, std::int64_t place, std::uint32_t area,
                std::span<const std::uint8_t> bytes) {
  const bool is_copied = bytes.size() <= longest_copied;
  const std::size_t at = log.room_used;
  const std::size_t size = record_header_size + (is_copied ? bytes.size() : 0);
  if (log.room.size() < at + size) log.room.resize(std::max(2 * log.room.size(), at + size));
  const std::span record = std::span(log.room).subspan(at, size);
  store_record_header(record.first(record_header_size), kind, log.unit, place, area,
                      static_cast<std::uint32_t>(bytes.size()));
  log.room_used += size;
  if (!is_copied) {
    log.outside.emplace_back(log.room_used, bytes);
  } else if (!bytes.empty()) {
    // Not `std::ranges::copy`, which GCC 12 turns into a loop over single bytes here.
    std::memcpy(&record[record_header_size], bytes.data(), bytes.size());
  }
}

// The unit's first record says which file is its first area, so that a journal put beside
// another database is refused.
void name_first_area(journal& log) {
  if (!log.first_area_named) {
    add_record(log, record_kind::first_area, 0, 0, bytes_of(last_name(log.first_area)));
  }
}

// Until its first 32 bytes are written, the records read as left from an earlier unit.
bool write_batch(journal& log) {
  if (log.room_used == 0) return true;
  const auto room = std::span<const std::uint8_t>(log.room).first(log.room_used);
  log.gathered.clear();
  std::size_t taken = record_header_size;
  std::int64_t size = std::ssize(room);
  for (const auto& [before, bytes] : log.outside) {
    log.gathered.push_back(room.subspan(taken, before - taken));
    log.gathered.push_back(bytes);
    taken = before;
    size += std::ssize(bytes);
  }
  log.gathered.push_back(room.subspan(taken));
  const bool written =
      ordered(log.outside.empty()
                  ? write_in_period(*log.log, log.end + record_header_size, log.gathered.back())
                  : write_gathered(*log.log, log.end + record_header_size, log.gathered)) &&
      ordered(write_in_period(*log.log, log.end, room.first(record_header_size)));
  if (written) {
    log.end += size;
    log.first_area_named = true;
  }
  clear_batch(log);
  return written;
}

std::optional<std::uint32_t> place_of(const journal& log, const file& open) {
  const auto attached =
      std::ranges::find(log.places, &open, [](const auto& one) { return one.first; });
  if (attached == log.places.end()) return std::nullopt;
  return attached->second;
}

unit_file* file_in_unit(journal& log, file& open) {
  for (unit_file& known : log.files) {
    if (known.open == &open) return &known;
  }
  const auto place = place_of(log, open);
  const auto length = length_in_period(open);
  if (!place || !length) return nullptr;
  unit_file& added = log.files.emplace_back(&log.pool);
  added.open = &open;
  added.place = *place;
  added.old_length = *length;
  return &added;
}

// Little-endian, so that the first byte in memory is the lowest in the word.
std::uint64_t word_at(const std::uint8_t* bytes) {
  return load<std::uint64_t>(std::span(bytes, sizeof(std::uint64_t)), 0);
}

// Where the first byte that differs lies, from `at` on; `size` when none does.
std::size_t first_difference(const std::uint8_t* old_bytes, const std::uint8_t* bytes,
                             std::size_t at, std::size_t size) {
  // Most bytes are equal: long blocks first, which the library compares fastest, then four words
  // at a step, which find the place in a block that differs without a call.
  constexpr std::size_t block = 512;
  constexpr std::size_t step = 4 * sizeof(std::uint64_t);
  while (at + block <= size && std::memcmp(old_bytes + at, bytes + at, block) == 0) at += block;
  for (; at + step <= size; at += step) {
    std::uint64_t differ = 0;
    for (std::size_t i = 0; i < step; i += sizeof(std::uint64_t)) {
      differ |= word_at(old_bytes + at + i) ^ word_at(bytes + at + i);
    }
    if (differ != 0) break;
  }
  for (; at + 8 <= size; at += 8) {
    const std::uint64_t differ = word_at(old_bytes + at) ^ word_at(bytes + at);
    if (differ != 0) return at + static_cast<std::size_t>(std::countr_zero(differ)) / 8;
  }
  while (at < size && old_bytes[at] == bytes[at]) ++at;
  return at;
}

// Where the run of bytes that differ from `at` on ends: at the first block after it whose bytes
// are all equal, so that a run may hold a few equal bytes, or at `size`. Blocks are as long as a
// record's first bytes, which a shorter stretch of equal bytes would not pay for.
std::size_t end_of_run(const std::uint8_t* old_bytes, const std::uint8_t* bytes, std::size_t at,
                       std::size_t size) {
  constexpr auto block = static_cast<std::size_t>(record_header_size);
  constexpr std::size_t word = sizeof(std::uint64_t);
  for (std::size_t next = at + 1; next + block <= size; next += block) {
    // Word by word, not by a call: most blocks of a run differ in their first word.
    std::uint64_t differ = 0;
    for (std::size_t i = 0; i < block; i += word) {
      differ |= word_at(old_bytes + next + i) ^ word_at(bytes + next + i);
    }
    if (differ == 0) return next;
  }
  return size;
}

// Calls `change` with each run of bytes that differ. Where there are many, the rest of the range
// is one run: copying it costs less than looking for the next.
template <class Change>
bool for_each_change(const std::uint8_t* old_bytes, const std::uint8_t* bytes, std::size_t size,
                     int many_runs, Change change) {
  int runs = 0;
  for (std::size_t at = first_difference(old_bytes, bytes, 0, size); at < size;) {
    const std::size_t last = ++runs < many_runs ? end_of_run(old_bytes, bytes, at, size) : size;
    if (!change(at, last)) return false;
    at = first_difference(old_bytes, bytes, last, size);
  }
  return true;
}

// Adds to the batch the records of the old bytes that the write changes, and to the writes what
// it has to write. Where the write does not change a byte, the byte is neither saved nor written.
// It is saved when a later write of the unit changes it.
bool gather_records(journal& log, const unit_file& known, const pending_write& piece) {
  const std::int64_t end = piece.offset + std::ssize(piece.bytes);
  const auto bytes_from = [&](std::int64_t from, std::int64_t to) {
    return piece.bytes.subspan(static_cast<std::size_t>(from - piece.offset),
                               static_cast<std::size_t>(to - from));
  };
  std::int64_t written_to = piece.offset;
  const bool gathered = known.saved.for_each_unsaved(
      piece.offset, std::min(end, known.old_length), [&](std::int64_t first, std::int64_t last) {
        if (written_to < first) log.writes.push_back({written_to, bytes_from(written_to, first)});
        written_to = last;
        const auto size = static_cast<std::size_t>(last - first);
        // The records refer to the old bytes where they lie until the batch is written.
        std::span<const std::uint8_t> old_bytes = mapped_bytes(*known.open, first, size);
        if (old_bytes.empty()) {
          std::vector<std::uint8_t>& copy = log.copies.emplace_back(size);
          if (!read_at(*known.open, first, copy)) return false;
          old_bytes = copy;
        }
        const std::uint8_t* now = bytes_from(first, last).data();
        // Where a long unit has saved many runs already, the rest of the gap goes as one, so that
        // the next writes there find fewer gaps to look through.
        const int many_runs = known.saved.is_crowded(first) ? 1 : 4;
        return for_each_change(
            old_bytes.data(), now, size, many_runs, [&](std::size_t from, std::size_t to) {
              const std::int64_t place = first + static_cast<std::int64_t>(from);
              const std::int64_t place_end = first + static_cast<std::int64_t>(to);
              log.runs.emplace_back(place, place_end);
              log.writes.push_back({place, bytes_from(place, place_end)});
              add_record(log, record_kind::bytes, place, known.place,
                         old_bytes.subspan(from, to - from));
              return true;
            });
      });
  if (gathered && written_to < end) log.writes.push_back({written_to, bytes_from(written_to, end)});
  return gathered;
}

void finish_unit(journal& log) {
  log.unit = 0;
  log.files.clear();
  log.made.clear();
  log.pool.release();
  let_lock_go(log);
}

bool is_made(const journal& log, std::uint32_t place) {
  return std::ranges::find(log.made, place, [](const auto& one) { return one.first; }) !=
         log.made.end();
}

// Puts back what the records of this program's own unit saved. The areas that it added go first
// and whole, as in a recovery, so that one cut short finds them gone; then the rest, the last
// first, so that of two copies of a range the older one stays.
bool take_back_own_unit(journal& log, const std::vector<record>& records) {
  bool all_done = true;
  for (const auto& [place, host_path] : log.made) {
    all_done = (::unlink(host_path.c_str()) == 0 || errno == ENOENT) && all_done;
  }
  std::vector<std::uint8_t> old_bytes;
  for (auto found = records.rbegin(); found != records.rend(); ++found) {
    if (found->kind != record_kind::length && found->kind != record_kind::bytes) continue;
    if (is_made(log, found->area)) continue;
    const auto known = std::find_if(log.files.rbegin(), log.files.rend(),
                                    [&](const unit_file& one) { return one.place == found->area; });
    if (known == log.files.rend()) {
      all_done = false;
      continue;
    }
    if (found->kind == record_kind::length) {
      all_done = cut_file(*known->open, found->place) && all_done;
      continue;
    }
    all_done = read_record_bytes(*log.log, *found, old_bytes) &&
               write_unlogged(*known->open, found->place, old_bytes) && all_done;
  }
  return all_done;
}

}  // namespace

bool write_through_journal(journal& log, file& open, std::int64_t offset,
                           std::span<const std::uint8_t> bytes) {
  if (log.broken || (log.unit == 0 && !begin_unit(log))) return false;
  unit_file* known = file_in_unit(log, open);
  if (known == nullptr) return false;
  clear_batch(log);
  name_first_area(log);
  const std::int64_t end = offset + std::ssize(bytes);
  const bool grows = end > known->old_length && !known->length_saved;
  if (grows) add_record(log, record_kind::length, known->old_length, known->place, {});
  log.runs.clear();
  log.writes.clear();
  if (!gather_records(log, *known, {offset, bytes})) {
    clear_batch(log);
    return false;
  }
  if (!write_batch(log)) return false;
  known->length_saved = known->length_saved || grows;
  for (const auto& [from, to] : log.runs) known->saved.add(from, to);
  return std::ranges::all_of(log.writes, [&](const pending_write& write) {
    return write_in_period(open, write.offset, write.bytes);
  });
}

bool close_journal(journal* open) {
  delete open;
  return true;
}

std::optional<std::string> journal_path(std::string_view first_area) {
  return journal_host_path(first_area);
}

bool is_journal_name(std::string_view path) {
  const std::string_view name = base_name(path);
  const auto dot = name.rfind('.');
  return dot != std::string_view::npos && folded(name.substr(dot)) == folded(".mdj");
}

owned_journal open_journal(std::string_view first_area, const area_rules& rules) {
  const auto path = journal_host_path(first_area);
  const auto area = to_host_path(first_area);
  if (!path || !area) return nullptr;
  const auto status = status_of(*area);
  if (!status) return nullptr;
  owned_journal log(new journal{.host_path = *path, .first_area = *area, .rules = rules});
  log->permissions = status->st_mode & 0777;
  return log;
}

void remove_journal(std::string_view first_area) {
  if (const auto path = journal_host_path(first_area)) ::unlink(path->c_str());
}

void attach_journal(journal& log, file& open, std::uint32_t place) {
  set_attached_journal(open, &log);
  std::erase_if(log.places, [&](const auto& one) { return one.first == &open; });
  log.places.emplace_back(&open, place);
}

journal* journal_of(const file& open) { return attached_journal(open); }

bool hold_journal(journal& log) {
  if (log.held) return true;
  if (lock_journal(log) == locking::failed) {
    let_lock_go(log);
    return false;
  }
  log.trouble = journal_trouble::none;
  log.held = true;
  return true;
}

bool was_kept_out(const journal& log) { return log.trouble == journal_trouble::held_elsewhere; }

journal_trouble trouble_of(const journal& log) { return log.trouble; }

bool release_journal(journal& log) {
  log.held = false;
  if (!log.locked || log.unit != 0) return true;
  log.locked = false;
  return unlock(*log.log);
}

bool note_new_area(journal& log, std::string_view path, std::uint32_t place) {
  if (log.broken || (log.unit == 0 && !begin_unit(log))) return false;
  const auto host_path = to_host_path(path);
  if (!host_path) return false;
  clear_batch(log);
  name_first_area(log);
  add_record(log, record_kind::made, 0, place, bytes_of(path));
  if (!write_batch(log)) return false;
  log.made.emplace_back(place, *host_path);
  return true;
}

bool unit_is_open(const journal& log) { return log.unit != 0; }

bool end_unit(journal& log) {
  if (log.unit == 0) return true;
  // A unit that could not be taken back stays for recovery: the files are torn.
  if (log.broken) return false;
  if (!write_word(*log.log, open_unit_offset, 0)) return false;
  finish_unit(log);
  return true;
}

bool undo_unit(journal& log) {
  if (log.unit == 0) return true;
  const auto records = read_records(*log.log, log.unit);
  if (!records || !take_back_own_unit(log, *records) ||
      !write_word(*log.log, open_unit_offset, 0)) {
    log.broken = true;
    return false;
  }
  finish_unit(log);
  return true;
}

}  // namespace qrx::dos
