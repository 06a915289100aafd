// The unload program removes from the component database what the load of a source file created,
// and the stored copy of its text. What other components still refer to stays, as a placeholder or
// an unresolved object where need be.
//
// With the option "-TYPE TAG" it first saves the tags of the file's constructs in a link file, in
// the directory of the option USER, for the relink program to put back after the next load.
#pragma once

#include <optional>
#include <string_view>

#include "platform/task/start.h"
#include "programs/common/loader_program.h"
#include "repository/session.h"

namespace qrx {

int unload_main(const task::start_values& start);

// Unloads one input file as `loader_options` say. It takes the writer lock, but not the in-use
// mark, so that the file of an interrupted load can be unloaded.
file_outcome unload_source_file(std::string_view file_name);

// Unloads the file of that base name, and saves its tags first if a directory is given. A file that
// is not loaded draws a warning. Fails when the tags cannot be saved, and nothing is removed then,
// and at the first fault of the engine.
file_outcome unload_loaded_file(repository_session* session, std::string_view name,
                                std::optional<std::string_view> link_directory = std::nullopt);

}  // namespace qrx
