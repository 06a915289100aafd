// What a browser shows above a component before, or without, its outline.
#pragma once

#include <string>
#include <string_view>

#include "engine/cs_types.h"
#include "query/query_outcome.h"

namespace qrx {

enum class key_form { plain, qualified };

// A result without lines. Its class label is the class, or says that the component is missing; its
// key is the component's plain name. The extra text says where the component is: the source file of
// a qualified data field, map, map field or condition name, or of a plain construct; for a
// qualified dataset, the first word of `extra_text`.
query_outcome make_object_header(cs_handle* db, std::string_view class_name, std::string_view key,
                                 std::string_view extra_text, key_form form);

// The first blank-separated word; blanks before it do not count.
std::string first_word(std::string_view text);

}  // namespace qrx
