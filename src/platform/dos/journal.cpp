// The journal file, little-endian:
//
//   header  | "QRXUNDO1" | open unit, u64 | last unit, u64 | zeros, 8 |            32 bytes
//   record  | check, u32 | kind, u32 | unit, u64 | place, i64 | file, u32 | size, u32 | size bytes
//   record  | ...
//
// The open unit is 0 when no unit is open; the last unit is the highest number ever given, so that
// no two units have the same number. The records of the open unit follow the header without a gap,
// and the first that does not carry its number, has a wrong check or runs past the end of the file
// ends them: it is left from an earlier unit, or was being written when its program died. The
// check is FNV-1a over the seven words after it. The records that guard one write go to the file
// together, all but their first 32 bytes before those, so a first record whose check is right is
// the start of a whole batch.
//
// | kind | place | file | bytes |
// |---|---|---|---|
// | 1 file | | the number that later records give the file | its name |
// | 2 length | the file's old length | its number | |
// | 3 bytes | where the bytes were | its number | the old bytes |
// | 4 made | | | the name of a file that the unit made |
//
// A name is the file's name alone when it lies in the journal's directory, else its absolute host
// path.
//
// The lock is byte 0 of the journal file, held by whoever writes in a unit. Byte 1 is held while a
// program takes the lock and takes back what it finds left open.
#include "platform/dos/journal.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory_resource>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "platform/dos/drives.h"
#include "platform/dos/file_host.h"
#include "platform/dos/host_names.h"
#include "platform/dos/paths.h"

namespace qrx::dos {
namespace {

constexpr std::array<std::uint8_t, 8> journal_magic = {'Q', 'R', 'X', 'U', 'N', 'D', 'O', '1'};
constexpr std::int64_t header_size = 32;
constexpr std::int64_t open_unit_offset = 8;
constexpr std::int64_t last_unit_offset = 16;
static_assert(last_unit_offset == open_unit_offset + 8);
constexpr std::int64_t record_header_size = 32;
constexpr std::uint32_t largest_record = 1U << 30;

constexpr std::chrono::seconds longest_wait{10};
constexpr std::chrono::milliseconds pause_between_tries{1};

enum class record_kind : std::uint32_t { file = 1, length = 2, bytes = 3, made = 4 };

struct record {
  record_kind kind = record_kind::file;
  std::int64_t place = 0;
  std::uint32_t file = 0;
  std::uint32_t size = 0;
  std::int64_t bytes_at = 0;  // in the journal
};

using byte_run = std::pair<std::int64_t, std::int64_t>;  // from its first byte to past its last

// Old bytes longer than this are written to the journal from where they lie, without a copy.
constexpr std::size_t longest_copied = 256;

struct pending_write {
  std::int64_t offset = 0;
  std::span<const std::uint8_t> bytes;
};

// Calls `gap` with each piece of [begin, end) that lies outside the sorted runs, which are apart;
// `next` is the first run that begins after `begin`.
template <class Run, class Gap>
bool for_each_gap(Run first, Run last, Run next, std::int64_t begin, std::int64_t end, Gap gap) {
  std::int64_t at = begin;
  if (next != first) at = std::max(at, std::prev(next)->second);
  for (; at < end; ++next) {
    const std::int64_t gap_end = next == last ? end : std::min(next->first, end);
    if (at < gap_end && !gap(at, gap_end)) return false;
    if (next == last) break;
    at = std::max(at, next->second);
  }
  return true;
}

// The runs of a file whose old bytes are in the journal, sorted and apart. A unit in direct mode
// saves a few, which a short list holds; a transaction may save very many, which go into a tree.
class saved_runs {
 public:
  explicit saved_runs(std::pmr::memory_resource* pool) : tree_(pool) {}

  // Calls `gap` with each piece of [begin, end) whose old bytes are not saved yet.
  template <class Gap>
  bool for_each_unsaved(std::int64_t begin, std::int64_t end, Gap gap) const {
    if (!tree_.empty()) {
      return for_each_gap(tree_.begin(), tree_.end(), tree_.upper_bound(begin), begin, end, gap);
    }
    const auto listed = std::span(list_).first(listed_);
    const auto next = std::ranges::upper_bound(listed, begin, {}, &byte_run::first);
    return for_each_gap(listed.begin(), listed.end(), next, begin, end, gap);
  }

  void add(std::int64_t begin, std::int64_t end) {
    if (tree_.empty() && add_to_list(begin, end)) return;
    if (tree_.empty()) tree_.insert(list_.begin(), list_.begin() + listed_);
    add_to_tree(begin, end);
  }

 private:
  static constexpr std::size_t most_listed = 16;

  // False when the list is full.
  bool add_to_list(std::int64_t begin, std::int64_t end) {
    byte_run* const first = list_.data();
    byte_run* const last = first + listed_;
    byte_run* next = std::upper_bound(
        first, last, begin, [](std::int64_t at, const byte_run& run) { return at < run.first; });
    if (next != first && std::prev(next)->second >= begin) {
      --next;
      begin = next->first;
    }
    byte_run* past = next;
    for (; past != last && past->first <= end; ++past) end = std::max(end, past->second);
    if (past == next) {
      if (listed_ == most_listed) return false;
      std::move_backward(next, last, last + 1);
      ++listed_;
    } else {
      listed_ = static_cast<std::size_t>(std::move(past, last, next + 1) - first);
    }
    *next = {begin, end};
    return true;
  }

  void add_to_tree(std::int64_t begin, std::int64_t end) {
    auto next = tree_.upper_bound(begin);
    if (next != tree_.begin() && std::prev(next)->second >= begin) {
      --next;
      begin = next->first;
    }
    while (next != tree_.end() && next->first <= end) {
      end = std::max(end, next->second);
      next = tree_.erase(next);
    }
    tree_.emplace(begin, end);
  }

  std::array<byte_run, most_listed> list_;  // the first `listed_`
  std::size_t listed_ = 0;
  std::pmr::map<std::int64_t, std::int64_t> tree_;  // once the list is full
};

// A file that the open unit has written.
struct unit_file {
  explicit unit_file(std::pmr::memory_resource* pool) : saved(pool) {}

  file* open = nullptr;
  std::int64_t old_length = 0;
  bool is_named = false;  // its name is in the journal
  bool length_saved = false;
  saved_runs saved;
};

template <class T>
T load(std::span<const std::uint8_t> bytes, std::size_t at) {
  T value = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&value, &bytes[at], sizeof value);
  } else {
    for (std::size_t i = sizeof(T); i-- > 0;) value = static_cast<T>(value << 8 | bytes[at + i]);
  }
  return value;
}

template <class T>
void store(std::span<std::uint8_t> bytes, std::size_t at, T value) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&bytes[at], &value, sizeof value);
  } else {
    auto word = static_cast<std::make_unsigned_t<T>>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i, word >>= 8) {
      bytes[at + i] = static_cast<std::uint8_t>(word);
    }
  }
}

// FNV-1a over the seven words after the check, each taken whole.
std::uint32_t check_of(std::span<const std::uint8_t> header) {
  std::uint32_t hash = 2166136261U;
  for (std::size_t at = 4; at < record_header_size; at += 4) {
    hash = (hash ^ load<std::uint32_t>(header, at)) * 16777619U;
  }
  return hash;
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Nothing that comes after may be moved before the write by the compiler; the host keeps the
// order of the writes of one program.
bool ordered(bool written) {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  return written;
}

bool write_word(file& log, std::int64_t offset, std::uint64_t word) {
  std::array<std::uint8_t, 8> bytes{};
  store(std::span(bytes), 0, word);
  return ordered(write_at(log, offset, bytes));
}

struct journal_header {
  bool is_written = false;  // else the file is new, or was cut short while it was being made
  std::uint64_t open_unit = 0;
  std::uint64_t last_unit = 0;
};

// Nothing when it cannot be read.
std::optional<journal_header> read_header(file& log) {
  const auto length = length_in_period(log);
  if (!length) return std::nullopt;
  if (*length < header_size) return journal_header{};
  std::array<std::uint8_t, header_size> bytes{};
  if (!read_at(log, 0, bytes)) return std::nullopt;
  if (!std::equal(journal_magic.begin(), journal_magic.end(), bytes.begin())) {
    return journal_header{};
  }
  return journal_header{true, load<std::uint64_t>(bytes, open_unit_offset),
                        load<std::uint64_t>(bytes, last_unit_offset)};
}

// Numbers the units from 1 again, so the records of earlier units go first: one whose number came
// again could be taken for a record of the new unit.
bool write_new_header(file& log) {
  if (!cut_file(log, 0)) return false;
  std::array<std::uint8_t, header_size> bytes{};
  std::copy(journal_magic.begin(), journal_magic.end(), bytes.begin());
  return ordered(write_at(log, 0, bytes));
}

// The records of the unit, in the order in which they were written. Nothing when they cannot be
// read.
std::optional<std::vector<record>> read_records(file& log, std::uint64_t unit) {
  const auto length = file_length(log);
  if (!length) return std::nullopt;
  std::vector<record> records;
  std::array<std::uint8_t, record_header_size> bytes{};
  for (std::int64_t at = header_size; at + record_header_size <= *length;) {
    if (!read_at(log, at, bytes)) return std::nullopt;
    const record found{.kind = static_cast<record_kind>(load<std::uint32_t>(bytes, 4)),
                       .place = load<std::int64_t>(bytes, 16),
                       .file = load<std::uint32_t>(bytes, 24),
                       .size = load<std::uint32_t>(bytes, 28),
                       .bytes_at = at + record_header_size};
    const bool is_whole = load<std::uint32_t>(bytes, 0) == check_of(bytes) &&
                          load<std::uint64_t>(bytes, 8) == unit && found.size <= largest_record &&
                          found.bytes_at + found.size <= *length && found.place >= 0 &&
                          found.kind >= record_kind::file && found.kind <= record_kind::made;
    if (!is_whole) break;
    records.push_back(found);
    at = found.bytes_at + found.size;
  }
  return records;
}

std::optional<std::string> text_of(file& log, const record& found) {
  std::string text(found.size, '\0');
  std::span bytes(reinterpret_cast<std::uint8_t*>(text.data()), text.size());
  if (!read_at(log, found.bytes_at, bytes)) return std::nullopt;
  return text;
}

// How a record names a file: by its name alone when it lies beside the journal, so that a database
// that is copied or moved with its journal is put right where it now is; else by its host path.
std::string stored_name(std::string_view journal_path, const std::string& host_path) {
  if (parent_path(host_path) == parent_path(journal_path)) return last_name(host_path);
  return host_path;
}

// The host path of a file that a record names; nothing for a name that leads nowhere sound: an
// empty one, a relative path, a directory, or the journal itself.
std::optional<std::string> named_path(std::string_view journal_path, const std::string& stored) {
  if (stored.empty() || stored == "." || stored == "..") return std::nullopt;
  std::string path = stored;
  if (stored.find('/') == std::string::npos) {
    path = child_path(parent_path(journal_path), stored);
  } else if (stored.front() != '/') {
    return std::nullopt;
  }
  if (path == journal_path) return std::nullopt;
  return path;
}

std::optional<std::string> path_in(file& log, const record& found) {
  const auto stored = text_of(log, found);
  if (!stored) return std::nullopt;
  return named_path(host_path_of(log), *stored);
}

// Where recovery finds the files that the records number.
struct file_finder {
  std::map<std::uint32_t, file*> known;  // those of the program that wrote the unit
  std::map<std::uint32_t, owned_file> opened;
  std::set<std::uint32_t> gone;  // made by the unit, and removed by a recovery cut short
};

// Tells the areas of the database from any other file that a journal may name.
struct area_guard {
  owned_file first;
  area_test is_area = nullptr;

  bool admits(file& candidate) const {
    return first && is_area != nullptr && is_area(candidate, *first);
  }
};

// Puts back what the records saved, the last first, so that of two copies of a range the older
// one stays.
bool take_back(file& log, const std::vector<record>& records, file_finder& files) {
  std::vector<std::uint8_t> old_bytes;
  bool all_done = true;
  for (auto found = records.rbegin(); found != records.rend(); ++found) {
    if (found->kind == record_kind::file || found->kind == record_kind::made) continue;
    file* target = nullptr;
    if (const auto known = files.known.find(found->file); known != files.known.end()) {
      target = known->second;
    } else if (const auto opened = files.opened.find(found->file); opened != files.opened.end()) {
      target = opened->second.get();
    }
    if (target == nullptr) {
      all_done = files.gone.contains(found->file) && all_done;
      continue;
    }
    if (found->kind == record_kind::length) {
      all_done = cut_file(*target, found->place) && all_done;
      continue;
    }
    old_bytes.resize(found->size);
    all_done = read_at(log, found->bytes_at, old_bytes) &&
               write_unlogged(*target, found->place, old_bytes) && all_done;
  }
  // Only now, since the files that a unit made are written above, if at all.
  for (const record& found : records) {
    if (found.kind != record_kind::made) continue;
    const auto path = path_in(log, found);
    all_done = path && (::unlink(path->c_str()) == 0 || errno == ENOENT) && all_done;
  }
  return all_done;
}

// Opens the files that the records name. A file that the unit made may be gone already; any
// other that is missing makes the recovery fail.
bool open_named_files(file& log, const std::vector<record>& records, file_finder& files,
                      const area_guard& guard) {
  std::vector<std::string> made;
  for (const record& found : records) {
    if (found.kind != record_kind::made) continue;
    const auto path = path_in(log, found);
    if (!path) return false;
    // What the unit made is removed: an empty file, or an area that it had begun.
    // One that is there but cannot be opened cannot be tested, and stays.
    if (status_of(*path)) {
      const owned_file there = open_host_file(*path, false);
      const auto length = there ? file_length(*there) : std::nullopt;
      if (!length || (*length != 0 && !guard.admits(*there))) return false;
    }
    made.push_back(*path);
  }
  for (const record& found : records) {
    if (found.kind != record_kind::file) continue;
    const auto path = path_in(log, found);
    if (!path) return false;
    owned_file opened = open_host_file(*path, false);
    if (!opened) {
      if (std::ranges::find(made, *path) == made.end()) return false;
      files.gone.insert(found.file);
      continue;
    }
    const auto length = file_length(*opened);
    const bool is_new = std::ranges::find(made, *path) != made.end();
    if (!length || (!guard.admits(*opened) && !(is_new && *length == 0))) return false;
    files.opened[found.file] = std::move(opened);
  }
  return true;
}

// Whether the old bytes of every record lie within their file as it is now. A unit saves bytes only
// below a file's old length, and neither it nor a recovery cut short makes a file shorter than
// that, so a record that reaches further is damaged, and nothing is written.
bool bytes_lie_within(const std::vector<record>& records, file_finder& files) {
  for (const record& found : records) {
    if (found.kind != record_kind::bytes) continue;
    const auto opened = files.opened.find(found.file);
    if (opened == files.opened.end()) continue;  // one that the unit made, and is gone
    const auto length = file_length(*opened->second);
    if (!length || found.place > *length - found.size) return false;
  }
  return true;
}

// Byte 0 is held by whoever writes in a unit; byte 1 by whoever takes byte 0 and may find a unit
// left open, from before it takes byte 0 until that unit is taken back. So a program that holds
// byte 1 while byte 0 is held elsewhere knows that the open unit is a living writer's.
enum class lock_byte : std::int64_t { unit = 0, recovery = 1 };

bool try_lock(file& log, lock_byte byte = lock_byte::unit) {
  seek(log, static_cast<std::int64_t>(byte));
  return lock_range(log, 1);
}

bool unlock(file& log, lock_byte byte = lock_byte::unit) {
  seek(log, static_cast<std::int64_t>(byte));
  return unlock_range(log, 1);
}

bool wait_for_lock(file& log, lock_byte byte = lock_byte::unit) {
  const auto deadline = std::chrono::steady_clock::now() + longest_wait;
  while (!try_lock(log, byte)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(pause_between_tries);
  }
  return true;
}

// With the lock held: takes back the open unit of a program that is gone.
recovery take_back_left_unit(file& log, const std::string& first_area, area_test is_area) {
  const auto header = read_header(log);
  if (!header) return recovery::failed;
  if (header->open_unit == 0) return recovery::clean;
  const auto records = read_records(log, header->open_unit);
  const area_guard guard{open_host_file(first_area, false), is_area};
  file_finder files;
  if (!records || !open_named_files(log, *records, files, guard) ||
      !bytes_lie_within(*records, files) || !take_back(log, *records, files) ||
      !write_word(log, open_unit_offset, 0)) {
    return recovery::failed;
  }
  return recovery::taken_back;
}

std::optional<std::string> journal_host_path(std::string_view first_area) {
  const auto area = to_host_path(first_area);
  if (!area) return std::nullopt;
  std::string name = last_name(*area);
  if (const auto dot = name.rfind('.'); dot != std::string::npos) name.resize(dot);
  return child_path(parent_path(*area), name + ".mdj");
}

}  // namespace

struct journal {
  std::string host_path;
  std::string first_area;  // its host path
  area_test is_area = nullptr;
  unsigned permissions = 0666;
  owned_file log;  // null until it is first needed
  bool held = false;
  bool locked = false;
  bool broken = false;
  std::uint64_t unit = 0;  // the open one; 0 when none is
  std::uint64_t last_unit = 0;
  std::int64_t end = header_size;  // where the next record goes
  // For the ranges, which each unit forgets at once. A unit's ranges seldom need more room.
  std::array<std::byte, 16384> pool_room{};
  std::pmr::monotonic_buffer_resource pool{pool_room.data(), pool_room.size()};
  std::vector<unit_file> files;
  std::vector<std::pair<const file*, std::string>> stored_names;  // of the attached files
  std::string other_name;  // of another file that the write in progress names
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

bool open_log(journal& log) {
  if (log.log) return true;
  log.log = open_host_file(log.host_path, true, log.permissions);
  return log.log != nullptr;
}

enum class locking { failed, locked, locked_after_recovery };

// Takes the lock, and the numbers of the units from the header; a unit left open by a program
// that is gone is taken back first.
locking lock_journal(journal& log) {
  if (log.locked) return locking::locked;
  if (!open_log(log) || !wait_for_lock(*log.log, lock_byte::recovery)) return locking::failed;
  if (!wait_for_lock(*log.log)) {
    unlock(*log.log, lock_byte::recovery);
    return locking::failed;
  }
  log.locked = true;
  begin_length_period();
  const auto header = read_header(*log.log);
  locking done = locking::failed;
  if (header && (header->is_written || write_new_header(*log.log))) {
    log.last_unit = std::max(header->last_unit, header->open_unit);
    done = header->open_unit == 0 ? locking::locked
           : take_back_left_unit(*log.log, log.first_area, log.is_area) == recovery::taken_back
               ? locking::locked_after_recovery
               : locking::failed;
  }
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
    let_lock_go(log);
    return false;
  }
  log.last_unit = unit;
  log.unit = unit;
  log.end = header_size;
  log.files.clear();
  clear_batch(log);
  return true;
}

// Adds a record to the batch, which `write_batch` writes. Long bytes are not copied, and must
// stay as they are until then.
void add_record(journal& log, record_kind kind, std::int64_t place, std::uint32_t file_number,
                std::span<const std::uint8_t> bytes) {
  const bool is_copied = bytes.size() <= longest_copied;
  const std::size_t at = log.room_used;
  const std::size_t size = record_header_size + (is_copied ? bytes.size() : 0);
  if (log.room.size() < at + size) log.room.resize(std::max(2 * log.room.size(), at + size));
  const std::span record = std::span(log.room).subspan(at, size);
  const std::span header = record.first(record_header_size);
  store(header, 4, static_cast<std::uint32_t>(kind));
  store(header, 8, log.unit);
  store(header, 16, place);
  store(header, 24, file_number);
  store(header, 28, static_cast<std::uint32_t>(bytes.size()));
  store(header, 0, check_of(header));
  log.room_used += size;
  if (!is_copied) {
    log.outside.emplace_back(log.room_used, bytes);
  } else if (!bytes.empty()) {
    // Not `std::ranges::copy`, which GCC 12 turns into a loop over single bytes here.
    std::memcpy(&record[record_header_size], bytes.data(), bytes.size());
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
  if (written) log.end += size;
  clear_batch(log);
  return written;
}

bool write_record(journal& log, record_kind kind, std::int64_t place, std::uint32_t file_number,
                  std::span<const std::uint8_t> bytes) {
  add_record(log, kind, place, file_number, bytes);
  return write_batch(log);
}

// A unit names each file that it writes, so the name is made once, when the file is attached.
std::string_view name_in_journal(journal& log, const file& open) {
  const auto named =
      std::ranges::find(log.stored_names, &open, [](const auto& one) { return one.first; });
  if (named != log.stored_names.end()) return named->second;
  log.other_name = stored_name(log.host_path, host_path_of(open));
  return log.other_name;
}

unit_file* file_in_unit(journal& log, file& open) {
  for (unit_file& known : log.files) {
    if (known.open == &open) return &known;
  }
  const auto length = length_in_period(open);
  if (!length) return nullptr;
  unit_file& added = log.files.emplace_back(&log.pool);
  added.open = &open;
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
                     Change change) {
  constexpr int many_runs = 4;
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
bool gather_records(journal& log, const unit_file& known, std::uint32_t number,
                    const pending_write& piece) {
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
        return for_each_change(old_bytes.data(), now, size, [&](std::size_t from, std::size_t to) {
          const std::int64_t place = first + static_cast<std::int64_t>(from);
          const std::int64_t place_end = first + static_cast<std::int64_t>(to);
          log.runs.emplace_back(place, place_end);
          log.writes.push_back({place, bytes_from(place, place_end)});
          add_record(log, record_kind::bytes, place, number, old_bytes.subspan(from, to - from));
          return true;
        });
      });
  if (gathered && written_to < end) log.writes.push_back({written_to, bytes_from(written_to, end)});
  return gathered;
}

void finish_unit(journal& log) {
  log.unit = 0;
  log.files.clear();
  log.pool.release();
  let_lock_go(log);
}

}  // namespace

bool write_through_journal(journal& log, file& open, std::int64_t offset,
                           std::span<const std::uint8_t> bytes) {
  if (log.broken || (log.unit == 0 && !begin_unit(log))) return false;
  unit_file* known = file_in_unit(log, open);
  if (known == nullptr) return false;
  const auto number = static_cast<std::uint32_t>(known - log.files.data());
  clear_batch(log);
  if (!known->is_named) {
    add_record(log, record_kind::file, 0, number, bytes_of(name_in_journal(log, open)));
  }
  const std::int64_t end = offset + std::ssize(bytes);
  const bool grows = end > known->old_length && !known->length_saved;
  if (grows) add_record(log, record_kind::length, known->old_length, number, {});
  log.runs.clear();
  log.writes.clear();
  if (!gather_records(log, *known, number, {offset, bytes})) {
    clear_batch(log);
    return false;
  }
  if (!write_batch(log)) return false;
  known->is_named = true;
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

owned_journal open_journal(std::string_view first_area, area_test is_area) {
  const auto path = journal_host_path(first_area);
  const auto area = to_host_path(first_area);
  if (!path || !area) return nullptr;
  const auto status = status_of(*area);
  if (!status) return nullptr;
  owned_journal log(new journal{.host_path = *path, .first_area = *area, .is_area = is_area});
  log->permissions = status->st_mode & 0777;
  return log;
}

void remove_journal(std::string_view first_area) {
  if (const auto path = journal_host_path(first_area)) ::unlink(path->c_str());
}

void attach_journal(journal& log, file& open) {
  set_attached_journal(open, &log);
  std::erase_if(log.stored_names, [&](const auto& one) { return one.first == &open; });
  log.stored_names.emplace_back(&open, stored_name(log.host_path, host_path_of(open)));
}

journal* journal_of(const file& open) { return attached_journal(open); }

bool hold_journal(journal& log) {
  if (log.held) return true;
  if (lock_journal(log) == locking::failed) {
    let_lock_go(log);
    return false;
  }
  log.held = true;
  return true;
}

bool release_journal(journal& log) {
  log.held = false;
  if (!log.locked || log.unit != 0) return true;
  log.locked = false;
  return unlock(*log.log);
}

bool note_new_file(journal& log, std::string_view path) {
  if (log.broken || (log.unit == 0 && !begin_unit(log))) return false;
  const auto host_path = to_host_path(path);
  return host_path && write_record(log, record_kind::made, 0, 0,
                                   bytes_of(stored_name(log.host_path, *host_path)));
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
  file_finder files;
  for (std::size_t number = 0; number < log.files.size(); ++number) {
    files.known[static_cast<std::uint32_t>(number)] = log.files[number].open;
  }
  const auto records = read_records(*log.log, log.unit);
  if (!records || !take_back(*log.log, *records, files) ||
      !write_word(*log.log, open_unit_offset, 0)) {
    log.broken = true;
    return false;
  }
  finish_unit(log);
  return true;
}

recovery recover_journal(std::string_view first_area, area_test is_area) {
  const auto path = journal_host_path(first_area);
  if (!path || !status_of(*path)) return recovery::clean;
  const auto area = to_host_path(first_area);
  if (!area) return recovery::failed;
  const owned_file log = open_host_file(*path, false);
  if (!log) return recovery::failed;
  const auto header = read_header(*log);
  if (!header) return recovery::failed;
  if (header->open_unit == 0) return recovery::clean;
  // Another program may be taking the same unit back: what it has put back so far is torn too.
  const auto deadline = std::chrono::steady_clock::now() + longest_wait;
  while (!try_lock(*log, lock_byte::recovery)) {
    if (std::chrono::steady_clock::now() >= deadline) return recovery::failed;
    std::this_thread::sleep_for(pause_between_tries);
  }
  recovery done = recovery::writer_alive;
  if (try_lock(*log)) {
    done = take_back_left_unit(*log, *area, is_area);
    unlock(*log);
  } else if (const auto now = read_header(*log); !now) {
    done = recovery::failed;
  } else if (now->open_unit == 0) {
    done = recovery::clean;
  }
  unlock(*log, lock_byte::recovery);
  return done;
}

}  // namespace qrx::dos
