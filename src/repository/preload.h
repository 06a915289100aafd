// The records that an installation wants in every new component database.
//
// They are listed in VELDA.DAT, which lies beside the creation program:
//
//   ! a comment
//   ENTITY: OSUtility
//   IEBGENER   the first word is a key; the rest of the line is ignored
//
// Keys before the first marker line, or after one that names no entity type, are passed over.
#pragma once

#include "engine/cs_types.h"

namespace qrx {

// Stores, without data, each listed record that is not there yet. False when the creation program
// is neither in the current directory nor on PATH, or the file cannot be read to its end.
bool preload_component_database(cs_handle* db);

}  // namespace qrx
