// A debugging aid that no program switches on: it counts allocations and lists the blocks that were
// never freed, in "memerr.log". A label says where a call was made.
#pragma once

#include <cstddef>
#include <string_view>

namespace qrx {

// Starts the log, once, with room to remember so many blocks. A full table forgets its entries one
// after the other.
bool MEM_INIT(int table_entries);

// Zero-filled blocks for `MEM_FREE`. A count or size of 0 is logged and gives null.
void* MEM_CALLOC(std::size_t count, std::size_t size, std::string_view label);
void* MEM_MALLOC(std::size_t size, std::string_view label);

// Once the log is on, a block that is unknown or already free is logged and left alone.
void MEM_FREE(void* block, std::string_view label, std::string_view text);

// Writes the counts and the blocks still in use, and puts the log on the disk.
bool cs_memreport(std::string_view label, std::string_view text);

}  // namespace qrx
