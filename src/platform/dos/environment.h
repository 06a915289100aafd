#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qrx::dos {

// An environment variable; nothing when it is not set. PATH comes as a ';' list of DOS paths.
std::optional<std::string> environment(std::string_view name);

}  // namespace qrx::dos
