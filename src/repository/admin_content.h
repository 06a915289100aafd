// What a new administration database starts with.
#pragma once

#include <string_view>

#include "repository/session.h"

namespace qrx {

// Stores the administrator and the level SUPERUSER, the system records, the state DEVELOPMENT with
// its scripts, the loaders, the panels that panels.dat names, and the global parameters. Every
// directory among them is the current one. There are no file types yet.
bool store_admin_content(cs_handle* db, std::string_view component_path,
                         const administrator_account& administrator);

}  // namespace qrx
