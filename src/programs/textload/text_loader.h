// qrxcic, the text loader: each line of a file that is not blank becomes a construct of type TEXT.
#pragma once

#include "platform/task/start.h"

namespace qrx {

int text_loader_main(const task::start_values& start);

}  // namespace qrx
