#pragma once

#include <string_view>

#include "platform/gui/dialogs.h"
#include "support/kr_format.h"

namespace qrx {

// Shows the note and gives false.
template <class... Args>
bool refuse(std::string_view format, const Args&... arguments) {
  gui::note(formatted(format, arguments...));
  return false;
}

}  // namespace qrx
