// Moving parts into, within and out of the used area of a data page.
#pragma once

#include <cstddef>

#include "engine/cs_part.h"

namespace qrx {

// Puts a part, for which the page has room, into the first empty slot or else a new one. Gives its
// dbkey.
dbkey add_part(cs_page& page, const cs_rechdr& header, byte_view body);

// Lengthens a part by zeros, for which the page has room. It moves to the end of the used area.
// Gives its bytes; none when the page is `inconsistent`.
byte_span lengthen_part(cs_page& page, const record_part& part, std::size_t growth);

// Empties the part's slot, and closes the gap. Fails when the page is `inconsistent`.
bool remove_part(cs_page& page, const record_part& part);

}  // namespace qrx
