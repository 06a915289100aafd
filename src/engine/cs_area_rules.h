// What the journal's recovery knows of the area format (platform/dos/journal.h): how an area names
// the next one of its chain, which area may follow which, and how short a sound area can be.
#pragma once

#include "platform/dos/journal.h"

namespace qrx {

const dos::area_rules& area_chain_rules();

}  // namespace qrx
