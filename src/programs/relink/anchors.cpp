/*
 * Finds the construct that an anchor from a link record stands for in the new load of its file.
 * find_anchor_construct chooses a search by the anchor's form and type word, and the search
 * follows database relations from the source file or from a name or type key. The file code keeps
 * a search to this one file where names or types are shared. The result is 0 when nothing fits,
 * and some of the searches also log a message.
 */
#include "programs/relink/anchors.h"

#include <algorithm>

#include "programs/common/loaded_files.h"
#include "repository/component_data.h"
#include "repository/component_keys.h"
#include "repository/component_model.h"
#include "repository/navigation.h"
#include "support/kr_text.h"

namespace qrx {
namespace {

const auto& model = component_schema;

// The constructs hang from the program when that is the first component the file contains, and
// otherwise from the source file itself, so the owner has to be settled before hasNext is
// followed.
dbkey find_first_construct(const reloaded_file& file) {
  const dbkey owner = first_related_is(file.db, file.source_file, model.contains, model.Program)
                          ? first_related(file.db, file.source_file, model.contains)
                          : file.source_file;
  const dbkey first = list_or_report(file.db, owner, model.hasNext).first();
  if (first == 0) report_missing("SourceFile", "Construct");
  return first;
}

// WS-REC, of "01  WS-REC PIC X(80).".
std::string_view declared_name(std::string_view text) {
  // Skips the level number and the blanks after it, then takes letters, digits and dashes, so "01
  // REC-A." gives REC-A without the period. Text without a blank gives an empty name.
  const std::string_view rest = trim_start(text_after(text, ' ').value_or(""));
  const auto is_in_name = [](char c) { return is_letter(c) || is_digit(c) || c == '-'; };
  return {rest.begin(), std::ranges::find_if_not(rest, is_in_name)};
}

// Fields of the same name may belong to other files, so the number that ends the record's name
// must be the file code. Level 1 then rules out fields inside a group.
bool is_record_of(const reloaded_file& file, dbkey field) {
  const std::optional<cs_record> record = read_or_report(file.db, field);
  if (!record || last_number(record->name) != file.file_code) return false;
  return read_data_field(file.db, field).value_or(data_field_data{}).level == 1;
}

dbkey find_record_declaration(const reloaded_file& file, std::string_view text) {
  const std::string_view name = declared_name(text);
  const dbkey twin = cs_find(file.db, model.UnqualifiedDataField, name);
  if (twin == 0) {
    kr_msg_log(message::anchor_field_missing, severity::warning, {name});
    return 0;
  }
  for (const dbkey field : list_or_report(file.db, twin, model.hasInstances)) {
    if (!is_record_of(file, field)) continue;
    const dbkey declaration = first_related(file.db, field, model.isDeclaredBy, model.Construct);
    // A matching field without a declaring construct does not end the search; the next instance
    // may have one.
    if (declaration != 0) return declaration;
  }
  report_missing(model.DataField->name, model.UnqualifiedDataField->name);
  return 0;
}

dbkey find_paragraph_header(const reloaded_file& file, std::string_view text) {
  const dbkey type = cs_find(file.db, model.ConstructType,
                             construct_type_key(paragraph_header_type, file.file_code));
  if (type == 0) {
    report_missing("ConstructType", "Construct");
    return 0;
  }
  for (const dbkey header : list_or_report(file.db, type, model.identifies)) {
    const std::optional<construct_data> data = read_construct(file.db, header);
    // The text has to match exactly. A header that cannot be read is passed over, and the first
    // match wins.
    if (data && data->text == text) return header;
  }
  return 0;
}

dbkey find_procedure_header(const reloaded_file& file) {
  const std::string key = construct_type_key(procedure_header_type, file.file_code);
  const dbkey type = cs_find(file.db, model.ConstructType, key);
  // No text is compared here, unlike for paragraphs: the first construct of this type in the file
  // is taken.
  if (type != 0) return list_or_report(file.db, type, model.identifies).first();
  kr_msg_log(message::anchor_type_missing, severity::warning, {key});
  return 0;
}

}  // namespace

dbkey find_anchor_construct(const reloaded_file& file, const xtr_record& anchor) {
  // The form is tested before the type word, since a header stands for the file whatever its type
  // word says. An anchor that fits none of these cases gives 0 without a message.
  if (anchor.form == xtr_form::header) return find_first_construct(file);
  if (anchor.type_word == data_item_type) return find_record_declaration(file, anchor.text);
  if (anchor.type_word == paragraph_header_type) return find_paragraph_header(file, anchor.text);
  if (anchor.type_word == procedure_header_type) return find_procedure_header(file);
  return 0;
}

}  // namespace qrx
