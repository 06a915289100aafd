// What the panels that follow the job control ask of a step: what it runs, which DDs are its own,
// and which files they open.
#pragma once

#include <vector>

#include "engine/cs_types.h"

namespace qrx {

// A job itself, or the job or procedure that a step belongs to; 0 when there is none.
dbkey owning_member(cs_handle* db, dbkey job_or_step);

// The first record in a container takes the container's place, and counts as the program. A
// `SourceFile`, and a record that contains nothing, stays as it is.
struct executed_record {
  dbkey shown = 0;
  bool is_program = false;
};

std::vector<executed_record> executed_records(cs_handle* db, dbkey step);

// The first of `opensInput`, `opensOutput` and `opensI/O` that something has to the file; null for
// a file that is never opened.
relation_type_handle opening_relation(cs_handle* db, dbkey file);

struct opened_file {
  dbkey file = 0;
  relation_type_handle opening = nullptr;
};

// The files that the program opens and that one of the step's DDs assigns.
std::vector<opened_file> files_opened_in_step(cs_handle* db, dbkey step, dbkey program);

// Each DD as the head of its concatenation, and no JOBLIB.
dbkey_list heads_without_joblib(cs_handle* db, dbkey_list dds);

// Those of the DDs that belong to the step.
dbkey_list dds_of_step(cs_handle* db, dbkey step, dbkey_list dds);

// What the DD references, followed by what the DDs that continue it reference.
dbkey_list concatenated_datasets(cs_handle* db, dbkey dd);

// For each of the records' names once, in name order: the `Dataset`, or else the `DatasetAlias`.
dbkey_list datasets_in_name_order(cs_handle* db, const dbkey_list& records);

}  // namespace qrx
