/*
 * Stores coded records, paragraphs and literals for the loaders, and gathers the ASSIGN names of a
 * program's files. A coded record draws its number from `next_code`, is created, and is then tied
 * to its code by `grant_code`; sections and paragraphs are further tied to the record that
 * declares them. A step runs only when the one before it worked, with record 0 standing for
 * failure along the chain. The ASSIGN part is separate: it walks from program to called program
 * and enters words from the statements into the caller's tree.
 */
#include "loader/loader_helpers.h"

#include <limits>
#include <string>
#include <unordered_set>
#include <vector>

#include "loader/checked_operations.h"
#include "repository/component_data.h"
#include "repository/component_model.h"
#include "repository/navigation.h"
#include "support/kr_text.h"

namespace qrx {
namespace {

const auto& model = component_schema;

constexpr std::string_view quotes = "'\"`";

// The counter that gives a record its code is named after the record's type.
coded_record store_with_code(cs_handle* db, entity_type_handle type, std::string_view name,
                             entity_type_handle code_type) {
  const std::optional<std::int16_t> code = next_code(db, type->name);
  if (!code) return {};
  const dbkey record = create_checked(db, type, name, {}, severity::error);
  if (record == 0 || !grant_code(db, record, code_type, *code)) return {};
  return {.record = record, .code = *code};
}

// Accepts a record of 0, so that callers can pass on the result of a store that failed without
// testing it first.
bool declare(cs_handle* db, dbkey declaring_record, dbkey record) {
  return record != 0 &&
         relate_checked(db, model.declares, declaring_record, record, severity::error);
}

bool is_quote(char c) { return quotes.find(c) != std::string_view::npos; }

std::string literal_value(std::string_view text) {
  // The X goes only when a quote follows, so an unquoted XRAY keeps its first letter.
  if (text.size() > 1 && to_upper(text[0]) == 'X' && is_quote(text[1])) text.remove_prefix(1);
  if (text.empty() || !is_quote(text.front())) return std::string(trim(text, " "));

  const char quote = text.front();
  text.remove_prefix(1);
  // A missing closing quote is accepted: `'ABC` gives ABC.
  if (!text.empty() && is_quote(text.back())) text.remove_suffix(1);
  // Blanks just inside the quotes are dropped as well: `' AB '` gives AB.
  text = trim(text, " ");
  std::string value;
  for (std::size_t i = 0; i < text.size(); ++i) {
    value += text[i];
    // Only the opening quote's own character counts as doubled: `'A''B'` gives A'B, while `'A""B'`
    // keeps both double quotes.
    if (text[i] == quote && text.substr(i + 1).starts_with(quote)) ++i;
  }
  return value;
}

// Enters the words after the first ASSIGN in upper case, without a final period and cut down to
// what follows the last dash. `select f assign to ut-s-infile.` enters TO and INFILE. A word that
// this leaves empty is skipped.
void enter_assign_names(std::string_view statement, dbkey file, KR_TREE* names) {
  constexpr std::string_view keyword = "ASSIGN";
  const std::string text = upper_case(statement);
  const std::size_t start = text.find(keyword);
  if (start == std::string::npos) return;
  const std::string_view rest = std::string_view(text).substr(start + keyword.size());
  for (std::string_view name : split_words(rest, " ")) {
    if (name.ends_with('.')) name.remove_suffix(1);
    if (const std::size_t dash = name.rfind('-'); dash != std::string_view::npos) {
      name.remove_prefix(dash + 1);
    }
    // Two files may be assigned the same name; both entries are kept, each with its own file.
    if (!name.empty()) kr_tstore_value(names, name, file, duplicates::allowed);
  }
}

// Goes from the program to the files it defines, and from a file to the constructs that refer to
// it. A construct that cannot be read is passed over.
void collect_own_assign_names(cs_handle* db, dbkey program, KR_TREE* names) {
  for (const dbkey file : related(db, program, model.defines)) {
    for (const dbkey use : related(db, file, model.isReferencedBy, model.Construct)) {
      if (const auto statement = read_construct(db, use)) {
        enter_assign_names(statement->text, file, names);
      }
    }
  }
}

// A call leads to a name, and the name to the programs that are its instances. A name without
// instances adds nothing, and a program may turn up twice.
dbkey_list called_programs(cs_handle* db, dbkey program) {
  dbkey_list programs;
  for (const dbkey name : related(db, program, model.calls)) {
    programs.append(related(db, name, model.hasInstances));
  }
  return programs;
}

}  // namespace

std::optional<std::int16_t> next_code(cs_handle* db, std::string_view counter) {
  counter_data data{};
  const dbkey record = find_or_create_checked(db, model.LastCode, counter, data, severity::error);
  if (record == 0 || !read_checked(db, record, data, severity::error)) return std::nullopt;
  const std::uint16_t last = decode_counter(data);
  // Tested before adding, so the result fits the signed type: 32,766 still gives 32,767, but
  // 32,767 gives nothing and leaves the counter as it is.
  if (last >= std::numeric_limits<std::int16_t>::max()) {
    kr_msg_log(message::codes_used_up, severity::fatal, {counter});
    return std::nullopt;
  }
  const auto code = static_cast<std::uint16_t>(last + 1);
  // The counter is written before the code is handed out, so a failed write yields no code.
  if (!write_checked(db, record, encode_counter(code), severity::error)) return std::nullopt;
  return static_cast<std::int16_t>(code);
}

// The code record is named by the number in decimal, so code 42 is stored as "42".
bool grant_code(cs_handle* db, dbkey holder, entity_type_handle code_type, std::int16_t code) {
  const dbkey record = create_checked(db, code_type, std::to_string(code), {}, severity::error);
  return record != 0 && relate_checked(db, model.isGranted, holder, record, severity::error);
}

// When the declaring relation fails, the result is empty although the section got a code.
coded_record store_section(cs_handle* db, std::string_view name, dbkey declaring_record) {
  const coded_record section = store_with_code(db, model.Section, name, model.SectionCode);
  return declare(db, declaring_record, section.record) ? section : coded_record{};
}

dbkey store_paragraph(cs_handle* db, std::string_view name, dbkey declaring_record) {
  const dbkey paragraph = create_checked(db, model.Paragraph, name, {}, severity::error);
  return declare(db, declaring_record, paragraph) ? paragraph : 0;
}

coded_record store_job_schedule(cs_handle* db, std::string_view name) {
  return store_with_code(db, model.JobSchedule, name, model.ScheduleCode);
}

// The X of a hexadecimal literal is not part of the value, so X'1F' and '1F' share one record.
dbkey store_literal(cs_handle* db, std::string_view text) {
  const std::string value = literal_value(text);
  return value.empty() ? 0 : store_or_find(db, model.Literal, value);
}

void collect_assign_names(cs_handle* db, dbkey program, KR_TREE* names) {
  std::unordered_set<dbkey> visited;
  std::vector<dbkey> to_visit{program};
  while (!to_visit.empty()) {
    const dbkey current = to_visit.back();
    to_visit.pop_back();
    // Programs can call each other in a circle or be called from several places; this check ends
    // the walk and keeps a program's names from being entered twice.
    if (!visited.insert(current).second) continue;
    collect_own_assign_names(db, current, names);
    const dbkey_list called = called_programs(db, current);
    // Pushed in reverse, so that the first called is taken next: for calls to B and C, B and what
    // it leads to come before C.
    to_visit.insert(to_visit.end(), std::reverse_iterator(called.end()),
                    std::reverse_iterator(called.begin()));
  }
}

}  // namespace qrx
