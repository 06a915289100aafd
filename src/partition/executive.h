// Starting the product's other window programs. No button or key leads here.
#pragma once

#include <string_view>

namespace qrx {

// Each runs the program and waits for it. One that cannot be started or does not exit with 0 is
// noted under its title.
bool start_executive(std::string_view command);

// Only the command's first word is used.
bool start_install_executive(std::string_view command);

}  // namespace qrx
