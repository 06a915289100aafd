// The records that every loaded file has, whatever its language.
#pragma once

#include "programs/unload/unload_context.h"

namespace qrx {

// Sets the stored line count to 0, which is also what an unfinished load leaves. Should the unload
// be interrupted, the next one then looks for constructs line by line.
void mark_unload_begun(const unload_context& context);

// With a line count of 0, the constructs that still appear on the lines go too.
void delete_line_numbers(unload_context& context);

void delete_file_code(unload_context& context);

// Deletes the file's `FileType` unless another file has it.
void unload_file_type(unload_context& context);

// A `SourceFile` that is classified, as a placeholder for instance, stays with an error message.
// One that records of other files still link to (they include it or run it, for instance) stays
// for them as a missing component, with only their links.
void delete_source_file_record(unload_context& context);

// The last four in that order.
void delete_file_records(unload_context& context);

}  // namespace qrx
