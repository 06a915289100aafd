// Finding an anchor's construct in the new load of its file.
#pragma once

#include <cstdint>

#include "engine/cs_types.h"
#include "programs/common/link_file.h"

namespace qrx {

struct reloaded_file {
  cs_handle* db = nullptr;
  dbkey source_file = 0;
  std::int32_t file_code = 0;
};

// A header stands for the file's first construct. 0 when the new load has no such construct.
dbkey find_anchor_construct(const reloaded_file& file, const xtr_record& anchor);

}  // namespace qrx
