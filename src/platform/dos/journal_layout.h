// The journal file, and its locks. Private to the host layer. Little-endian:
//
//   header  | "QRXUNDO2" | open unit, u64 | last unit, u64 | zeros, 8 |            32 bytes
//   record  | check, u32 | kind, u32 | unit, u64 | place, i64 | area, u32 | size, u32 | size bytes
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
// An area is named by its place in the database's chain of areas: 0 for the first area, which lies
// beside the journal, 1 for the area that the first one names, and so on. The name in a record of
// an added area is only used while the chain does not name the area yet.
//
// | kind | place | area | bytes |
// |---|---|---|---|
// | 1 first area | | 0 | the first area's file name; the unit's first record |
// | 2 length | the area's old length | its place | |
// | 3 bytes | where the bytes were | its place | the old bytes |
// | 4 made | | the place of the area that the unit adds | its name, as the chain is to name it |
//
// The lock is byte 0 of the journal file, held by whoever writes in a unit. Byte 1 is held while a
// program takes the lock and takes back what it finds left open.
#pragma once

#include <array>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/dos/file.h"

namespace qrx::dos {

constexpr std::array<std::uint8_t, 8> journal_magic = {'Q', 'R', 'X', 'U', 'N', 'D', 'O', '2'};
// The layout before areas were named by their places, which named them by paths.
constexpr std::array<std::uint8_t, 8> earlier_journal_magic = {'Q', 'R', 'X', 'U',
                                                               'N', 'D', 'O', '1'};
constexpr std::int64_t journal_header_size = 32;
constexpr std::int64_t open_unit_offset = 8;
constexpr std::int64_t last_unit_offset = 16;
static_assert(last_unit_offset == open_unit_offset + 8);
constexpr std::int64_t record_header_size = 32;
constexpr std::uint32_t largest_record = 1U << 30;

constexpr std::chrono::seconds longest_wait{10};

enum class record_kind : std::uint32_t { first_area = 1, length = 2, bytes = 3, made = 4 };

struct record {
  record_kind kind = record_kind::first_area;
  std::int64_t place = 0;
  std::uint32_t area = 0;
  std::uint32_t size = 0;
  std::int64_t bytes_at = 0;  // in the journal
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
std::uint32_t check_of(std::span<const std::uint8_t> header);

// Fills in the first 32 bytes of a record, its check last.
void store_record_header(std::span<std::uint8_t> header, record_kind kind, std::uint64_t unit,
                         std::int64_t place, std::uint32_t area, std::uint32_t size);

std::span<const std::uint8_t> bytes_of(std::string_view text);

// Nothing that comes after may be moved before the write by the compiler; the host keeps the
// order of the writes of one program.
bool ordered(bool written);

bool write_word(file& log, std::int64_t offset, std::uint64_t word);

enum class journal_layout {
  none,     // the file is new, or was cut short while it was being made, or holds no journal
  earlier,  // written by the programs before areas were named by their places
  current,
};

struct journal_header {
  journal_layout layout = journal_layout::none;
  std::uint64_t open_unit = 0;
  std::uint64_t last_unit = 0;
};

// Nothing when it cannot be read.
std::optional<journal_header> read_header(file& log);

// Numbers the units from 1 again, so the records of earlier units go first: one whose number came
// again could be taken for a record of the new unit.
bool write_new_header(file& log);

// The records of the unit, in the order in which they were written. Nothing when they cannot be
// read.
std::optional<std::vector<record>> read_records(file& log, std::uint64_t unit);

// The bytes that the record carries.
bool read_record_bytes(file& log, const record& found, std::vector<std::uint8_t>& bytes);
std::optional<std::string> text_of(file& log, const record& found);

// Byte 0 is held by whoever writes in a unit; byte 1 by whoever takes byte 0 and may find a unit
// left open, from before it takes byte 0 until that unit is taken back. So a program that holds
// byte 1 while byte 0 is held elsewhere knows that the open unit is a living writer's.
enum class lock_byte : std::int64_t { unit = 0, recovery = 1 };

bool try_lock(file& log, lock_byte byte = lock_byte::unit);
bool unlock(file& log, lock_byte byte = lock_byte::unit);
// Gives up after `longest_wait`.
bool wait_for_lock(file& log, lock_byte byte = lock_byte::unit);

// The host path of the journal beside the first area that the path names.
std::optional<std::string> journal_host_path(std::string_view first_area);

}  // namespace qrx::dos
