// The judge of what the engine leaves on disk. It reads the files themselves, so a handle with a
// page cache or an open transaction must be closed first. The name is the one that opens the
// database.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace qrx::testing {

// Checks the area headers, each page's accounting, the bucket chains and their back links, the free
// ring, the part chains, that each record lies in its name's bucket, the catalog, both halves of
// each link, and each name index: order, counts, leaf links, and that it holds just its type's
// records. A failure names the first fault.
::testing::AssertionResult is_sound_database(std::string_view database_name);

// The same without comparing indexes and records, for tests that fill an index by hand.
::testing::AssertionResult is_sound_but_for_index_contents(std::string_view database_name);

// What the database holds, without dbkeys and sorted, so that two can be compared. A line for each
// user record and one for each link, in the direction in which its relation was defined:
//
//   Program PAYROLL
//   Program PAYROLL -isCalledBy-> Program MAIN
//   User ANN = secret\x00\x01\x00
//
// A database that cannot be read fails the running test and gives no lines.
std::vector<std::string> list_database(std::string_view database_name);

}  // namespace qrx::testing
