// Finding a record by its name.
//
// Both give the record's first part, which is valid as long as a page from `cs_getpage` is. When
// they give nothing, the status tells a failure from a name that is not there: it then stays `ok`.
#pragma once

#include <optional>

#include "engine/cs_handle.h"

namespace qrx {

// The first such record in the name's bucket.
std::optional<record_part> cs_lookup(cs_handle* db, const name_query& query);

// The first such record in one page. It may fetch other pages.
std::optional<record_part> find_in_page(cs_handle* db, const cs_page& start,
                                        const name_query& query);

}  // namespace qrx
