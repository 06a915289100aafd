#include "portfolio/source.h"

#include "loader/checked_operations.h"
#include "loader/placeholders.h"
#include "repository/component_keys.h"
#include "repository/component_model.h"
#include "repository/navigation.h"
#include "support/kr_format.h"

namespace qrx::portfolio {
namespace {

const auto& model = component_schema;

// The files are taken to be card images.
constexpr std::int32_t card_length = 82;

std::int32_t line_offset(std::int32_t line) { return (line - 1) * card_length + 1; }

// Level 0 stands in column 8, and each level indents by 3, so level 2 stands in column 14.
std::int32_t column_of(int level) { return 8 + 3 * level; }

construct_descriptor describe(source& file, std::int32_t line, int level) {
  file.store.level = static_cast<std::int16_t>(level);
  return {.positions = file.positions.get(),
          .lines = file.lines.get(),
          .previous_record = file.chain_start,
          .block_record = file.chain_end,
          .file_code = file.store.file_code,
          .program_code = file.program_code,
          .line = line,
          .column = column_of(level)};
}

// Leaves `line_count` alone, so the line that stays open after the last construct is not counted.
void open_next_line(source& file) {
  const std::int32_t line = file.line_count + 1;
  store_line_number(file.store, line, line_offset(line), file.lines.get());
}

}  // namespace

source begin_source(cs_handle* db, std::string_view name, std::string_view file_type) {
  source file{.db = db, .store = {.db = db}};
  file.file = file.chain_start = store_source_file(file.store, name, file_type).record;
  open_next_line(file);
  return file;
}

dbkey finish_source(source& file) {
  store_line_count(file.db, file.line_count, file.file);
  return file.file;
}

dbkey add_construct(source& file, std::string_view type_word, std::string_view text, int level) {
  construct_descriptor construct = describe(file, ++file.line_count, level);
  construct.type_name = type_word;
  construct.text = text;
  construct.start_offset = line_offset(construct.line) + construct.column - 1;
  construct.end_offset = construct.start_offset + static_cast<std::int32_t>(text.size()) - 1;
  file.chain_end = store_construct(file.store, construct, construct_kind::chained);
  open_next_line(file);
  return file.chain_end;
}

// Takes up no line of the program: neither `line_count` nor the open line changes. Just the chain
// moves on, so that the next construct follows the copied one.
dbkey add_expansion(source& program, std::int16_t copybook_code, int sequence, std::int32_t line,
                    int level) {
  const owned_order_list expansions = kr_order_new();
  construct_descriptor construct = describe(program, line, level);
  construct.text = "*";  // an instance keeps none, but a construct without text is passed over
  construct.expansions = expansions.get();
  construct.included_file_code = copybook_code;
  construct.sequence = static_cast<std::uint8_t>(sequence);
  program.chain_end = store_construct(program.store, construct, construct_kind::chained_instance);
  return program.chain_end;
}

std::string qualified_key(const source& file, std::string_view name) {
  return formatted("%s %d %d", name, file.program_code, file.store.file_code);
}

dbkey declare(source& file, dbkey construct, entity_type_handle type, entity_type_handle twin_type,
              std::string_view name, byte_view data) {
  const dbkey object = add_record(file.db, type, qualified_key(file, name), data);
  add_link(file.db, construct, model.declares, object);
  // With a null twin type the object can be found by its full key only.
  if (twin_type != nullptr) add_instance(file.db, twin_type, cut_at_first_blank(name), object);
  return object;
}

void add_instance(cs_handle* db, entity_type_handle twin_type, std::string_view name,
                  dbkey object) {
  // The twin is shared by name, so equally named objects of several files are instances of one
  // twin.
  add_link(db, find_or_store_unmarked(db, twin_type, name), model.hasInstances, object);
}

dbkey add_record(cs_handle* db, entity_type_handle type, std::string_view key, byte_view data) {
  // A key that exists already yields the existing record, so a dataset named in two jobs is stored
  // once.
  return find_or_create_checked(db, type, key, data, severity::error);
}

void add_link(cs_handle* db, dbkey from, relation_type_handle relation, dbkey to) {
  // Anything but a failure passes silently, so callers may ask for the same link again, as when
  // several statements of a program reference one field.
  if (relate_once(db, relation, from, to) == relate_result::failed) {
    report_relate_failure(db, relation, from, to, severity::error);
  }
}

}  // namespace qrx::portfolio
