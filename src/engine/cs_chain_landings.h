// A part that holds only links goes to the first page with room in the bucket chain after the page
// of the part that is full. Once a record with many links has filled a long run of pages there,
// every neighbour that needs such a part would walk that run. So the handle remembers, for each
// page that such a walk passed, where it ended for parts of that size.
//
// What is remembered stays true while no page gains room and no page joins a chain other than at
// its end; whatever could break that forgets it all. The page where a walk ended may have filled
// since, so the walk goes on from there as from any other page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/cs_handle.h"

namespace qrx {

// Where a walk for a part of `size` bytes from `start` went on, and after how many steps.
std::optional<chain_landing> remembered_landing(const cs_handle* db, dbkey start, std::size_t size);

// A walk for a part of `size` bytes ended in `landing` after `steps` steps, and passed each page of
// `passed` after so many steps.
struct passed_page {
  dbkey base = 0;
  std::uint64_t steps = 0;
};
void note_landing(cs_handle* db, const std::vector<passed_page>& passed, std::size_t size,
                  dbkey landing, std::uint64_t steps);

// A page has gained room, or joined a chain between two others, or the pages may not be as they
// were remembered.
void forget_landings(cs_handle* db);

// Without the writer lock, another program may have changed any record since the handle last
// looked. So it forgets its walks, where its records' free link entries begin, and the pages that
// its cache holds as they were stored.
void forget_what_others_may_change(cs_handle* db);

// This handle has written pages. The program's other handles of the same database forget their
// walks and where their records' free link entries begin: the writer lock keeps other programs
// out, but not them.
void forget_in_other_handles(const cs_handle* db);

}  // namespace qrx
