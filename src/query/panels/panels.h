// A panel is the outline of one component: where it stands, the statements that use it and the
// components it is related to, each group under the name of its relation. `query_component_panel`
// chooses the panel and finishes its tree.
//
// Each takes the record that was looked up. A *name* is an unqualified record, and its panel shows
// all its instances. A panel passes over what it cannot read and what lies in no source file; with
// nothing to show, its tree is empty.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/cs_types.h"
#include "query/dd_statements.h"
#include "query/panel_context.h"
#include "query/result_tree.h"

namespace qrx {

// Source files and programs (programs.cpp)

// What the file contains and the programs that include it. For DB2 definitions, what it declares,
// modifies and references instead.
result_tree panel_source_file(const panel_context& context, dbkey file);

// Takes a program's name, or a `ProgramAlias` for all the programs that it may mean.
result_tree panel_program(const panel_context& context, dbkey name);

// The header of a paragraph or section, and the statements that go to it or perform it.
result_tree panel_paragraph(const panel_context& context, dbkey paragraph);

// The statements that use a program's file, its records, and the datasets assigned to it.
result_tree panel_file_description(const panel_context& context, dbkey file);

result_tree panel_unresolved_object(const panel_context& context, dbkey object);

// Data (data.cpp)

enum class data_field_view {
  structure = 0,    // members, condition names, redefinitions and indexes
  storage_use = 1,  // the statements, for each field in use that shares the field's storage
  statements = 2,   // the statements that declare or use the field
};

// Takes a name, or a `DataField`, which except in its structure stands for every field of that name
// in its program. Record 0 stands for the fields that the context's key names. A `MnemonicName` or
// a `SystemVariable` shows its statements in any view.
result_tree panel_data_field(const panel_context& context, dbkey field, data_field_view view);

// Takes a condition, or a name for the conditions of that name within programs.
result_tree panel_conditional_value(const panel_context& context, dbkey condition);

result_tree panel_literal(const panel_context& context, dbkey literal);

// Job control (jcl.cpp, datasets.cpp)

// What each step of a job or procedure runs, in source order, and on which datasets. `first_key`
// receives the key of the first instance shown, if there is one.
result_tree panel_jcl_member(const panel_context& context, dbkey name, std::string& first_key);

// What the step runs and on which datasets, with the symbols of the step and of its procedure
// replaced in their names.
result_tree panel_jcl_step(const panel_context& context, dbkey step);

// Where the DD stands, its datasets and the files that it assigns.
result_tree panel_jcl_dd(const panel_context& context, dbkey dd);

// The component from which a user came to a dataset. A `FileDescription`, `JCLDDName`, `JCLJob` or
// `JCLStep` narrows the panel to its own DDs.
struct dataset_user {
  std::string_view class_name;
  std::string_view key;
};

// The jobs and steps that allocate a dataset or an alias, down to the files that open it. Without a
// user, also the CICS file definitions that refer to it.
result_tree panel_dataset(const panel_context& context, dbkey dataset,
                          const std::optional<dataset_user>& user, unresolved_names names);

// CICS (cics.cpp)

result_tree panel_cics_table(const panel_context& context, dbkey table);
result_tree panel_cics_transaction(const panel_context& context, dbkey transaction);
result_tree panel_fct_dd(const panel_context& context, dbkey dd);

// Screens (screens.cpp). All take a name; a map or a map's field may also be given itself.

result_tree panel_bms_mapset(const panel_context& context, dbkey name);
result_tree panel_bms_map(const panel_context& context, dbkey map_or_name);
result_tree panel_bms_field(const panel_context& context, dbkey field_or_name);
result_tree panel_mfs_object(const panel_context& context, dbkey name);  // a format or its field

// Databases (databases.cpp)

result_tree panel_db2_object(const panel_context& context, dbkey name);  // a table, view or column
result_tree panel_ims_dbd(const panel_context& context, dbkey name);
result_tree panel_ims_segment(const panel_context& context, dbkey name);
result_tree panel_ims_field(const panel_context& context, dbkey name);
result_tree panel_ims_pcb(const panel_context& context, dbkey name);

// Tags (tags.cpp)

// The tag's relatives, and the statements that it collects by source file.
result_tree panel_tag(const panel_context& context, dbkey tag);

// The tags that collect the construct.
result_tree panel_construct(const panel_context& context, dbkey construct);

}  // namespace qrx
