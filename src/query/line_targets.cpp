/*
 * Turns a visible line and a column of an outline into the class and key of what stands there.
 * `resolve_line_target` finds the item, formats its line again and passes the text to
 * `object_target`, which describes the line's record or, on a construct, picks the word at the
 * column and hands it to `word_target`. That tries linked records first, then referenced literals,
 * and falls back to the bare word. The column only makes sense against the text that
 * `format_result_line` gives, so what the user is shown must come from the same layout.
 */
#include "query/line_targets.h"

#include <cstddef>
#include <unordered_set>
#include <utility>

#include "engine/cs_links.h"
#include "engine/cs_records.h"
#include "query/display_types.h"
#include "query/key_decoding.h"
#include "query/line_text.h"
#include "query/object_arrays.h"
#include "query/source_tokens.h"
#include "query/visible_lines.h"
#include "repository/component_keys.h"
#include "repository/component_model.h"
#include "repository/components.h"
#include "repository/navigation.h"
#include "repository/source_files.h"
#include "support/kr_format.h"

namespace qrx {
namespace {

const auto& model = component_schema;

line_target component_target(entity_type_handle type, std::string key) {
  return {std::string(strip_unqualified(type->name)), std::move(key), target_kind::component};
}

line_target bare_word_target(std::string_view word) {
  return {std::string(model.Construct->name), std::string(word), target_kind::bare_word};
}

// The word at a column of the construct's line, by the rules of its language.
source_token word_at(repository_session* session, dbkey construct, std::string_view line,
                     std::int32_t column) {
  const auto file = source_file_of_object(session->components.get(), construct);
  if (!file || column < 1) return {};
  // The loader that the source file is run by decides the language: either of these two names
  // selects the JCL rules, and any other file is read as COBOL. Columns count from 1 and the token
  // functions from 0, so column 12 asks for index 11.
  const bool is_jcl = is_file_run_by_loader(session, *file, "QRXCIC") ||
                      is_file_run_by_loader(session, *file, "QRXJCL");
  return is_jcl ? jcl_token_at(line, column - 1) : cobol_token_at(line, column - 1);
}

// A literal is compared whole, because blanks may belong to it. Other keys count only up to the
// first blank, so a field stored as "AMOUNT 0 0 12" answers to "AMOUNT". A `ConstructType` is
// refused even when its name equals the word.
bool is_named(const cs_record& record, std::string_view word) {
  if (record.type == model.ConstructType) return false;
  return word == (record.type == model.Literal ? record.name : cut_at_first_blank(record.name));
}

std::optional<line_target> word_target(cs_handle* db, dbkey construct, std::string_view word,
                                       data_field_keys keys) {
  const dbkey_list candidates = construct_link_targets(db, construct);
  if (candidates.failed()) return std::nullopt;
  // The first match wins, so the order of the candidates matters: the construct's own partners
  // come before those of its expansions, and what the DDs reference comes last. A candidate that
  // cannot be read is passed over.
  for (const dbkey candidate : candidates) {
    const std::optional<cs_record> record = read_record(db, candidate);
    if (!record || !is_named(*record, word)) continue;
    line_target target = component_target(record->type, record->name);
    // The class name has already lost its "Unqualified", so this takes in a qualified field and
    // its unqualified twin alike. When no better key is found, the linked one stays.
    if (keys == data_field_keys::qualified && target.class_name == model.DataField->name) {
      target.key = qualify_data_name(db, construct, word).value_or(target.key);
    }
    return target;
  }
  if (const auto literal = find_referenced_literal(db, construct, word)) {
    return component_target(model.Literal, *literal);
  }
  return bare_word_target(word);
}

std::optional<line_target> object_target(repository_session* session, dbkey object,
                                         std::string_view line, std::int32_t column,
                                         data_field_keys keys) {
  cs_handle* db = session->components.get();
  const std::optional<cs_record> record = read_record(db, object);
  if (!record) return std::nullopt;
  if (record->type == model.Construct) {
    const source_token word = word_at(session, object, line, column);
    return word.found ? word_target(db, object, word.text, keys) : std::nullopt;
  }
  // A source file that is marked as missing goes on to the return below and is named like any
  // other component.
  if (record->type == model.SourceFile && !is_missing_component(db, object)) {
    return bare_word_target("");
  }
  return component_target(record->type, record->name);
}

// What is appended is looked at in turn, but no DD twice.
void append_dd_references(cs_handle* db, dbkey_list& records) {
  std::unordered_set<dbkey> opened;
  // Goes by index and asks for the size again each time, because `append` makes the list grow
  // under the loop. The set ends it when DDs reference each other: D1 and D2 give D1, D2, D1, and
  // the third entry is not opened again.
  for (std::size_t next = 0; next < records.size(); ++next) {
    const dbkey record = records[next];
    if (is_of_type(db, record, model.JCLDDName) && opened.insert(record).second) {
      records.append(related(db, record, model.references));
    }
  }
}

}  // namespace

std::optional<line_target> resolve_line_target(repository_session* session,
                                               const query_result& result,
                                               std::int32_t visible_line, std::int32_t column,
                                               data_field_keys keys) {
  const result_line_item* item = item_at(result, find_visible_line_item(result, visible_line));
  if (session == nullptr || item == nullptr || item->kind != line_kind::object) return std::nullopt;
  // Formatted at the standard size, so a word past the 1,000th character is cut off and cannot be
  // pointed at.
  const auto line = format_result_line(session->components.get(), result, visible_line);
  if (!line) return std::nullopt;

  auto target = object_target(session, item->line.object, line->text, column, keys);
  if (target) target->state = line->state;
  return target;
}

dbkey_list construct_link_targets(cs_handle* db, dbkey construct) {
  dbkey_list targets = cs_findall(db, construct);
  const dbkey_list expansions = related(db, construct, model.isExpandedTo);
  if (targets.empty() || expansions.failed()) return dbkey_list::failure();

  // Runs before the expansions' partners are added, so it filters the construct's own partners
  // only. The DDs are followed last, so that those from the expansions are opened too.
  drop_records_of_type(db, targets, model.Construct);
  for (const dbkey expansion : expansions) targets.append(cs_findall(db, expansion));
  append_dd_references(db, targets);
  return targets;
}

std::optional<std::string> qualify_data_name(cs_handle* db, dbkey construct,
                                             std::string_view name) {
  const dbkey twin = cs_find(db, model.UnqualifiedDataField, name);
  const std::optional<std::string> program_code = record_program_code(db, construct);
  if (twin == 0 || !program_code) return std::nullopt;
  if (*program_code == outside_any_program) {
    const std::optional<std::string> file_code = record_file_code(db, construct);
    if (!file_code) return std::nullopt;
    // This key is composed and not looked up: "AMOUNT" in the file with code 12 gives "AMOUNT 0 0
    // 12".
    return formatted("%s 0 0 %s", name, *file_code);
  }

  const dbkey_list instances = related(db, twin, model.hasInstances);
  if (instances.failed()) return std::nullopt;
  for (const dbkey field : instances) {
    // `program_code` holds a value here, so a field whose own code cannot be read never compares
    // equal.
    if (record_program_code(db, field) == program_code) return read_record_key(db, field);
  }
  return std::string(name);
}

std::optional<std::string> find_referenced_literal(cs_handle* db, dbkey construct,
                                                   std::string_view text) {
  // An empty text is found at position 0 of any key, so without this the first literal would
  // match.
  if (text.empty()) return std::nullopt;
  for (const dbkey literal : related(db, construct, model.references, model.Literal)) {
    std::optional<std::string> key = read_record_key(db, literal);
    if (key && key->find(text) != std::string::npos) return key;
  }
  return std::nullopt;
}

}  // namespace qrx
