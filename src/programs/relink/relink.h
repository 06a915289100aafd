// The relink program runs after a source file has been loaded again. It puts the links that a link
// file saved back on the objects of the new load. The link file lies in the directory of the option
// USER.
#pragma once

#include <string>
#include <string_view>

#include "engine/cs_types.h"
#include "platform/task/start.h"
#include "programs/common/loader_program.h"

namespace qrx {

int relink_main(const task::start_values& start);

// Holds the in-use mark while it works. A file that the repository doesn't have is passed over.
file_outcome relink_source_file(std::string_view file_name);

enum class relink_result {
  done,     // the link file is used up and removed, or there was none
  waiting,  // it is kept for a file that has not been loaded again yet
  stopped,  // it is kept because of a failure
};

// Works through the link file of the source file of that base name. One that doesn't parse changes
// nothing, and working through one a second time adds no link twice.
relink_result relink_member(cs_handle* db, std::string_view name, std::string_view directory);

// The link file's end once its work is over: removed when that is done, else kept with a warning.
relink_result settle_link_file(const std::string& path, relink_result result);

}  // namespace qrx
