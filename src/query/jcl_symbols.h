// JCL symbolic parameters, and the aliases that are written with them: &HLQ..DATA is PROD.DATA
// where HLQ is PROD.
//
// A *symbol tree* is a kr tree from a symbol's name, without the '&', to its value as text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/cs_types.h"
#include "query/query_result.h"
#include "query/result_tree.h"
#include "support/kr_tree.h"

namespace qrx {

inline constexpr std::size_t max_substituted_name = 200;

struct jcl_piece {
  std::string_view prefix;  // the plain text before the symbol; "&&" is plain text
  std::string_view symbol;  // its name; empty when there is none
  bool more = false;        // false once the text is used up
};

// Takes the next piece off the front of the text. A name ends before one of "&(),." and such a
// period goes with it.
jcl_piece next_jcl_symbol(std::string_view& text);

// The dataset name that the text means: symbols replaced, cut to the capacity and at a '(' or ',',
// without leading periods. One unknown symbol leaves all unreplaced. Empty without a symbol tree.
std::string substitute_jcl_symbols(std::string_view text, const KR_TREE* symbols,
                                   std::size_t capacity = max_substituted_name);

// Adds the symbols that the record designates. A name that the tree holds keeps its value. False at
// the first that cannot be read.
bool collect_designated_symbols(cs_handle* db, KR_TREE* symbols, dbkey record);

// Points each `DatasetAlias` cell at the `Dataset` that it means, where there is one.
void resolve_alias_cells(cs_handle* db, result_tree_node& node, const KR_TREE* symbols);

// Notes in the result which lines show a `DatasetAlias` or a `ProgramAlias`. False, and none is
// noted, when there is none or an object cannot be read.
bool collect_alias_lines(cs_handle* db, query_result& result);
bool is_alias_line(const query_result& result, std::int32_t item);

}  // namespace qrx
