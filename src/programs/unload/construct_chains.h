// The walk along a file's constructs.
#pragma once

#include <string_view>

#include "programs/unload/records.h"

namespace qrx {

// The first construct of each chain that the file's handler walks.
record_list chain_starts(const unload_context& context);

// A `ConstructType` goes with the first construct of its type, except for those that last until
// the end of the chain.
bool is_lasting_type(std::string_view type_key);
record_list lasting_types(const unload_context& context);

// The copies of copybook constructs that follow the construct in its chain (`hasNext`) or precede
// it (`hasPrior`), the nearest first.
record_list adjacent_expansions(const unload_context& context, record_ref construct,
                                relation_type_handle direction);

// Hands each construct of the list, or of the chain, to the file's handler.
void unload_constructs(unload_context& context, const record_list& constructs);
void unload_construct_chain(unload_context& context, record_ref first);

// All the chains of `chain_starts`, with a warning when the file has no construct.
void unload_file_chains(unload_context& context, std::string_view file_word = "SourceFile");

}  // namespace qrx
