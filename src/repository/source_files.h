// Questions about a source file, which is named by its key: its base name, exactly as stored.
//
// A file is *loaded* when the component database has it, and *registered* when the administration
// database has it; a registered file lies in the view of one user and one state. A query that
// lacks an argument or finds no record says so in `file_query_error`.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "repository/file_query_error.h"
#include "repository/record_access.h"
#include "repository/session.h"

namespace qrx {

bool is_source_file_loaded(const repository_session* session, std::string_view file);
bool is_loaded_unregistered(const repository_session* session, std::string_view file);

// The type that the file was loaded as; for one that is not loaded, the type it is registered with.
std::optional<std::string> get_source_file_type(const repository_session* session,
                                                std::string_view file);

// The loader that runs a file type, such as "QRXCOB". Case is ignored in the type, and of a text
// with double quotes only the first piece counts.
std::optional<std::string> get_file_type_loader(const repository_session* session,
                                                std::string_view file_type);

// Whether exactly that loader runs the file's type.
bool is_file_run_by_loader(const repository_session* session, std::string_view file,
                           std::string_view loader);

// The state is told only to the file's owner.
std::optional<std::string> get_source_owner(const repository_session* session,
                                            std::string_view file);
std::optional<std::string> get_source_state(const repository_session* session,
                                            std::string_view file);

struct owner_and_state {
  std::string user;   // "?USER?" when there is none
  std::string state;  // "?STATE?" when there is none, or the file is another user's
};

// At most `size` characters of each. Nothing when the file is not registered.
std::optional<owner_and_state> get_source_owner_and_state(const repository_session* session,
                                                          std::string_view file,
                                                          std::size_t size = any_size);

// The first of XTR00000, XTR00001, ... in the user's development directory that no file has, with
// whatever extension.
std::optional<std::string> new_link_file_name(const repository_session* session);

}  // namespace qrx
