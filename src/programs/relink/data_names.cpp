/*
 * Builds the qualified name of a data field by climbing through its groups, and finds a field
 * again from such a name. The search rebuilds the name of each candidate with qualified_data_name
 * and compares the whole, so a change to how names are built also changes what is found.
 */
#include "programs/relink/data_names.h"

#include "programs/common/loaded_files.h"
#include "repository/component_keys.h"
#include "repository/component_model.h"
#include "support/kr_text.h"

namespace qrx {
namespace {

const auto& model = component_schema;

}  // namespace

// The limit on the length also ends the climb through groups that are members of each other.
std::optional<std::string> qualified_data_name(cs_handle* db, dbkey field,
                                               std::string_view first_name) {
  std::string name(first_name);
  for (;;) {
    const dbkey_list parents = list_or_report(db, field, model.isMemberOf);
    // Asked before the size, because a list that failed could otherwise pass for a field without a
    // parent and give a name that is too short.
    if (parents.failed()) return std::nullopt;
    if (parents.size() != 1) return name;
    field = parents.first();
    const std::optional<cs_record> parent = read_or_report(db, field);
    if (!parent) return std::nullopt;
    const std::string_view word = cut_at_first_blank(parent->name);
    // The group's own name ends at the first blank of its key. When nothing was cut off there was
    // no blank, and the key is malformed.
    if (word.size() == parent->name.size()) {
      kr_msg_log(message::malformed_key, severity::information, {here()});
      return std::nullopt;
    }
    name += qualifier_mark;
    name += word;
    if (name.size() > max_qualified_name) {
      kr_msg_log(message::data_name_too_long, severity::warning, {here()});
      return std::nullopt;
    }
  }
}

dbkey find_qualified_data_field(cs_handle* db, std::string_view qualified_name) {
  const std::string_view first_name = text_before(qualified_name, qualifier_mark);
  const dbkey twin = cs_find(db, model.UnqualifiedDataField, first_name);
  if (twin == 0) return 0;
  for (const dbkey field : list_or_report(db, twin, model.hasInstances)) {
    const std::optional<std::string> name = qualified_data_name(db, field, first_name);
    // Ends the search instead of trying the next field, since a later match could not be known to
    // be the first.
    if (!name) return 0;
    if (*name == qualified_name) return field;
  }
  return 0;
}

}  // namespace qrx
