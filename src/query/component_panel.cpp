/*
 * Turns a request for one component into an outline. `query_component_panel` strips the class name
 * to its plain spelling and picks the row of `panel_classes` that bears it. The row's `find`
 * resolves the key to a `component`, and its `show` builds the tree from that record. `panel_of`
 * then finishes the tree into an outcome and copies label, key and place onto it. A component that
 * counts as missing leaves this path after `find` and gets its users instead. A new class needs a
 * row whose two functions agree on the kind of record passed between them.
 */
#include "query/component_panel.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "query/display_types.h"
#include "query/jcl_execution.h"
#include "query/jcl_symbols.h"
#include "query/key_decoding.h"
#include "query/missing_components.h"
#include "repository/component_keys.h"
#include "repository/components.h"
#include "repository/record_access.h"
#include "support/kr_text.h"

namespace qrx {
namespace {

// The component's own line is one, so a panel needs at least one more to count as a result.
constexpr std::size_t fewest_panel_lines = 2;

// The ways to find a component. Each is given the request with its class in the plain spelling.

struct component {
  std::string key;
  // Zero when `as_data_field` accepts a key that has no record; `find_component` gives no
  // component in that case.
  dbkey record = 0;
  std::string place;  // the result's extra text
};

using lookup = std::optional<component>;

lookup find_component(cs_handle* db, std::string_view type_name, std::string_view key) {
  const dbkey record = find_record_by_type_name(db, type_name, key);
  if (record == 0) return std::nullopt;
  return component{std::string(key), record};
}

lookup by_key(cs_handle* db, const panel_request& request) {
  return find_component(db, request.class_name, request.key);
}

lookup by_upper_case_key(cs_handle* db, const panel_request& request) {
  return find_component(db, request.class_name, upper_case(request.key));
}

lookup by_first_word(cs_handle* db, const panel_request& request) {
  return find_component(db, request.class_name, cut_at_first_blank(request.key));
}

// Looks for the record that stands for all components of one name: class `Program` with key `PAY
// X` is sought as `UnqualifiedProgram` with key `PAY`. The class must already be in the plain
// spelling, or the prefix would be doubled.
lookup by_name(cs_handle* db, const panel_request& request) {
  const std::string twin = "Unqualified" + std::string(request.class_name);
  return find_component(db, twin, cut_at_first_blank(request.key));
}

lookup by_key_with_file(cs_handle* db, const panel_request& request) {
  lookup found = by_key(db, request);
  if (found) found->place = source_file_of_object(db, found->record).value_or("");
  return found;
}

lookup by_key_or_name(cs_handle* db, const panel_request& request) {
  return request.form == key_form::qualified ? by_key_with_file(db, request) : by_name(db, request);
}

lookup as_dataset(cs_handle* db, const panel_request& request) {
  lookup found = by_key(db, request);
  if (found && request.form == key_form::qualified) found->place = first_word(request.user.key);
  return found;
}

// A key that was made up for a name in a copybook has no record. Its panel works from the key.
lookup as_data_field(cs_handle* db, const panel_request& request) {
  if (request.form == key_form::plain && request.field_view != data_field_view::structure) {
    return by_name(db, request);
  }
  // A plain request for the structure gets here too. From here on the whole key counts, so a bare
  // name is refused.
  if (!has_second_word(request.key)) return std::nullopt;
  const dbkey field = find_record_by_type_name(db, request.class_name, request.key);
  if (field == 0 && key_program_code(request.key) != outside_any_program) return std::nullopt;
  // The file is taken from the key and not from the record, since the record may be zero here.
  return component{std::string(request.key), field,
                   source_file_of_key(db, request.key).value_or("")};
}

// The panels in one shape. One may change the context's key, which becomes the result's.

template <result_tree (*Panel)(const panel_context&, dbkey)>
result_tree show(panel_context& context, dbkey record, const panel_request& /*request*/) {
  return Panel(context, record);
}

result_tree show_data_field(panel_context& context, dbkey field, const panel_request& request) {
  return panel_data_field(context, field, request.field_view);
}

// The panel may fill in `first_key`; if it stays empty, the key that was looked up remains the
// result's key.
result_tree show_jcl_member(panel_context& context, dbkey name, const panel_request& /*request*/) {
  std::string first_key;
  result_tree tree = panel_jcl_member(context, name, first_key);
  if (!first_key.empty()) context.key = first_key;
  return tree;
}

// A user counts only with a qualified key and when both its class and its key are given; otherwise
// the panel is built without one.
std::optional<dataset_user> user_of_dataset(const panel_request& request) {
  const dataset_user& user = request.user;
  if (request.form == key_form::plain || user.class_name.empty() || user.key.empty()) return {};
  return user;
}

result_tree show_dataset(panel_context& context, dbkey dataset, const panel_request& request) {
  return panel_dataset(context, dataset, user_of_dataset(request),
                       request.extended ? unresolved_names::included : unresolved_names::left_out);
}

// Unlike `show_dataset`, this leaves unresolved names out even for an extended request.
result_tree show_dataset_alias(panel_context& context, dbkey alias, const panel_request& request) {
  return panel_dataset(context, alias, user_of_dataset(request), unresolved_names::left_out);
}

struct panel_class {
  std::string_view name;
  lookup (*find)(cs_handle*, const panel_request&);
  result_tree (*show)(panel_context&, dbkey, const panel_request&);
};

// Names are compared exactly, case included, so a row must hold the plain spelling. A row with
// `by_name` hands `show` the record of the name, one with `by_key` that of the single component.
constexpr panel_class panel_classes[] = {
    {"SourceFile", by_upper_case_key, show<panel_source_file>},
    {"Dataset", as_dataset, show_dataset},
    {"DatasetAlias", as_dataset, show_dataset_alias},
    {"Literal", by_key, show<panel_literal>},
    {"Program", by_name, show<panel_program>},
    {"ProgramAlias", by_key, show<panel_program>},
    {"DataField", as_data_field, show_data_field},
    {"MnemonicName", by_key, show_data_field},
    {"SystemVariable", by_key, show_data_field},
    {"JCLJob", by_name, show_jcl_member},
    {"JCLProcedure", by_name, show_jcl_member},
    {"CICSTable", by_key, show<panel_cics_table>},
    {"CICSTransaction", by_first_word, show<panel_cics_transaction>},
    {"BMSMapset", by_name, show<panel_bms_mapset>},
    {"BMSMap", by_key_or_name, show<panel_bms_map>},
    {"BMSField", by_key_or_name, show<panel_bms_field>},
    {"DB2View", by_name, show<panel_db2_object>},
    {"DB2Table", by_name, show<panel_db2_object>},
    {"DB2Column", by_name, show<panel_db2_object>},
    {"IMSDbd", by_name, show<panel_ims_dbd>},
    {"IMSSegment", by_name, show<panel_ims_segment>},
    {"IMSField", by_name, show<panel_ims_field>},
    {"IMSPcb", by_name, show<panel_ims_pcb>},
    {"MFSDifDof", by_name, show<panel_mfs_object>},
    {"MFSDfld", by_name, show<panel_mfs_object>},
    {"Tag", by_key, show<panel_tag>},
    {"Construct", by_key_with_file, show<panel_construct>},
    {"ConditionalValue", by_key_or_name, show<panel_conditional_value>},
    {"JCLStep", by_key, show<panel_jcl_step>},
    {"JCLDDName", by_key, show<panel_jcl_dd>},
    {"FileDescription", by_key, show<panel_file_description>},
    {"FCTDDName", by_key, show<panel_fct_dd>},
    {"Paragraph", by_key, show<panel_paragraph>},
    {"Section", by_key, show<panel_paragraph>},
    {"UnresolvedObject", by_key, show<panel_unresolved_object>},
};

query_outcome users_of_missing(cs_handle* db, const component& missing, outline_view view,
                               const read_watch& watch) {
  query_outcome outcome = query_missing_component_users({db, missing.key}, missing.record);
  if (!outcome.result) return outcome;
  set_initial_line_states(db, 0, *outcome.result, view);
  return with_result(std::move(outcome.result), watch);
}

query_outcome panel_of(cs_handle* db, const panel_class& panel, const component& found,
                       const panel_request& request, const read_watch& watch) {
  panel_context context{db, found.key};
  result_tree tree = panel.show(context, found.record, request);
  query_outcome outcome =
      finish_query(db, tree, watch, {request.view, found.record, fewest_panel_lines});
  // The context's key is read only after `show` has run, because that may have replaced it, as
  // `show_jcl_member` does.
  if (outcome.result) {
    outcome.result->class_label = panel.name;
    outcome.result->key = context.key;
    outcome.result->extra_text = found.place;
  }
  return outcome;
}

}  // namespace

query_outcome query_component_panel(cs_handle* db, const panel_request& request,
                                    name_list& members) {
  // Emptied before the first return, so that a caller's old list does not outlive a request that
  // ends early.
  members.clear();
  panel_request plain = request;
  plain.class_name = strip_unqualified(request.class_name);
  const auto* panel = std::ranges::find(panel_classes, plain.class_name, &panel_class::name);
  if (db == nullptr || panel == std::end(panel_classes)) return {};

  const read_watch watch;
  const lookup found = panel->find(db, plain);
  if (!found) return no_result(watch);
  if (is_missing_component(db, found->record)) {
    return users_of_missing(db, *found, request.view, watch);
  }

  query_outcome outcome = panel_of(db, *panel, *found, plain, watch);
  if (!outcome.result) return outcome;
  const bool is_jcl_member = panel->name == "JCLJob" || panel->name == "JCLProcedure";
  // The order of the tests matters: `collect_alias_lines` is given the result itself, so it must
  // run only for an extended request for a job or procedure. If it gives false, `members` stays
  // empty, as it does when `executing_members` has no value.
  if (request.extended && is_jcl_member && collect_alias_lines(db, *outcome.result)) {
    members = executing_members(db, found->record).value_or(name_list{});
  }
  return with_result(std::move(outcome.result), watch);
}

}  // namespace qrx
