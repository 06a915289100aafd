#include "query/flow/flow_statements.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "engine/cs_links.h"
#include "engine/cs_records.h"
#include "query/key_decoding.h"
#include "query/record_runs.h"
#include "repository/component_keys.h"
#include "repository/component_model.h"
#include "repository/navigation.h"
#include "support/kr_format.h"

namespace qrx {
namespace {

const auto& model = component_schema;

using chain_distances = std::unordered_map<dbkey, std::int32_t>;

// One pass along the chain, as far as the last of the statements.
chain_distances measure_chain(cs_handle* db, dbkey header, const link_list& statements) {
  std::unordered_set<dbkey> ahead;
  for (const typed_link& link : statements) ahead.insert(link.partner);

  chain_distances distances;
  run_until(
      header, [db](dbkey construct) { return next_construct(db, construct); },
      [&](dbkey construct) {
        distances.emplace(construct, static_cast<std::int32_t>(distances.size()));
        ahead.erase(construct);
        return ahead.empty();
      });
  return distances;
}

// A construct that the chain never reaches lies beyond its end.
std::int32_t construct_distance(const chain_distances& distances, dbkey construct) {
  const auto found = distances.find(construct);
  return found != distances.end() ? found->second : static_cast<std::int32_t>(distances.size());
}

}  // namespace

dbkey find_first_paragraph(cs_handle* db, std::string_view source_file) {
  const dbkey file = cs_find(db, model.SourceFile, source_file);
  const auto file_code = read_record_key(db, first_related(db, file, model.isGranted));
  if (!file_code) return 0;

  const dbkey header_type =
      cs_find(db, model.ConstructType, formatted("%s %s", procedure_header_type, *file_code));
  const record_run opening = run_until(
      first_related(db, header_type, model.identifies),
      [db](dbkey construct) { return next_construct(db, construct); },
      [db](dbkey construct) { return has_related(db, construct, model.declares); });
  return first_declared_object(db, opening.stop);
}

bool is_flow_relation(relation_type_handle relation) {
  const std::array flow_relations{model.performs, model.condPerforms, model.goesTo,
                                  model.condGoesTo, model.fallsThru};
  return std::ranges::find(flow_relations, relation) != flow_relations.end();
}

zone_list<flow_statement> flow_statements_of(cs_handle* db, dbkey paragraph) {
  link_list links = cs_findall(db, paragraph, with_relations);
  if (links.failed()) return zone_list<flow_statement>::failure();
  links.keep_if([](const typed_link& link) {
    return is_flow_relation(link.relation) && link.relation != model.fallsThru;
  });

  const chain_distances distances = measure_chain(db, declaring_construct(db, paragraph), links);
  zone_list<flow_statement> statements;
  for (const typed_link& link : links) {
    statements.push_back(
        {link.partner, link.relation, construct_distance(distances, link.partner)});
  }
  return statements;
}

}  // namespace qrx
