// How a repository is made so that a run that dies at any instant leaves nothing that the next
// run cannot clear, and never anything that passes for a repository before it is whole.
//
// Each database is made in a directory of its own beside the file that it will be, named as the
// database with ".unfinished" (TDX.unfinished\TDX.mdb). No program takes a name with a '.' for a
// database. The administration database's directory also holds PROGRESS, which the run holds
// locked while it works, and which says what the run makes before it makes it:
//
//   qrxcrtdb makes a repository here ...   a line for whoever finds the file
//   DBPATH D:\REPOS                        where the component database goes
//   SOURCE D:\SOURCE                       only when the run makes that directory
//   MADE                                   the run has made the component database's directory
//   PLACING                                both databases are whole and are being put in place
//
// Once both are whole, the component database is renamed into place, then the administration
// database: that rename makes the repository whole at once, and neither rename replaces a file.
// Then the run removes the rest.
//
// A run that finds PROGRESS unlocked, so left by a run that died, clears what that run made. Up
// to the last rename that is everything, the component database already in place included; after
// it, only what is left in the two directories, so that the repository stays as it is. PROGRESS
// is outside input: a run only clears what its own options would make, and leaves a PROGRESS that
// says anything else for its user to look at. A directory of the component database's name that
// is there before PROGRESS names it is refused, and one that PROGRESS names before it says MADE is
// only removed when it is empty, so that a retry never clears a directory that a user made.
#pragma once

#include <string>
#include <string_view>

namespace qrx {

// What a run makes, and where.
struct creation_paths {
  std::string admin_name;        // as given, without ".mdb"
  std::string component_path;    // DBPATH, without ".mdb"
  std::string source_directory;  // SOURCEPATH
};

// The name under which a database is made: "X" gives "X.unfinished\X".
std::string unfinished_name(std::string_view database);

// Clears what a run that died left for these paths. False after a complaint: another run is
// making this repository, or what was left is not what these paths would make.
bool clear_unfinished_run(const creation_paths& paths);

// Makes the administration database's directory, with PROGRESS, for this run alone, clearing
// first what a run that has died since the last look left there. False after a complaint, and
// then nothing is made.
bool begin_run(const creation_paths& paths);

// Before SOURCE and the component database's directory are made. Fails when that directory is
// there already.
bool note_plan(bool makes_source);

// Makes the component database's directory, which must not exist yet, and then says so in
// PROGRESS.
bool make_component_directory();

// Both databases are whole and closed: puts them in place, and removes what the run leaves.
bool finish_run();

// Removes all that this run has made, unless the repository is in place already.
void undo_run();

}  // namespace qrx
