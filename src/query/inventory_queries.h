// The queries over the whole inventory. Their results have no class label and no key.
#pragma once

#include <array>
#include <cstdint>

#include "engine/cs_types.h"
#include "query/query_outcome.h"
#include "repository/session.h"
#include "support/kr_tree.h"

namespace qrx {

// Source file, "contains", unresolved object, relation, construct. Objects that no construct uses
// leave no line, so a result may have none.
query_outcome query_unresolved_objects(cs_handle* db, outline_view view);

// Source file, "contains", the constructs that its loader did not recognise. A database that lacks
// the record which lists their types is `unreadable`.
query_outcome query_unknown_constructs(cs_handle* db, outline_view view);

// How the data of an entry in a tree of hits begins.
struct tag_hit {
  std::array<std::uint32_t, 5> searchers_own{};
  dbkey construct = 0;
};

// Source file, "hasTaggedSourceAt", the constructs of the hits. Every line is visible.
query_outcome query_tagged_sources(repository_session* session, const KR_TREE* hits);

}  // namespace qrx
