// What the parts of the COBOL handlers ask of each other.
#pragma once

#include <cstdint>

#include "programs/unload/unload_context.h"

namespace qrx {

// Data: cobol_data.cpp

// Each deletes the record. Statements of other files that used it then use the `UnresolvedObject`
// of its name.
void unload_declared_data_field(unload_context& context, record_ref field);
void unload_conditional_value(unload_context& context, record_ref condition);
void unload_file_description(unload_context& context, record_ref description);

enum class group_member {
  data_field = 0,
  condition = 1,
  field_before_copy = 2,  // its group is taken to go on in the copybook
};

// The length of a record that goes on in another file no longer holds when that file is unloaded.
// This clears the length of the topmost group above the member.
void clear_group_flag(const unload_context& context, record_ref member, group_member kind);

// Statements: cobol_constructs.cpp

// The code that a `Program` was granted; 0 when it has none.
std::int32_t granted_program_code(const unload_context& context, record_ref program);

// Whether a program other than that one, or a statement of such a program, is linked to the record.
// Outside any program, at code 0, each file counts as a program of its own.
bool is_used_by_other_program(const unload_context& context, record_ref record,
                              std::int32_t program_code);

void delete_section(unload_context& context, record_ref section);

// Copybooks: cobol_copybook.cpp

// The link leads from a COPY statement that is being unloaded to the copybook's `SourceFile`.
void unload_included_copybook(unload_context& context, const link_ref& inclusion);

}  // namespace qrx
