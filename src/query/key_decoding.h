// What a record's key and its nearest links say of its place. The layouts of the keys are in
// repository/component_keys.h. A record that cannot be read, or lacks what is asked for, gives
// nothing or dbkey 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/cs_types.h"

namespace qrx {

std::optional<std::string> record_file_code(cs_handle* db, dbkey record);
std::optional<std::string> record_program_code(cs_handle* db, dbkey record);

// Whether a blank follows the first word, as in the key of a qualified object.
bool has_second_word(std::string_view key);

// The name of the source file that the record's file code stands for. A `SourceFile` gives its own.
// A construct's file code must lead to a `SourceFile`: when it does not, a record counts as lost.
std::optional<std::string> source_file_of_object(cs_handle* db, dbkey record);

struct source_file {
  std::string name;
  dbkey record = 0;
};

// The same with the file's record, which must be found by its name: not finding it counts as a
// record lost.
std::optional<source_file> find_source_file_of_object(cs_handle* db, dbkey record);

// The name of the source file that holds the key's program. Outside any program, that of the key's
// own file.
std::optional<std::string> source_file_of_key(cs_handle* db, std::string_view key);

// The key of the `FileType` of the source file of that name.
std::optional<std::string> source_file_type(cs_handle* db, std::string_view name);

// The `Program` that the record's program code stands for, and its key.
dbkey program_of_object(cs_handle* db, dbkey record);
std::optional<std::string> program_key_of_object(cs_handle* db, dbkey record);

dbkey unqualified_of_object(cs_handle* db, dbkey record);

// The copybook's construct that this one is expanded from. Any other record gives itself.
dbkey expansion_origin(cs_handle* db, dbkey record);

dbkey prior_construct(cs_handle* db, dbkey construct);
dbkey next_construct(cs_handle* db, dbkey construct);
dbkey declaring_construct(cs_handle* db, dbkey record);
dbkey first_declared_object(cs_handle* db, dbkey construct);

// 1 for a construct that cannot be read.
std::int32_t construct_line_number(cs_handle* db, dbkey construct);
std::int32_t construct_column_number(cs_handle* db, dbkey construct);

}  // namespace qrx
