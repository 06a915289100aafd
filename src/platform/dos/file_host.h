// What the journal needs of an open file beyond file.h. Private to the host layer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/dos/file.h"

namespace qrx::dos {

struct journal;

// The host's path of the file as it was opened.
const std::string& host_path_of(const file& open);

journal* attached_journal(const file& open);
void set_attached_journal(file& open, journal* log);

// Opens a regular file by the host's path; with `make`, makes it when it is missing.
owned_file open_host_file(const std::string& host_path, bool make, unsigned permissions = 0666);

// The same for the journal, which is never reached through a symbolic link: null when the path is
// one, whether it leads to a file or to nothing.
owned_file open_host_file_itself(const std::string& host_path, bool make,
                                 unsigned permissions = 0666);

// While the journal's lock is held, no other program changes the length of a file. Its owner
// begins a period when it takes the lock, and within one a length that was seen holds.
void begin_length_period();
std::optional<std::int64_t> length_in_period(file& open);

// The bytes at that place as the file's mapping shows them, without a copy; empty when they are
// not mapped, or not known to lie in the file.
std::span<const std::uint8_t> mapped_bytes(const file& open, std::int64_t offset, std::size_t size);

// Cuts the file to that length; a shorter file stays as it is.
bool cut_file(file& open, std::int64_t length);

// The transfers of the journal itself; they go past the journal of the file, and past the fault
// seam only when asked to.
bool write_unlogged(file& open, std::int64_t offset, std::span<const std::uint8_t> bytes);

// The same, for the holder of the journal's lock: a length seen in the period holds, so a write
// past it is an append without asking the host for the length first.
bool write_in_period(file& open, std::int64_t offset, std::span<const std::uint8_t> bytes);

// `write_in_period` of the parts one after the other, from `offset` on, as one write.
bool write_gathered(file& open, std::int64_t offset,
                    std::span<const std::span<const std::uint8_t>> parts);

// `write_at` for a file with a journal: saves the old bytes of what the write changes, and then
// writes that.
bool write_through_journal(journal& log, file& open, std::int64_t offset,
                           std::span<const std::uint8_t> bytes);

}  // namespace qrx::dos
