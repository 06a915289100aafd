// The descriptors that a handle has loaded.
#pragma once

#include <string_view>

#include "engine/cs_definitions.h"
#include "engine/cs_handle.h"

namespace qrx {

// Each makes the descriptor for a definition; a relation gets one for each direction. They fail
// with `tree_refused`, and make none, when a name is taken.
cs_typedesc* enter_type(cs_handle* db, std::string_view name, dbkey record,
                        const cs_entitydef& definition);
cs_typedesc* enter_type(cs_handle* db, std::string_view name, dbkey record,
                        const cs_reldef& definition);

// For a definition that was rolled back. Its descriptors become invalid but stay in memory, since
// callers may have them.
void forget_type(cs_handle* db, cs_typedesc& type);

// Reads the index roots of all loaded types again.
bool reload_index_roots(cs_handle* db);

// Ids and codes come from one counter, so two definitions with the same one are damage: records of
// one type would read as the other. Each notes that a definition record gives its id or code to a
// type of that kind, and fails with `inconsistent` when another has it.
bool note_definition(cs_handle* db, dbkey record, const cs_entitydef& definition);
bool note_definition(cs_handle* db, dbkey record, const cs_reldef& definition);

// Forgets every definition that is not loaded, before the catalog is read again.
void forget_unloaded_definitions(cs_handle* db);

// Whether a relation type that the handle knows of has the code, in either direction. It costs no
// read, and a type that another program has defined since the catalog was read is not known.
inline bool is_known_relation_code(const cs_handle* db, int code) {
  const auto& defined = db->types.defined;
  const std::size_t index = magnitude(code);
  return index < defined.size() && defined[index].kind == type_kind::relation;
}

}  // namespace qrx
