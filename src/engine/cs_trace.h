// What operations cost. With VTIOCNT naming a file, each find, store and link query appends a line
// to it, with the counters as they then stand.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/cs_types.h"

namespace qrx {

// Counted over all the databases that the program opens.
struct io_counters {
  std::int64_t pages_written = 0;  // hash entries count as pages
  std::int64_t pages_read = 0;
  std::int64_t continuation_steps = 0;  // from one part of a record to the next
  std::int64_t chain_steps = 0;         // those, and from one page of a bucket to the next
};

inline io_counters cs_io;

inline void count_part_step() {
  ++cs_io.continuation_steps;
  ++cs_io.chain_steps;
}

enum class traced { nothing = 0, find = 1, store = 2, relate = 3, findrel = 4, findall = 5 };

// Appends a line, if there is a trace file. An empty key is shown as "(null)".
void cs_iocnt(traced operation, std::string_view key, dbkey record);

// Traces to this file from now on, under a column header.
void cs_iocntopen(std::string_view file);

void cs_iocntreset();

}  // namespace qrx
