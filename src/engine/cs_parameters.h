// The program's engine parameters, and the environment variables that override them.
#pragma once

#include "engine/cs_handle.h"

namespace qrx {

struct engine_parameters {
  int slots_per_page = 100;
  int page_size = 4096;
  int lock_attempts = 0;
  int fill_factor = 50;
  int buffer_count = 0;
  bool frozen = false;
};

inline engine_parameters cs_parameters;

// PAGESIZE sets the parameter itself.
bool apply_page_size_variable();

// Gives a new handle its lock attempts and fill factor: FILLFACTOR, and LINKTUNE is checked.
bool apply_handle_settings(cs_handle* db);

// Sizes the page cache: BUFFERCOUNT.
bool apply_cache_setting(cs_handle* db);

}  // namespace qrx
