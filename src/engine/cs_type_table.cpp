/*
 * Keeps a handle's descriptors in blocks that `owned` holds, and finds them through a tree by name
 * and a table by id. A separate table, `defined`, records which definition record claims each id,
 * loaded or not. Entering a type makes all its checks before it adds a descriptor. Forgetting one
 * takes it out of the lookups and clears its validity, but leaves its block in place.
 */
#include "engine/cs_type_table.h"

#include <algorithm>

#include "engine/cs_dictionary.h"

namespace qrx {
namespace {

cs_typedesc* type_named(const cs_handle* db, std::string_view name) {
  const KR_TNODE* node = kr_tfind(db->types.by_name.get(), name);
  return node != nullptr ? &node_value<cs_typedesc>(*node) : nullptr;
}

// The name must be free.
cs_typedesc* add_descriptor(type_table& types, std::string_view name, const cs_typedesc& fields) {
  // Each block is held by pointer, so growth of `owned` moves no descriptor, and the name's view
  // into its own block stays good.
  loaded_type& loaded =
      *types.owned.emplace_back(make_zone<loaded_type>(fields, std::string(name)));
  cs_typedesc* type = &loaded.descriptor;
  type->name = loaded.name;
  type->validity = validity_byte;
  kr_tinsert(types.by_name.get(), loaded.name.c_str(), type);
  // An inverse has a negative id and gets no slot; it is reached through its partner. The table
  // never shrinks: id 7 in a table of 3 makes it 8 long.
  if (type->id > 0) {
    const std::size_t id = magnitude(type->id);
    types.by_id.resize(std::max(types.by_id.size(), id + 1));
    types.by_id[id] = type;
  }
  return type;
}

// The name must be in the tree, since the node is used unchecked.
void remove_descriptor(cs_handle* db, std::string_view name) {
  KR_TREE* tree = db->types.by_name.get();
  KR_TNODE* node = kr_tfind(tree, name);
  node_value<cs_typedesc>(*node).validity = 0;
  kr_tdelete(tree, node);
}

bool is_open(const cs_handle* db) { return db != nullptr && db->validity == validity_byte; }

bool id_is_taken(const cs_handle* db, int id) {
  const std::size_t index = magnitude(id);
  return index < db->types.by_id.size() && db->types.by_id[index] != nullptr;
}

// Noting the same definition again is harmless. If record 500 has id 7 as an entity type, record
// 900 fails with it, and so does a relation type. A kind of 0 marks a free slot.
bool note_id(cs_handle* db, dbkey record, int id, type_kind kind) {
  auto& defined = db->types.defined;
  const std::size_t index = magnitude(id);
  if (index >= defined.size()) defined.resize(index + 1);
  defined_type& known = defined[index];
  if (known.kind != type_kind{} && (known.kind != kind || known.record != record)) return damaged();
  known = {kind, record};
  return true;
}

}  // namespace

bool note_definition(cs_handle* db, dbkey record, const cs_entitydef& definition) {
  return note_id(db, record, definition.id, type_kind::entity);
}

bool note_definition(cs_handle* db, dbkey record, const cs_reldef& definition) {
  return note_id(db, record, definition.code, type_kind::relation);
}

void forget_unloaded_definitions(cs_handle* db) {
  auto& defined = db->types.defined;
  for (std::size_t id = 0; id < defined.size(); ++id) {
    // Loaded types keep their claims, so definitions read later are still checked against them.
    if (!id_is_taken(db, static_cast<int>(id))) defined[id] = {};
  }
}

cs_typedesc* enter_type(cs_handle* db, std::string_view name, dbkey record,
                        const cs_entitydef& definition) {
  if (type_named(db, name) != nullptr) return fail(cs_code::tree_refused, nullptr);
  if (id_is_taken(db, definition.id)) return damaged(nullptr);
  if (!note_definition(db, record, definition)) return nullptr;
  return add_descriptor(db->types, name,
                        {.kind = type_kind::entity,
                         .id = definition.id,
                         .definition = record,
                         .link_slots = definition.link_slots,
                         .indexed = definition.indexed,
                         .index_root = definition.index_root,
                         .bucket_count = definition.bucket_count});
}

cs_typedesc* enter_type(cs_handle* db, std::string_view name, dbkey record,
                        const cs_reldef& definition) {
  // Both directions need a name of their own in the tree, and both are tested before either is
  // added.
  if (name == definition.inverse || type_named(db, name) != nullptr ||
      type_named(db, definition.inverse) != nullptr) {
    return fail(cs_code::tree_refused, nullptr);
  }
  if (id_is_taken(db, definition.code)) return damaged(nullptr);
  if (!note_definition(db, record, definition)) return nullptr;
  cs_typedesc* relation =
      add_descriptor(db->types, name, {.kind = type_kind::relation, .id = definition.code});
  relation->inverse = add_descriptor(db->types, definition.inverse,
                                     {.kind = type_kind::relation,
                                      .id = static_cast<std::int16_t>(-definition.code),
                                      .inverse = relation});
  return relation;
}

// Works from either direction of a relation type, as the two share a slot and point to each other.
void forget_type(cs_handle* db, cs_typedesc& type) {
  db->types.by_id[magnitude(type.id)] = nullptr;
  db->types.defined[magnitude(type.id)] = {};
  remove_descriptor(db, type.name);
  if (type.inverse != nullptr) remove_descriptor(db, type.inverse->name);
}

// Stops at the first root that can't be read; types before it already have their new roots.
bool reload_index_roots(cs_handle* db) {
  for (cs_typedesc* type : db->types.by_id) {
    if (type == nullptr || !type->indexed) continue;
    const std::optional<dbkey> root = cs_btgetroot(db, type->definition);
    if (!root) return false;
    type->index_root = *root;
  }
  return true;
}

const cs_typedesc* cs_typeof(const cs_handle* db, int id) {
  if (!is_open(db) || magnitude(id) >= db->types.by_id.size()) return nullptr;
  const cs_typedesc* type = db->types.by_id[magnitude(id)];
  // For -5 this gives the inverse of type 5, or null if 5 is an entity type. Slot 0 is never
  // filled, so id 0 gives null.
  return type != nullptr && id < 0 ? type->inverse : type;
}

const cs_typedesc* find_type_descriptor(const cs_handle* db, std::string_view name) {
  return is_open(db) && !name.empty() ? type_named(db, name) : nullptr;
}

// A relation type appears twice, once for each direction.
std::vector<const cs_typedesc*> cs_loadedtypes(const cs_handle* db) {
  std::vector<const cs_typedesc*> types;
  if (!is_open(db)) return types;
  for (const KR_TNODE& node : nodes_of(db->types.by_name.get())) {
    types.push_back(&node_value<cs_typedesc>(node));
  }
  return types;
}

}  // namespace qrx
