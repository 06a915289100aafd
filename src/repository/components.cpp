/*
 * Answers questions about component records by looking up keys and following relations in the
 * component database. A file or program code is resolved in two steps, from its text to the record
 * of the code and from there along `isGrantedTo` to the holder.
 */
#include "repository/components.h"

#include "engine/cs_records.h"
#include "repository/component_model.h"
#include "repository/navigation.h"
#include "support/kr_text.h"

namespace qrx {
namespace {

// A reference, not a copy, so the handles filled when a database is opened are seen here.
const auto& model = component_schema;

dbkey holder_of_code(cs_handle* db, entity_type_handle code_type, std::string_view code) {
  const dbkey record = cs_find(db, code_type, code);
  // The 0 covers both an unknown code and a code that is granted to nobody.
  return record != 0 ? first_related(db, record, model.isGrantedTo) : 0;
}

}  // namespace

dbkey missing_component_mark(cs_handle* db) {
  return cs_find(db, model.SystemInfo, missing_component_class);
}

// The placeholder mark may be any of the record's `isA` partners, not only the first.
bool is_missing_component(cs_handle* db, dbkey record) {
  for (const dbkey mark : related(db, record, model.isA)) {
    if (read_record_key(db, mark) == missing_component_class) return true;
  }
  return false;
}

bool is_copybook_object(cs_handle* db, dbkey record) {
  const std::string key = read_record_key(db, record).value_or("");
  // "PAY.cpy" leaves "cpy" and matches, while "A.B.CPY" leaves "B.CPY" and does not. An unreadable
  // record or a key without a dot leaves an empty text, which does not match.
  return equal_ignoring_case(text_after(key, '.').value_or(""), "CPY");
}

dbkey file_of_code(cs_handle* db, std::string_view file_code) {
  return holder_of_code(db, model.FileCode, file_code);
}

dbkey program_of_code(cs_handle* db, std::string_view program_code) {
  return holder_of_code(db, model.ProgramCode, program_code);
}

}  // namespace qrx
