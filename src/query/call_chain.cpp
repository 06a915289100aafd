#include "query/call_chain.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "query/grouping.h"
#include "query/key_decoding.h"
#include "repository/component_model.h"
#include "repository/navigation.h"

namespace qrx {
namespace {

const auto& model = component_schema;

struct program_visit {
  std::size_t depth = 0;  // the least at which the search has come to the program
  dbkey_list callers;
};

struct call_search {
  cs_handle* db;
  dbkey target;
  std::vector<dbkey> path;
  std::unordered_map<dbkey, program_visit> visits;
};

// A program is worth a second look only when it is reached on a shorter path, where the limit on
// the depth may no longer be in the way. That ends cycles, too.
const dbkey_list* callers_to_try(call_search& search, dbkey program) {
  const auto [entry, is_new] = search.visits.try_emplace(program);
  program_visit& visit = entry->second;
  if (is_new) {
    const dbkey name = unqualified_of_object(search.db, program);
    visit.callers = related(search.db, name, model.isCalledBy, model.Program);
  } else if (visit.depth <= search.path.size()) {
    return nullptr;
  }
  visit.depth = search.path.size();
  return &visit.callers;
}

bool extend_path(call_search& search, dbkey program) {
  if (search.path.size() > max_call_path_callers) return false;
  const dbkey_list* callers = callers_to_try(search, program);
  if (callers == nullptr) return false;
  search.path.push_back(program);
  for (const dbkey caller : *callers) {
    if (caller == search.target || extend_path(search, caller)) return true;
  }
  search.path.pop_back();
  return false;
}

}  // namespace

dbkey_list find_call_path(cs_handle* db, dbkey target, dbkey start) {
  call_search search{db, target};
  dbkey_list path;
  if (extend_path(search, start)) path.append(search.path);
  return path;
}

result_tree* build_call_chain(cs_handle* db, dbkey target, dbkey start, result_tree& tree) {
  dbkey_list programs = find_call_path(db, target, start);
  if (programs.empty()) programs.push_back(start);
  std::ranges::reverse(programs);
  result_tree* below = &tree;
  for (const dbkey program : programs) {
    result_object_cell* cell = add_under(db, *below, model.calls->name, program);
    if (cell == nullptr) return nullptr;
    below = &cell->children;
  }
  return below;
}

}  // namespace qrx
