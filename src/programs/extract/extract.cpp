/*
 * Looks up each input file in the repository and tests whether it holds a known kind of component.
 * extract_main gives extract_source_file to the loader framework, which in turn has
 * process_in_session run classify_file with the writer lock and the in-use mark. has_known_content
 * then goes through a table of relations.
 */
#include "programs/extract/extract.h"

#include <algorithm>

#include "programs/common/loaded_files.h"
#include "repository/component_model.h"

namespace qrx {
namespace {

const auto& model = component_schema;

struct content_test {
  const relation_type_handle* relation;
  const entity_type_handle* first_partner;
};

// Tried from top to bottom, and the first match ends the search. The row for constructs follows
// another relation than the rest, so a file without any listed component can still count as known.
constexpr content_test content_tests[] = {
    {&model.contains, &model.Program},       {&model.contains, &model.BMSMapset},
    {&model.contains, &model.JCLJob},        {&model.contains, &model.JCLProcedure},
    {&model.contains, &model.MFSMidMod},     {&model.contains, &model.IMSPcb},
    {&model.contains, &model.IMSDbd},        {&model.contains, &model.DB2Table},
    {&model.contains, &model.DB2Column},     {&model.contains, &model.DB2View},
    {&model.contains, &model.DB2Index},      {&model.contains, &model.CICSTable},
    {&model.contains, &model.ScheduleEntry}, {&model.hasNext, &model.Construct},
};

// A file of no known kind is no failure of the run.
file_outcome classify_file(repository_session* session, std::string_view name) {
  cs_handle* db = session->components.get();
  if (const auto file = find_loaded_file(db, name)) has_known_content(db, file->record);
  return file_outcome::done;
}

}  // namespace

int extract_main(const task::start_values& start) {
  return run_loader_program(start, {.process_file = extract_source_file});
}

file_outcome extract_source_file(std::string_view file_name) {
  return process_in_session(file_name, writer_claim::lock_and_mark, classify_file);
}

bool has_known_content(cs_handle* db, dbkey source_file) {
  const cs_fault_watch faults;
  return std::ranges::any_of(content_tests, [&](const content_test& test) {
    // Once a fault has been seen, the remaining tests yield false without reading the database
    // again.
    return !saw_fault(faults) &&
           first_related_is(db, source_file, *test.relation, *test.first_partner);
  });
}

}  // namespace qrx
