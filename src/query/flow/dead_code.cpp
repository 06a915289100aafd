#include "query/flow/dead_code.h"

#include "engine/cs_records.h"
#include "query/grouping.h"
#include "query/key_decoding.h"
#include "query/object_arrays.h"
#include "query/predicates.h"
#include "query/record_runs.h"
#include "repository/component_model.h"
#include "repository/components.h"
#include "repository/navigation.h"

namespace qrx {
namespace {

const auto& model = component_schema;

result_tree dead_items_of_program(cs_handle* db, dbkey program) {
  if (!is_of_type(db, program, model.Program)) return {};
  result_tree tree;
  for (const auto* relation : {model.hasDeadCode, model.hasDeadData}) {
    const dbkey_list items = related(db, program, relation);
    if (items.failed()) return {};
    for (const dbkey item : items) {
      if (result_tree_node* file = source_file_node(db, tree, item)) {
        add_under(db, *file, relation->name, item);
      }
    }
  }
  return tree;
}

enum class liveness { live = 0, dead_code = 1, dead_data = 2 };

struct classified_construct {
  liveness state = liveness::live;
  dbkey data_field = 0;  // of dead data: the field in the last program that includes it
};

// The links are asked of the item, which has few, and not of the program, which has many.
classified_construct classify_copybook_construct(cs_handle* db, dbkey construct) {
  const dbkey_list expansions = related(db, construct, model.isExpandedTo);
  if (expansions.failed()) return {};

  bool code_live = false;
  bool data_live = false;
  dbkey field = 0;
  for (const dbkey expansion : expansions) {
    const dbkey program = program_of_object(db, expansion);
    if (program == 0) continue;
    field = first_declared_object(db, expansion);
    code_live = code_live || !is_linked(db, expansion, model.isDeadCodeFor, program);
    data_live = data_live || !is_data_field(db, field) ||
                !is_linked(db, field, model.isDeadDataFor, program);
    if (code_live && data_live) return {};
  }
  if (!code_live) return {liveness::dead_code};
  return {liveness::dead_data, field};
}

struct dead_items {
  dbkey_chain code;
  dbkey_chain data;
};

dead_items scan_copybook_dead_items(cs_handle* db, dbkey copybook) {
  const auto next = [db](dbkey record) { return next_construct(db, record); };
  const record_run chain = run_until(next(copybook), next, [](dbkey) { return false; });

  dead_items dead;
  for (const dbkey construct : chain.passed) {
    const classified_construct found = classify_copybook_construct(db, construct);
    if (found.state == liveness::dead_code) add_to_chain(dead.code, construct);
    if (found.state == liveness::dead_data) add_to_chain(dead.data, found.data_field);
  }
  return dead;
}

result_tree dead_items_of_copybook(cs_handle* db, dbkey copybook) {
  const dead_items dead = scan_copybook_dead_items(db, copybook);
  result_tree tree;
  if (!dead.code.records.empty()) {
    result_tree_node* file = source_file_node(db, tree, dead.code.records.first());
    if (file == nullptr) return {};
    add_under(db, *file, model.hasDeadCode->name, dead.code.records);
  }
  if (!dead.data.records.empty()) {
    if (result_tree_node* file = record_node(db, tree, copybook)) {
      add_under(db, *file, model.hasDeadData->name, dead.data.records);
    }
  }
  return tree;
}

}  // namespace

query_outcome query_dead_code(cs_handle* db, std::string_view source_file, outline_view view) {
  const read_watch watch;
  const dbkey file = cs_find(db, model.SourceFile, source_file);
  if (file == 0) return no_result(watch);

  result_tree tree = is_copybook_object(db, file)
                         ? dead_items_of_copybook(db, file)
                         : dead_items_of_program(db, first_related(db, file, model.contains));
  query_outcome outcome = finish_query(db, tree, watch, {.view = view, .fewest_lines = 1});
  if (outcome.result) outcome.result->key = source_file;
  return outcome;
}

}  // namespace qrx
