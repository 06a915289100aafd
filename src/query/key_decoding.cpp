/*
 * Finds what a record belongs to, such as its source file or its program, from the codes in its
 * key and from links to other records. A code leads to the record that stands for it, and a link
 * leads on from there to the file. A step that finds nothing gives 0 or an empty optional, and the
 * nested calls pass this on without tests of their own, so they rely on a lookup from 0 finding
 * nothing.
 */
#include "query/key_decoding.h"

#include <utility>

#include "engine/cs_records.h"
#include "repository/component_keys.h"
#include "repository/component_model.h"
#include "repository/components.h"
#include "repository/navigation.h"
#include "support/kr_text.h"

namespace qrx {
namespace {

const auto& model = component_schema;

// The word is a view into a key that the callers hold only as a temporary. It lives until the end
// of their full expression, so the text has to be copied within it.
std::optional<std::string> copied(std::optional<std::string_view> word) {
  if (!word) return std::nullopt;
  return std::string(*word);
}

// The `SourceFile` that the key's last word stands for.
dbkey file_of_key(cs_handle* db, std::string_view key) {
  const std::optional<std::string_view> code = key_file_code(key);
  return code ? file_of_code(db, *code) : 0;
}

// The same for the key of a construct, which always names the code of a file that was granted it:
// no code, no `FileCode` or no `SourceFile` holding it is damage, and counts as a record lost.
dbkey required_file_of_key(cs_handle* db, std::string_view key) {
  const std::optional<std::string_view> code = key_file_code(key);
  if (!code) {
    // No lookup is made on this path that could note the loss, so it is counted here.
    count_lost_record();
    return 0;
  }
  const dbkey file_code = find_required_record(db, model.FileCode, *code);
  return first_required_related(db, file_code, model.isGrantedTo);
}

}  // namespace

std::optional<std::string> record_file_code(cs_handle* db, dbkey record) {
  return copied(key_file_code(read_record_key(db, record).value_or("")));
}

std::optional<std::string> record_program_code(cs_handle* db, dbkey record) {
  return copied(key_program_code(read_record_key(db, record).value_or("")));
}

bool has_second_word(std::string_view key) {
  // Leading blanks go first, since one of them could otherwise pass for the blank between two
  // words.
  return text_after(trim_start(key, " "), ' ').has_value();
}

// The type decides the way: a SourceFile gives its own name, the key of a Construct must lead to a
// file, and any other key may lead to none without this counting as a loss.
std::optional<std::string> source_file_of_object(cs_handle* db, dbkey record) {
  std::optional<cs_record> found = read_record(db, record);
  if (!found) return std::nullopt;
  if (found->type == model.SourceFile) return std::move(found->name);
  if (found->type == model.Construct)
    return read_record_key(db, required_file_of_key(db, found->name));
  return read_record_key(db, file_of_key(db, found->name));
}

// The name came from a stored record, so a `SourceFile` of that name that cannot be found is
// damage.
std::optional<source_file> find_source_file_of_object(cs_handle* db, dbkey record) {
  std::optional<std::string> name = source_file_of_object(db, record);
  if (!name) return std::nullopt;
  // Looked up by name again because source_file_of_object gives only the name, while callers need
  // the record too.
  const dbkey file = find_required_record(db, model.SourceFile, *name);
  if (file == 0) return std::nullopt;
  return source_file{std::move(*name), file};
}

std::optional<std::string> source_file_of_key(cs_handle* db, std::string_view key) {
  const std::optional<std::string_view> code = key_program_code(key);
  if (!code) return std::nullopt;
  // A key outside any program has no program to ask, so its file code is used. Otherwise the
  // program is found first, and the file is the one that contains it.
  if (*code == outside_any_program) return read_record_key(db, file_of_key(db, key));
  return read_record_key(db, first_related(db, program_of_code(db, *code), model.isContainedIn));
}

std::optional<std::string> source_file_type(cs_handle* db, std::string_view name) {
  const dbkey file = cs_find(db, model.SourceFile, name);
  return read_record_key(db, first_related(db, file, model.isIdentifiedAs));
}

dbkey program_of_object(cs_handle* db, dbkey record) {
  const std::optional<std::string> code = record_program_code(db, record);
  return code ? program_of_code(db, *code) : 0;
}

std::optional<std::string> program_key_of_object(cs_handle* db, dbkey record) {
  return read_record_key(db, program_of_object(db, record));
}

dbkey unqualified_of_object(cs_handle* db, dbkey record) {
  return first_related(db, record, model.isInstanceOf);
}

// A record that is not a construct, or a construct without an isExpandedFrom link, is its own
// origin; 0 means that the type could not be read. A single link is followed, so the origin is not
// itself traced further.
dbkey expansion_origin(cs_handle* db, dbkey record) {
  const entity_type_handle type = type_of(db, record);
  if (type == nullptr) return 0;
  if (type != model.Construct) return record;
  const dbkey origin = first_related(db, record, model.isExpandedFrom);
  return origin != 0 ? origin : record;
}

// This and the next three functions follow one link each and do not test the type of the record
// they are given.
dbkey prior_construct(cs_handle* db, dbkey construct) {
  return first_related(db, construct, model.hasPrior);
}

dbkey next_construct(cs_handle* db, dbkey construct) {
  return first_related(db, construct, model.hasNext);
}

dbkey declaring_construct(cs_handle* db, dbkey record) {
  return first_related(db, record, model.isDeclaredBy);
}

dbkey first_declared_object(cs_handle* db, dbkey construct) {
  return first_related(db, construct, model.declares);
}

std::int32_t construct_line_number(cs_handle* db, dbkey construct) {
  const std::optional<std::string> key = read_record_key(db, construct);
  // The key of a construct starts with its line, followed by a blank and its column: a key
  // beginning with 120 8 gives 120 here and 8 in construct_column_number. The 1 is used only when
  // the key cannot be read.
  return key ? leading_number(*key) : 1;
}

std::int32_t construct_column_number(cs_handle* db, dbkey construct) {
  const std::optional<std::string> key = read_record_key(db, construct);
  // A key without a blank is read as empty text here, not as an unreadable key.
  return key ? leading_number(text_after(*key, ' ').value_or("")) : 1;
}

}  // namespace qrx
