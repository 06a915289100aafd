/*
 * Builds the header of a component as a query result that has a class label, a key and an extra
 * text but no lines. The key is cut down to a plain name first, and that name then decides the
 * label: it is used to look for a twin record, which tells whether the component is missing. The
 * place is found from the full key instead.
 */
#include "query/object_header.h"

#include <optional>
#include <utility>

#include "query/display_types.h"
#include "query/key_decoding.h"
#include "query/missing_components.h"
#include "repository/component_keys.h"
#include "repository/components.h"
#include "repository/record_access.h"
#include "support/kr_text.h"

namespace qrx {
namespace {

// An empty optional becomes an empty extra text. A plain key gets a place for a construct alone.
std::optional<std::string> place_of(cs_handle* db, std::string_view type, std::string_view key,
                                    std::string_view extra_text, key_form form) {
  const auto file_of_record = [&] {
    return source_file_of_object(db, find_record_by_type_name(db, type, key));
  };
  if (form == key_form::plain) return type == "Construct" ? file_of_record() : std::nullopt;
  if (type == "Dataset" || type == "DatasetAlias") return first_word(extra_text);
  if (type == "DataField") return source_file_of_key(db, key);
  if (type == "BMSMap" || type == "BMSField" || type == "ConditionalValue") return file_of_record();
  return std::nullopt;
}

// Tags and literals may hold blanks that belong to them, so their keys stay whole. Otherwise
// "payroll x" becomes "PAYROLL" for a source file and "payroll" for another class.
std::string plain_name(std::string_view type, std::string_view key) {
  if (type == "Tag" || type == "Literal") return std::string(key);
  const std::string_view name = cut_at_first_blank(key);
  return type == "SourceFile" ? upper_case(name) : std::string(name);
}

}  // namespace

query_outcome make_object_header(cs_handle* db, std::string_view class_name, std::string_view key,
                                 std::string_view extra_text, key_form form) {
  if (db == nullptr || class_name.empty() || key.empty()) return {};
  const read_watch watch;
  const std::string_view type = strip_unqualified(class_name);
  owned_result header = make_query_result();
  header->key = plain_name(type, key);
  header->extra_text = place_of(db, type, key, extra_text, form).value_or("");
  // Looks up the shortened name, so header->key must be set by now.
  const dbkey twin = find_record_by_type_name(db, twin_type_name(type), header->key);
  header->class_label = is_missing_component(db, twin) ? missing_component_label : type;
  return with_result(std::move(header), watch);
}

std::string first_word(std::string_view text) {
  // Without the trim, a text that begins with a blank would give an empty word.
  return std::string(cut_at_first_blank(trim_start(text, " ")));
}

}  // namespace qrx
