// The sections of the unreferenced-components report.
//
// Each scanner walks the source files in name order and writes a row for every component of its
// kind that nothing uses, or one "N/A" row when there is none. It stops, and gives false, where it
// cannot tell whether a component is used; there is no "N/A" row then.
#pragma once

#include <cstdio>
#include <string_view>

#include "engine/cs_types.h"

namespace qrx {

// Maps that no program sends or receives, and mapsets that have only such maps.
bool report_unused_maps(cs_handle* db, std::FILE* stream);
bool report_unused_mapsets(cs_handle* db, std::FILE* stream);

bool report_unexecuted_procedures(cs_handle* db, std::FILE* stream);

// Programs that nothing calls and whose source file no step executes.
bool report_uncalled_programs(cs_handle* db, std::FILE* stream);

bool report_unincluded_copybooks(cs_handle* db, std::FILE* stream);

void write_not_available_row(std::FILE* stream, std::string_view type);

}  // namespace qrx
