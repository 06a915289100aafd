// What the panels that follow the job control ask of a step: what it runs, which DDs are its own,
// and which files they open.
#pragma once

#include <string>
#include <unordered_map>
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

// DDs by the key of the step that they belong to.
using dds_by_step = std::unordered_map<std::string, dbkey_list>;

struct opened_file {
  dbkey file = 0;
  relation_type_handle opening = nullptr;  // the first of `opensInput`, `opensOutput`, `opensI/O`
  dds_by_step dds;                         // all that assign the file
  dds_by_step heads;                       // the same, each as the head of its concatenation
};

template <class Fact>
using facts_by_record = std::unordered_map<dbkey, Fact>;

// What `read()` gave when the record was first asked about.
template <class Fact, class Read>
const Fact& read_once(facts_by_record<Fact>& known, dbkey record, Read read) {
  const auto found = known.find(record);
  return found != known.end() ? found->second : known.emplace(record, read()).first->second;
}

// Thousands of steps may run one program, and each adds a link to it and to its files. A panel
// therefore reads those once and not for every step.
struct step_reader {
  cs_handle* db = nullptr;
  facts_by_record<executed_record> executed;
  facts_by_record<std::vector<opened_file>> files_of_program;
};

std::vector<executed_record> executed_records(step_reader& reader, dbkey step);

// The files that the program defines and something opens. They live as long as the reader.
const std::vector<opened_file>& opened_files(step_reader& reader, dbkey program);

// Each DD as the head of its concatenation, and no JOBLIB.
dbkey_list heads_without_joblib(cs_handle* db, dbkey_list dds);

// Those of the DDs that belong to the step.
dbkey_list dds_of_step(cs_handle* db, dbkey step, dbkey_list dds);
dbkey_list dds_of_step(cs_handle* db, dbkey step, const dds_by_step& dds);

// What the DD references, followed by what the DDs that continue it reference.
dbkey_list concatenated_datasets(cs_handle* db, dbkey dd);

// For each of the records' names once, in name order: the `Dataset`, or else the `DatasetAlias`.
dbkey_list datasets_in_name_order(cs_handle* db, const dbkey_list& records);

}  // namespace qrx
