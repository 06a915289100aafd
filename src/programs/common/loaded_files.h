// What the unload, relink and extract programs ask of the component database. Unlike the words of
// repository/navigation.h, these report what they cannot read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/cs_records.h"
#include "loader/load_session.h"
#include "loader/messages.h"
#include "programs/common/loader_program.h"

namespace qrx {

// A program's work on the file of that name, in an open session.
using session_routine = file_outcome (*)(repository_session* session, std::string_view name);

// What is left to do outside the database once that work has ended: `done` when it was kept.
using settle_routine = void (*)(file_outcome kept);

// Opens the run's repository, runs the routine on the input file's `source_file_name` and closes
// the repository again. The routine's work is one unit of the journal (`begin_whole_step`): when it
// fails, or the engine fails on the way, or a record that it reads by its dbkey is not there, all
// of it is taken back.
file_outcome process_in_session(std::string_view file_name, writer_claim claim,
                                session_routine process, settle_routine settle = nullptr);

struct loaded_file {
  dbkey record = 0;
  std::string key;
  std::uint16_t line_count = 0;  // the low 16 bits; 0 also while a load is unfinished
};

// The `SourceFile` of the whole name, else of the name as the text loader cuts it. It may be a
// placeholder. Reports nothing.
std::optional<loaded_file> find_loaded_file(cs_handle* db, std::string_view name);

std::optional<cs_record> read_or_report(cs_handle* db, dbkey record, locator where = here());
dbkey_list list_or_report(cs_handle* db, dbkey record, relation_type_handle relation,
                          locator where = here());

// Warns that a record lacks a partner that it should have.
void report_missing(std::string_view what, std::string_view of_what, locator where = here());

// Whether the record's first partner over the relation has that type.
bool first_related_is(cs_handle* db, dbkey record, relation_type_handle relation,
                      entity_type_handle type);

// The code that a `SourceFile` was granted; 0, after a message, when it has none.
std::int32_t read_file_code(cs_handle* db, dbkey source_file);

// The number that a key ends in; 0 without one.
std::int32_t last_number(std::string_view key);

}  // namespace qrx
