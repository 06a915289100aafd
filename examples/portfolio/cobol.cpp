/*
 * Stores a COBOL program or copybook in two passes. The first walks the description in source
 * order and adds a construct for each entry and a record for what it declares, while `cobol_load`
 * carries the open groups, the name counts and the copybook being expanded. The second,
 * `link_statements`, is started by `finish`, when names can be looked up wherever they were
 * declared. A copybook has to be stored before the program that copies it, or its lines don't
 * become part of that program.
 */
#include "portfolio/cobol.h"

#include <algorithm>
#include <utility>

#include "engine/cs_records.h"
#include "loader/loader_helpers.h"
#include "loader/placeholders.h"
#include "portfolio/cobol_links.h"
#include "portfolio/source.h"
#include "repository/component_data.h"
#include "repository/component_keys.h"
#include "repository/component_model.h"
#include "repository/navigation.h"
#include "support/kr_format.h"
#include "support/kr_text.h"

namespace qrx::portfolio {
namespace {

const auto& model = component_schema;

constexpr int condition_level = 88;

struct open_group {
  int level = 0;
  dbkey field = 0;
};

// The copybook whose lines are being expanded.
struct expansion {
  std::int16_t file_code = 0;  // 0 while the file's own lines are stored
  int sequence = 0;
  std::int32_t line = 0;
};

struct cobol_load {
  source file;
  stored_cobol stored;
  names dead_in_copybooks;
  // A stack, outermost item first. Levels rise strictly from bottom to top, because `add_field`
  // drops those that are not lower than a new item before it pushes that one.
  std::vector<open_group> groups;
  std::map<std::string, int> declarations;  // how often each data name was declared
  std::vector<placed_statement> statements;
  expansion copied;
  std::map<std::string, int> copies;  // how often each copybook was expanded
  dbkey unfinished_copy = 0;          // a COPY that skips to the file's next construct
};

bool is_expanding(const cobol_load& load) { return load.copied.file_code != 0; }

// During an expansion the key joins the program's code to the copybook's file code. With program 7
// and copybook 3, a copied name ends in "7 3" and one of the program's own in "7 7", so the two
// don't collide.
std::string object_key(const cobol_load& load, const std::string& name) {
  return formatted("%s %d %d", name, load.file.program_code,
                   is_expanding(load) ? load.copied.file_code : load.file.store.file_code);
}

dbkey add_line(cobol_load& load, std::string_view type, const std::string& text, int level = 0) {
  dbkey construct = 0;
  if (is_expanding(load)) {
    expansion& copied = load.copied;
    // Lines are counted from 1 again in each expansion, and the line count of the file itself
    // stays where it is.
    construct = add_expansion(load.file, copied.file_code, copied.sequence, ++copied.line, level);
  } else {
    construct = add_construct(load.file, type, text, level);
    // The mark is cleared as it is read, so that just the first construct after the COPY is
    // linked. That may be another COPY, which then sets the mark anew.
    if (const dbkey copy = std::exchange(load.unfinished_copy, 0)) {
      add_link(load.file.db, copy, model.skipsTo, construct);
    }
  }
  load.stored.constructs.emplace(text, construct);
  return construct;
}

// `name` is what `dead_in_copybooks` is searched for: an item's name for data, the whole text for
// a statement. A copybook stored by itself marks nothing, since the link has to start from a
// program.
void mark_if_dead(cobol_load& load, bool dead, const std::string& name,
                  relation_type_handle relation, dbkey record) {
  const bool dead_here = is_expanding(load) && std::ranges::count(load.dead_in_copybooks, name) > 0;
  if (load.stored.program != 0 && (dead || dead_here)) {
    add_link(load.file.db, load.stored.program, relation, record);
  }
}

std::string text_of(const data_item& item) {
  std::string text = formatted("%02d %s", item.level, item.name);
  if (!item.redefines.empty()) text += " REDEFINES " + item.redefines;
  if (!item.value.empty()) text += " VALUE " + item.value;
  return text + ".";
}

dbkey add_condition(cobol_load& load, const data_item& item, const std::string& key) {
  cs_handle* db = load.file.db;
  const dbkey condition = add_record(db, model.ConditionalValue, key);
  add_instance(db, model.UnqualifiedConditionalValue, item.name, condition);
  // The condition is not pushed as a group, so several 88 items in a row all hang on the same
  // field before them.
  if (!load.groups.empty()) add_link(db, load.groups.back().field, model.has88Level, condition);
  return condition;
}

dbkey add_field(cobol_load& load, const data_item& item, const std::string& key) {
  cs_handle* db = load.file.db;
  const auto level = static_cast<std::int16_t>(item.level);
  const dbkey field =
      add_record(db, model.DataField, key, encode_data_field({item.offset, item.length, level}));
  add_instance(db, model.UnqualifiedDataField, item.name, field);
  if (load.stored.program != 0) add_link(db, load.stored.program, model.declares, field);

  // An equal level closes a group as well, since siblings don't nest. After 01 REC, 05 A and 10 B,
  // a new 05 C drops A and B and becomes a member of REC.
  std::erase_if(load.groups, [&](const open_group& group) { return group.level >= item.level; });
  if (!load.groups.empty()) add_link(db, load.groups.back().field, model.hasMember, field);
  load.groups.push_back({item.level, field});
  // The redefined item has to come earlier in the description, for its key is looked up at once
  // and not in the second pass.
  if (!item.redefines.empty()) {
    add_link(db, field, model.redefines, load.stored.objects[item.redefines]);
  }
  return field;
}

void add_data_item(cobol_load& load, const data_item& item) {
  cs_handle* db = load.file.db;
  const dbkey construct = add_line(load, data_item_type, text_of(item));
  // The count is taken before it is raised and runs over the whole load, copied items included. In
  // program 7 the first GROSS of its own is "GROSS 0 7 7" and the second "GROSS 1 7 7".
  const std::string key =
      object_key(load, formatted("%s %d", item.name, load.declarations[item.name]++));
  const dbkey object =
      item.level == condition_level ? add_condition(load, item, key) : add_field(load, item, key);
  add_link(db, construct, model.declares, object);
  if (!item.value.empty()) add_link(db, object, model.hasValue, store_literal(db, item.value));
  mark_if_dead(load, item.dead, item.name, model.hasDeadData, object);
  // `emplace` keeps the first of several items of one name, so statements that use the name are
  // linked to that one.
  load.stored.objects.emplace(item.name, object);
}

void add_statement(cobol_load& load, const statement& entry) {
  cs_handle* db = load.file.db;
  const dbkey construct = add_line(load, entry.type, entry.text, entry.level);
  if (!entry.declares.empty()) {
    const std::string key = object_key(load, entry.declares);
    load.stored.objects[entry.declares] = entry.is_section
                                              ? store_section(db, key, construct).record
                                              : store_paragraph(db, key, construct);
  }
  mark_if_dead(load, entry.dead, entry.text, model.hasDeadCode, construct);
  // Keeps a pointer into the caller's description, which therefore must stay unchanged until
  // `finish` has run.
  load.statements.push_back({&entry, construct});
}

// Declared ahead because `add_copy` and these two call each other. The recursion ends at a COPY
// inside an expansion, where `add_copy` returns early.
void add_entries(cobol_load& load, const std::vector<data_item>& items);
void add_entries(cobol_load& load, const std::vector<statement>& statements);

void add_copy(cobol_load& load, const copybook& book) {
  cs_handle* db = load.file.db;
  const dbkey copy = add_line(load, "COPY", "COPY " + book.name + ".");
  dbkey included = cs_find(db, model.SourceFile, book.name + ".CPY");
  if (included == 0) included = store_marked_missing(db, model.SourceFile, book.name);
  // The inner COPY of a copybook gets this link when the copybook is stored by itself. Within an
  // expansion just the program is linked to what is included.
  if (!is_expanding(load)) add_link(db, copy, model.includes, included);
  if (load.stored.program == 0) return;
  add_link(db, load.stored.program, model.includes, included);

  // Without a granted file code there is no stored text to expand. A COPY met during an expansion
  // also stops here, which leaves the outer expansion's state untouched.
  const auto code = read_record_key(db, first_related(db, included, model.isGranted));
  if (!code || is_expanding(load)) return;
  // The sequence tells repeated copies of one book apart: 1 for the first, 2 for the second. The
  // line is left at 0, and `add_line` raises it before use.
  load.copied = {static_cast<std::int16_t>(leading_number(*code)), ++load.copies[book.name]};
  add_entries(load, book.data);
  add_entries(load, book.procedure);
  load.copied = {};
  // Set after the expansion, so that the link skips the copied constructs and goes to the next one
  // on a line of the file itself.
  load.unfinished_copy = copy;
}

void add_entries(cobol_load& load, const std::vector<data_item>& items) {
  for (const data_item& item : items) {
    item.copy != nullptr ? add_copy(load, *item.copy) : add_data_item(load, item);
  }
}

void add_entries(cobol_load& load, const std::vector<statement>& statements) {
  for (const statement& entry : statements) {
    entry.copy != nullptr ? add_copy(load, *entry.copy) : add_statement(load, entry);
  }
}

void add_program(cobol_load& load, const std::string& name) {
  source& file = load.file;
  // Has to precede the key below, which contains the program code: PAY in file 7 becomes "PAY 7
  // 7".
  file.program_code = file.store.file_code;
  const dbkey record = add_record(file.db, model.Program, qualified_key(file, name));
  add_link(file.db, file.file, model.contains, record);
  grant_code(file.db, record, model.ProgramCode, file.program_code);
  add_instance(file.db, model.UnqualifiedProgram, name, record);
  // Set before the first construct is added, so that the chain starts at the program and not at
  // the file, where `begin_source` had put it.
  load.stored.program = file.chain_start = record;
  add_line(load, "PROGRAM_ID", "PROGRAM-ID. " + name + ".");
}

void add_file(cobol_load& load, const file_description& description) {
  cs_handle* db = load.file.db;
  const dbkey file = add_record(db, model.FileDescription, object_key(load, description.name));
  const std::string select =
      formatted("SELECT %s ASSIGN TO UT-S-%s.", description.name, description.dd_name);
  add_link(db, add_line(load, "SELECT", select), model.references, file);
  add_link(db, add_line(load, "FD", "FD " + description.name + "."), model.defines, file);
  add_link(db, load.stored.program, model.defines, file);
  load.stored.objects[description.name] = file;
}

stored_cobol finish(cobol_load& load) {
  link_statements(load.file.db, load.stored, load.statements);
  load.stored.file = finish_source(load.file);
  return std::move(load.stored);
}

}  // namespace

stored_cobol store_copybook(cs_handle* db, const copybook& book) {
  cobol_load load{.file = begin_source(db, book.name + ".CPY", "COPY")};
  merge_copybook_placeholder(db, book.name, load.file.file);
  add_entries(load, book.data);
  add_entries(load, book.procedure);
  return finish(load);
}

stored_cobol store_program(cs_handle* db, const program& description) {
  cobol_load load{.file = begin_source(db, description.name + ".CBL", "COBOL"),
                  .dead_in_copybooks = description.dead_in_copybooks};
  add_program(load, description.name);
  for (const file_description& file : description.files) add_file(load, file);
  add_entries(load, description.data);
  // A second run over the files, because a file's record is one of the data items and those have
  // just been stored.
  for (const file_description& file : description.files) {
    // A record in a copybook that is not loaded is not there to link.
    const auto record = load.stored.objects.find(file.record);
    if (record == load.stored.objects.end()) continue;
    add_link(db, load.stored.objects[file.name], model.hasRecord, record->second);
  }
  add_line(load, procedure_header_type, "PROCEDURE DIVISION.");
  add_entries(load, description.procedure);
  return finish(load);
}

}  // namespace qrx::portfolio
