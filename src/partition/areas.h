// The list of the component database's areas.
#pragma once

#include <string>
#include <string_view>

#include "support/kr_memory.h"

namespace qrx {

struct area_node {
  int number;  // 1 for the first area
  std::string directory;
  std::string file;  // exactly as the chain of areas names it
};

// In chain order.
using area_list = zone_vector<area_node>;

area_node make_area_node(int number, std::string_view file);

// "AREA2.MDB": what the file of an area is called once it has been added or moved.
std::string area_file_name(int number);

}  // namespace qrx
