// DD statements: how they are concatenated, whose they are, and which of a program's files they
// assign. The filters work in place and drop the records that cannot be read.
#pragma once

#include <optional>
#include <string>

#include "engine/cs_types.h"

namespace qrx {

// Whether the DD continues another, which is then its *head*.
bool is_concatenation_dd(cs_handle* db, dbkey dd);
void drop_concatenation_dds(cs_handle* db, dbkey_list& records);

// A head may then stand in the list more than once.
void replace_by_concatenation_head(cs_handle* db, dbkey_list& records);

// The DDs that continue one of these, followed by these.
dbkey_list with_concatenated_dds(cs_handle* db, const dbkey_list& dds);

// The records, followed by what the DDs that continue this one reference.
dbkey_list add_concatenated_references(cs_handle* db, dbkey_list records, dbkey dd);

bool is_joblib_dd(cs_handle* db, dbkey dd);
void drop_joblib_dds(cs_handle* db, dbkey_list& records);

bool has_step_library(cs_handle* db, dbkey record);

// A DD's key, after the first blank, is the key of the step that it belongs to.
std::optional<std::string> step_key_of_dd(cs_handle* db, dbkey dd);
bool key_tail_matches(cs_handle* db, dbkey step, dbkey dd);

enum class unresolved_names { left_out, included };

// Whether a DD that assigns the file, or one that continues such a DD, references the dataset or,
// if asked, one of the unresolved names that may mean it.
bool dd_references_program(cs_handle* db, dbkey dataset, dbkey file, unresolved_names names);

// Whether the step defines a DD that assigns the file.
bool assignment_defined_by(cs_handle* db, dbkey step, dbkey file);

// The programs that define the files which the DD assigns, each once.
dbkey_list programs_of_assigned(cs_handle* db, dbkey dd);

}  // namespace qrx
