#pragma once

#include <cstdint>

#include "platform/dos/file.h"

namespace qrx {

enum class lock_mode {
  unlock = 0,
  wait = 1,  // tries again for ten seconds
  no_wait = 2,
};

// Locks or unlocks `length` bytes at the file's position, so callers seek to the range first.
bool kr_lock(dos::file& file, lock_mode mode, std::int64_t length);

}  // namespace qrx
