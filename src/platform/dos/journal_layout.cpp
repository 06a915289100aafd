/*
 * Turns the journal's on-disk bytes into headers and records and back, and takes the byte locks
 * that programs share through the same file. A reader calls read_header first, since the open
 * unit's number found there is what read_records uses to tell that unit's records from leftovers.
 * read_records collects only the record headers and where their bytes lie; read_record_bytes and
 * text_of fetch those bytes later, one record at a time. Failed reads come back as nothing or
 * false, apart from a file that merely holds no journal.
 */
#include "platform/dos/journal_layout.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/dos/drives.h"
#include "platform/dos/file_host.h"
#include "platform/dos/host_names.h"

namespace qrx::dos {
namespace {

constexpr std::chrono::milliseconds pause_between_tries{1};

// The caller must pass at least eight bytes, as the span's length is not checked.
bool begins_with(std::span<const std::uint8_t> bytes, const std::array<std::uint8_t, 8>& magic) {
  return std::equal(magic.begin(), magic.end(), bytes.begin());
}

}  // namespace

std::uint32_t check_of(std::span<const std::uint8_t> header) {
  std::uint32_t hash = 2166136261U;
  // Starts at 4 to leave out the check itself, so the words at 4, 8 and so on to 28 are hashed.
  // The bytes that follow the header are not covered.
  for (std::size_t at = 4; at < record_header_size; at += 4) {
    hash = (hash ^ load<std::uint32_t>(header, at)) * 16777619U;
  }
  return hash;
}

void store_record_header(std::span<std::uint8_t> header, record_kind kind, std::uint64_t unit,
                         std::int64_t place, std::uint32_t area, std::uint32_t size) {
  store(header, 4, static_cast<std::uint32_t>(kind));
  store(header, 8, unit);
  store(header, 16, place);
  store(header, 24, area);
  store(header, 28, size);
  // Must stay last: the check is computed from the fields stored above.
  store(header, 0, check_of(header));
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The argument is evaluated before the call, so the write has already been made when the fence is
// reached.
bool ordered(bool written) {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  return written;
}

bool write_word(file& log, std::int64_t offset, std::uint64_t word) {
  std::array<std::uint8_t, 8> bytes{};
  store(std::span(bytes), 0, word);
  return ordered(write_at(log, offset, bytes));
}

std::optional<journal_header> read_header(file& log) {
  const auto length = length_in_period(log);
  if (!length) return std::nullopt;
  // A default header has open unit 0, so a file of, say, 20 bytes reads as having nothing to take
  // back, not as a failure.
  if (*length < journal_header_size) return journal_header{};
  std::array<std::uint8_t, journal_header_size> bytes{};
  if (!read_at(log, 0, bytes)) return std::nullopt;
  const journal_layout layout = begins_with(bytes, journal_magic) ? journal_layout::current
                                : begins_with(bytes, earlier_journal_magic)
                                    ? journal_layout::earlier
                                    : journal_layout::none;
  if (layout == journal_layout::none) return journal_header{};
  return journal_header{layout, load<std::uint64_t>(bytes, open_unit_offset),
                        load<std::uint64_t>(bytes, last_unit_offset)};
}

bool write_new_header(file& log) {
  // If the program dies between the cut and the write, the empty file reads as layout none.
  if (!cut_file(log, 0)) return false;
  std::array<std::uint8_t, journal_header_size> bytes{};
  std::copy(journal_magic.begin(), journal_magic.end(), bytes.begin());
  return ordered(write_at(log, 0, bytes));
}

std::optional<std::vector<record>> read_records(file& log, std::uint64_t unit) {
  const auto length = file_length(log);
  if (!length) return std::nullopt;
  std::vector<record> records;
  std::array<std::uint8_t, record_header_size> bytes{};
  for (std::int64_t at = journal_header_size; at + record_header_size <= *length;) {
    if (!read_at(log, at, bytes)) return std::nullopt;
    const record found{.kind = static_cast<record_kind>(load<std::uint32_t>(bytes, 4)),
                       .place = load<std::int64_t>(bytes, 16),
                       .area = load<std::uint32_t>(bytes, 24),
                       .size = load<std::uint32_t>(bytes, 28),
                       .bytes_at = at + record_header_size};
    // The size limit bounds the buffers later allocated for a record. The kind test relies on the
    // kinds being numbered without gaps, so a new last kind must also move the upper bound.
    const bool is_whole = load<std::uint32_t>(bytes, 0) == check_of(bytes) &&
                          load<std::uint64_t>(bytes, 8) == unit && found.size <= largest_record &&
                          found.bytes_at + found.size <= *length && found.place >= 0 &&
                          found.kind >= record_kind::first_area && found.kind <= record_kind::made;
    if (!is_whole) break;
    records.push_back(found);
    // A record at 32 with 10 bytes has them at 64, and the next begins at 74, without padding.
    // Even an empty record advances by 32, so the loop ends.
    at = found.bytes_at + found.size;
  }
  return records;
}

bool read_record_bytes(file& log, const record& found, std::vector<std::uint8_t>& bytes) {
  bytes.resize(found.size);
  return read_at(log, found.bytes_at, bytes);
}

std::optional<std::string> text_of(file& log, const record& found) {
  std::string text(found.size, '\0');
  std::span bytes(reinterpret_cast<std::uint8_t*>(text.data()), text.size());
  if (!read_at(log, found.bytes_at, bytes)) return std::nullopt;
  return text;
}

bool try_lock(file& log, lock_byte byte) {
  seek(log, static_cast<std::int64_t>(byte));
  return lock_range(log, 1);
}

bool unlock(file& log, lock_byte byte) {
  seek(log, static_cast<std::int64_t>(byte));
  return unlock_range(log, 1);
}

bool wait_for_lock(file& log, lock_byte byte) {
  const auto deadline = std::chrono::steady_clock::now() + longest_wait;
  // The lock is tried before the clock is looked at, so a free lock is taken at once.
  while (!try_lock(log, byte)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(pause_between_tries);
  }
  return true;
}

std::optional<std::string> journal_host_path(std::string_view first_area) {
  const auto area = to_host_path(first_area);
  if (!area) return std::nullopt;
  std::string name = last_name(*area);
  // Only the last extension goes: a.b.db gives a.b.mdj, and a name without a dot just gains .mdj.
  if (const auto dot = name.rfind('.'); dot != std::string::npos) name.resize(dot);
  return child_path(parent_path(*area), name + ".mdj");
}

}  // namespace qrx::dos
