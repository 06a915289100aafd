// The undo journal: what a unit of work changed in a database's files, so that it can be taken
// back.
//
// A unit is a run of writes that must happen all together or not at all. Before a unit first
// changes a range of a file, the range's old bytes go to the journal; before it first makes a file
// longer, the old length does; before it makes a file, its name does. Bytes beyond a file's old
// length need no copy, since cutting the file back undoes them. When the unit ends, one word of the
// journal's header empties it.
//
// The journal covers the death of the program at any instant, since every write of the journal
// comes before the writes that it guards and the host keeps what was written when a program dies.
// It does not cover a crash of the host or a power cut: nothing is synced.
//
// Whoever writes in a unit holds the journal's lock, so a journal whose unit is open while its
// lock is free was left by a program that is gone. Recovery then writes the old bytes back, cuts
// the files, removes the files that the unit made, and empties the journal. A recovery that is cut
// short is simply done again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/dos/file.h"
#include "platform/owner.h"

namespace qrx::dos {

struct journal;

// Gives up the lock. A unit that is still open stays in the file, for recovery.
bool close_journal(journal* open);

using owned_journal = owner<journal, close_journal>;

// What the journal knows of the areas' format, from the engine: each area's header names the next
// area of the chain. A journal is outside input, so its recovery finds the files that it writes,
// cuts or removes through the chain as the first area begins it, and as the records that it takes
// back leave it: a damaged or forged journal cannot aim it at any other file.
struct area_rules {
  // How many bytes at the start of an area file hold its header.
  std::size_t header_size = 0;
  // The name of the next area, as the header stores it: empty in the last area; nothing when the
  // bytes are no sound area header.
  std::optional<std::string> (*next_area)(std::span<const std::uint8_t> header) = nullptr;
  // Whether an area whose header is `next` may follow, in the chain, one whose header is
  // `previous` and whose file is that long.
  bool (*follows)(std::span<const std::uint8_t> previous, std::int64_t previous_length,
                  std::span<const std::uint8_t> next) = nullptr;
  // The length below which a sound area of that header never is: its header page, its hash table
  // in the first area, and one page.
  std::optional<std::int64_t> (*least_length)(std::span<const std::uint8_t> header) = nullptr;
  // Whether two headers give an area the same first dbkey, page size, slots and hash table. No
  // unit changes those, so a journal whose old bytes would is refused: else it could lower the
  // least length above, or make another database's area follow.
  bool (*same_form)(std::span<const std::uint8_t> one,
                    std::span<const std::uint8_t> other) = nullptr;
};

// The journal beside the first area file that the path names: its name with the extension ".mdj".
std::optional<std::string> journal_path(std::string_view first_area);

// Whether the path names a journal, of this database or another: its extension is ".mdj", in any
// case. No other file of a database may have such a name.
bool is_journal_name(std::string_view path);

// The journal of the database whose first area is `first_area`, which must exist. Its file is
// made when the first unit begins. Null when the path leads nowhere.
owned_journal open_journal(std::string_view first_area, const area_rules& rules);

// Removes the journal of a database that is made anew.
void remove_journal(std::string_view first_area);

// From now on the writes to the file, the area at that place in the chain (0 for the first), go
// through the journal: `write_at` copies what it changes first, and fails without writing when that
// fails. A unit begins at the first such write.
void attach_journal(journal& log, file& open, std::uint32_t place);
journal* journal_of(const file& open);

// Why the journal could not last be held or a unit begun in it, for a message that names the cause.
enum class journal_trouble {
  none,
  held_elsewhere,  // another program's unit did not end within the wait
  disk_full,       // it could not be made or written for want of room, or beyond a size limit
  not_writable,    // it, or the directory that is to hold it, may not be written
  left_unit,       // a unit that a program that is gone left open could not be taken back
  other,           // it could not be made, read or written otherwise
};
journal_trouble trouble_of(const journal& log);

// For a writer that works for long: holds the lock from now on, so that a unit costs no lock of
// its own, and first takes back a unit that a program that is gone left open. Waits up to ten
// seconds for a unit of another program to end.
bool hold_journal(journal& log);
bool release_journal(journal& log);

// Whether the last unit that could not begin, or the last hold that failed, gave up waiting for the
// lock that another program held: a unit of its own, or the changes that its page cache holds.
bool was_kept_out(const journal& log);

// Before the area at that place is made within the unit, after the end of the chain: taking the
// unit back removes it. The path must not name a file yet.
bool note_new_area(journal& log, std::string_view path, std::uint32_t place);

bool unit_is_open(const journal& log);

// The changes stay. Fails, and leaves the unit open, after a failed `undo_unit`.
bool end_unit(journal& log);

// Puts back all that the unit changed, and ends it. When that fails, the unit stays in the file,
// and every write through the journal fails, until a recovery has put it right.
bool undo_unit(journal& log);

enum class recovery {
  clean,         // no unit was left open
  taken_back,    // the files are as they were before the unit that was left open
  writer_alive,  // a unit is open, and the program that writes it holds the lock
  failed,        // a unit was left open, and could not be taken back; nothing was changed when
                 // the journal was refused
  unopened,      // the journal cannot be opened or read, so whether a unit is open is not known
};

struct recovered {
  recovery outcome = recovery::clean;
  std::string why;  // when it failed: a sentence that names the file and says what is wrong
};

// Why the journal that this program last met was refused: a sentence that names it and says what
// is wrong, for a program to show; empty when the last recovery or lock of a journal succeeded.
const std::string& journal_refusal();

// A journal is never reached through a symbolic link: whoever may make files beside a shared
// database could else make its next writer write any file that writer may write. The sentence that
// says so, for the journal at that host path.
std::string link_refusal(const std::string& journal_host_path);

// Takes back a unit that a program that is gone left open in the journal of that first area. When
// another program is doing so, waits for it, up to ten seconds, and then finds the files clean.
// Touches no file but the areas of that database, as the chain and this program's drives find them.
recovered recover_journal(std::string_view first_area, const area_rules& rules);

}  // namespace qrx::dos
