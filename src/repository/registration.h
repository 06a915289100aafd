// Putting a source file under administration and moving it between states, as the logged-in user.
//
// A refusal changes nothing. Most say why through `service_report`, into the log file if one is
// named; those of another user's file and of a file that is in the state already are silent.
#pragma once

#include <string_view>

#include "repository/session.h"

namespace qrx {

// Puts the file, by its base name, into the state of new files. One that is loaded without being
// registered is refused.
bool register_source_file(repository_session* session, std::string_view file_type,
                          std::string_view file, std::string_view log_file = {});

// A forced move needs no file type, and without a state it ends the registration.
enum class move_kind { checked = 0, forced = 1 };

// Registers the file, with that type, if it is not registered yet. A view that loses its last file
// is deleted.
bool move_source_file(repository_session* session, move_kind kind, std::string_view state,
                      std::string_view file, std::string_view file_type,
                      std::string_view log_file = {});

}  // namespace qrx
