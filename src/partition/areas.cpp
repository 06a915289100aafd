/*
 * Builds the list's entries, deriving each area's directory from its file's path, and forms
 * numbered file names.
 */
#include "partition/areas.h"

#include "partition/directories.h"
#include "support/kr_format.h"

namespace qrx {

area_node make_area_node(int number, std::string_view file) {
  return {number, directory_of(file), std::string(file)};
}

std::string area_file_name(int number) { return formatted("AREA%d.MDB", number); }

}  // namespace qrx
