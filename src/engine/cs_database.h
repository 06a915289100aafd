// Making, opening and closing a database, and its chain of area files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cs_types.h"
#include "platform/dos/file.h"
#include "platform/owner.h"

namespace qrx {

enum cs_parameter : std::int16_t {
  CS_SLOTSPERPAGE = 1,  // of new databases
  CS_PAGESIZE = 2,      // of new databases
  CS_LOCKRETRY = 3,     // attempts for a page lock
  CS_DIRECT = 4,        // switches direct mode on
  CS_FILLFACTOR = 5,    // how full, in percent, a page may be and still take a new bucket
  CS_LINKTUNE = 6,      // validated, and without further effect
  CS_BUFFERCOUNT = 7,   // page-cache buffers of a database that is opened
};

// The parameters are the program's, not a database's. They are frozen from each successful create
// or open until the next close.
bool cs_setparam(cs_parameter kind, int value);

// Writes what the cache holds and frees the handle, its descriptors and its locks, whatever fails.
bool cs_close(cs_handle* db);

using cs_database = owner<cs_handle, cs_close>;

// The first area file is the name followed by ".mdb". The name itself, after the last '\', '/' or
// ':', must not be empty (`bad_argument`) and must hold no '.' (`dot_in_name`). Creation replaces
// such a file, and sizes the hash table for good by the planned number of records.
cs_database cs_create(std::string_view name, std::int32_t planned_records,
                      dos::file_access access = dos::file_access::everyone);
cs_database cs_open(std::string_view name);

// The first area file of the database of that name.
std::string cs_filename(std::string_view name);

// The files of the areas in chain order, named as the chain names them.
std::vector<std::string> cs_areafiles(const cs_handle* db);

// Appends an area, to which all new pages go from now on.
bool cs_addarea(cs_handle* db, std::string_view file, std::int32_t planned_records);

// Makes the chain name another file for an area other than the first. The caller moves the file.
bool cs_changearea(cs_handle* db, std::string_view old_file, std::string_view new_file);

}  // namespace qrx
