/*
 * Counts allocations and frees, and once `MEM_INIT` has sized the table, records each new block in
 * it. `MEM_FREE` then releases only blocks that the table shows as in use. All functions share
 * `the_log`, and a table that is not empty is what marks the log as on.
 */
#include "engine/cs_memory_log.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/cs_memory.h"
#include "platform/dos/stream.h"
#include "support/kr_format.h"

namespace qrx {
namespace {

constexpr std::string_view log_name = "memerr.log";

// A sequence of 0 marks an entry that was never filled, as numbering starts at 1. A freed entry
// keeps its address and label until it is overwritten, so that a second free can be told from an
// unknown block.
struct log_entry {
  std::string label;
  std::uintptr_t address = 0;
  std::size_t size = 0;
  int sequence = 0;
  bool in_use = false;
};

struct memory_log {
  dos::stream file;
  std::vector<log_entry> table;  // empty until the log is on
  std::size_t next_to_reuse = 0;
  int malloc_calls = 0;
  int calloc_calls = 0;
  int free_calls = 0;
  std::size_t total_bytes = 0;
  std::size_t current_bytes = 0;
  std::size_t peak_bytes = 0;
  int sequence = 0;
};

memory_log the_log;

bool is_logging() { return !the_log.table.empty(); }

void write_log(std::string_view format, format_arguments arguments = {}) {
  if (the_log.file) dos::write_text(the_log.file.get(), format_text(format, arguments));
}

bool open_log(dos::stream_mode mode, std::string_view complaint) {
  // Closes the old file before the same name is opened again. If opening fails, the file stays
  // null and `write_log` does nothing.
  the_log.file.reset();
  the_log.file = dos::open_stream(log_name, mode);
  if (!the_log.file) dos::write_text(stderr, formatted(complaint, log_name));
  return the_log.file != nullptr;
}

void cs_memlogadd(const void* block, std::size_t size, std::string_view label) {
  // Entries not in use are taken first. When all are in use, they are overwritten in turn: in a
  // full table of 3, the next blocks replace entries 0, 1, 2 and then 0 again. `MEM_FREE` no
  // longer knows a block whose entry was replaced. The table must not be empty, because the turn
  // is taken modulo its size.
  auto entry = std::ranges::find(the_log.table, false, &log_entry::in_use);
  if (entry == the_log.table.end()) {
    entry = the_log.table.begin() + static_cast<std::ptrdiff_t>(the_log.next_to_reuse);
    the_log.next_to_reuse = (the_log.next_to_reuse + 1) % the_log.table.size();
  }
  *entry = {std::string(label), reinterpret_cast<std::uintptr_t>(block), size, ++the_log.sequence,
            true};
}

// An address may have been used before, so an entry in use goes first.
log_entry* cs_memlogfind(std::uintptr_t address) {
  log_entry* found = nullptr;
  for (log_entry& entry : the_log.table) {
    if (entry.sequence == 0 || entry.address != address) continue;
    if (found == nullptr || entry.in_use) found = &entry;
  }
  return found;
}

void* allocate(std::size_t count, std::size_t size, std::string_view label) {
  // The caller owns the block from here on and gives it back through `MEM_FREE`.
  void* block = cs_calloc(count, size).release();
  the_log.total_bytes += count * size;
  the_log.current_bytes += count * size;
  // Allocating 100 and 50 bytes, freeing the 100 and allocating 30 leaves a total of 180, 80 in
  // use and a peak of 150.
  the_log.peak_bytes = std::max(the_log.peak_bytes, the_log.current_bytes);
  if (is_logging()) cs_memlogadd(block, count * size, label);
  return block;
}

}  // namespace

bool MEM_INIT(int table_entries) {
  if (is_logging()) return true;
  // Drops what was counted while the log was off, when frees did not lower `current_bytes`. The
  // table is sized last, so after a failure below the log still counts as off and a later call can
  // try again.
  the_log = {};
  if (!open_log(dos::stream_mode::write, "Can't open the error log, %s\n")) return false;
  if (table_entries <= 0) {
    write_log("MEM_INIT: cannot allocate memory log.\n");
    return false;
  }
  the_log.table.resize(static_cast<std::size_t>(table_entries));
  return true;
}

void* MEM_CALLOC(std::size_t count, std::size_t size, std::string_view label) {
  if (count == 0 || size == 0) {
    write_log(count == 0 ? "MEM_CALLOC(%s): bad count %d\n" : "MEM_CALLOC(%s): bad size %d\n",
              {label, 0});
    return nullptr;
  }
  ++the_log.calloc_calls;
  return allocate(count, size, label);
}

void* MEM_MALLOC(std::size_t size, std::string_view label) {
  if (size == 0) {
    write_log("MEM_MALLOC(%s): bad size %d\n", {label, 0});
    return nullptr;
  }
  ++the_log.malloc_calls;
  return allocate(1, size, label);
}

void MEM_FREE(void* block, std::string_view label, std::string_view text) {
  ++the_log.free_calls;
  // Without the table there is no record to check against, so the block is simply released.
  if (!is_logging()) {
    kr_freemem(block);
    return;
  }
  const auto address = reinterpret_cast<std::uintptr_t>(block);
  log_entry* entry = cs_memlogfind(address);
  if (entry == nullptr) {
    write_log("MEM_FREE(%s): can't locate 0x%X.\n", {label, address});
  } else if (!entry->in_use) {
    write_log("MEM_FREE(%s): (%s) 0x%X already free\n", {label, text, address});
  } else {
    entry->in_use = false;
    the_log.current_bytes -= entry->size;
    kr_freemem(block);
  }
}

bool cs_memreport(std::string_view label, std::string_view text) {
  if (!is_logging()) return false;
  write_log("MEMORY REPORT(%s): %s", {label, text});
  write_log("Call counts by type:\n");
  write_log("%12d malloc\n", {the_log.malloc_calls});
  write_log("%12d calloc\n", {the_log.calloc_calls});
  write_log("%12d free\n", {the_log.free_calls});
  write_log("%12ld total bytes\n", {the_log.total_bytes});
  write_log("%12ld peak allocation\n", {the_log.peak_bytes});
  int remaining = 0;
  for (const log_entry& entry : the_log.table) {
    if (!entry.in_use) continue;
    if (remaining++ == 0) write_log("Unfree report\n");
    write_log("    %3d-%s 0x%X\n", {entry.sequence, entry.label, entry.address});
  }
  write_log("\n  %d allocations remain.\nend of MEMORY REPORT\n\n", {remaining});
  // Reopening closes the file, which gets the report onto the disk, and append mode keeps it there
  // for later messages to follow. The result tells only whether this reopening worked.
  return open_log(dos::stream_mode::append, "Can't re-open the error log, %s\n");
}

}  // namespace qrx
