// What a user points at in an outline.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/cs_types.h"
#include "query/query_result.h"
#include "repository/session.h"

namespace qrx {

enum class target_kind : std::int16_t {
  component = 1,  // the class and the key name a stored component
  bare_word = 2,  // the class is "Construct" and the key is the word, which may be empty
};

struct line_target {
  std::string class_name;  // a type's name without "Unqualified"
  std::string key;
  target_kind kind = target_kind::component;
  line_state state = line_state::unset;  // of the line
};

// Which key a data field gets: that of the field that is linked, or that of `qualify_data_name`.
enum class data_field_keys { as_linked, qualified };

// An object line stands for its object, except that a loaded source file gives an empty bare word.
// On a construct's line the word at the column counts, from 1 in the line as it is shown: it stands
// for the linked record of that name, else for a referenced literal that holds it, else for itself.
// Nothing for a label, and for a construct without a word at that column.
std::optional<line_target> resolve_line_target(repository_session* session,
                                               const query_result& result,
                                               std::int32_t visible_line, std::int32_t column,
                                               data_field_keys keys);

// The records that a word of the construct may name: its partners other than constructs, all the
// partners of its expansions, and what the DDs among them reference. Failed when the links cannot
// be read or there are none.
dbkey_list construct_link_targets(cs_handle* db, dbkey construct);

// The key of the field of that name in the construct's program, or the name itself when the program
// has none. Outside any program it is "NAME 0 0 file-code". Nothing when no field has the name.
std::optional<std::string> qualify_data_name(cs_handle* db, dbkey construct, std::string_view name);

// The key of the first literal that the construct references and that holds the text.
std::optional<std::string> find_referenced_literal(cs_handle* db, dbkey construct,
                                                   std::string_view text);

}  // namespace qrx
