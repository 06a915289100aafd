#pragma once

#include <string>

#include "engine/cs_types.h"

namespace qrx {

// What every panel is given beside the record that it shows.
struct panel_context {
  cs_handle* db = nullptr;  // the component database
  std::string key;          // the key that was asked for
};

}  // namespace qrx
