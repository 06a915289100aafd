// Recovery: takes back the unit that a program that is gone left open. Private to the host layer.
//
// A journal is outside input: whoever can write the areas can write it, and the next program to
// open the database, run by someone else, plays it. So its records name areas by their places in
// the chain, and recovery finds each through the chain as the first area beside the journal begins
// it, with the drives of the program that recovers, and as the records taken back so far leave
// the headers: the chain may be what the unit changed. Before it changes anything, recovery goes
// through all the records and refuses, changing nothing, a journal that names another first area,
// a place that the chain does not have, a file that does not follow its area in the chain, old
// bytes past an area's end or that change the form that a header gives its area, a cut below an
// area's header, an added area that the chain still has once the unit is taken back, an added
// area that is not at the end of the chain as the unit left it, a change to an area that it
// removes, and a chain that would drop an area that the unit did not add. An area that the unit
// added goes whole; the first area never.
#pragma once

#include <string>

#include "platform/dos/file.h"
#include "platform/dos/journal.h"

namespace qrx::dos {

// With the lock held: takes back the open unit of a program that is gone, in the journal `log`
// beside the first area of that host path.
recovered take_back_left_unit(file& log, const std::string& first_area, const area_rules& rules);

// What `journal_refusal` then says: the reason, or nothing after a success.
void note_journal_refusal(std::string why);

}  // namespace qrx::dos
