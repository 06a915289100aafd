/*
 * Tells how DDs hang together and what they lead to, by following relations and by taking keys
 * apart. The usual path runs from a file to its DDs and on to what those reference;
 * `with_concatenated_dds` widens it, because a continuation has references of its own. The JOBLIB
 * and step tests rest on the key's text alone, in which the first word is compared with JOBLIB and
 * the rest is the step's key.
 */
#include "query/dd_statements.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "query/object_arrays.h"
#include "repository/component_keys.h"
#include "repository/component_model.h"
#include "repository/navigation.h"
#include "support/kr_text.h"

namespace qrx {
namespace {

const auto& model = component_schema;

bool is_joblib_key(std::string_view key) {
  return equal_ignoring_case(cut_at_first_blank(key), "JOBLIB");
}

}  // namespace

bool is_concatenation_dd(cs_handle* db, dbkey dd) {
  return has_related(db, dd, model.isConcatenationOf);
}

void drop_concatenation_dds(cs_handle* db, dbkey_list& records) {
  records.keep_if([&](dbkey record) {
    const entity_type_handle type = type_of(db, record);
    // A record whose type cannot be read goes; one that is not a DD stays without a look at its
    // relations.
    return type != nullptr && !(type == model.JCLDDName && is_concatenation_dd(db, record));
  });
}

void replace_by_concatenation_head(cs_handle* db, dbkey_list& records) {
  // The loop variable is a reference, so the list itself changes. A record that continues no DD,
  // for which `first_related` gives zero, stays as it is.
  for (dbkey& record : records) {
    if (const dbkey head = first_related(db, record, model.isConcatenationOf)) record = head;
  }
}

dbkey_list with_concatenated_dds(cs_handle* db, const dbkey_list& dds) {
  dbkey_list all;
  for (const dbkey dd : dds) {
    all = concat_object_arrays(std::move(all), related(db, dd, model.hasConcatenated));
  }
  return concat_object_arrays(std::move(all), dds);
}

dbkey_list add_concatenated_references(cs_handle* db, dbkey_list records, dbkey dd) {
  const dbkey_list continuations = related(db, dd, model.hasConcatenated);
  // A failed lookup must not pass for a DD without continuations, or the records would be returned
  // as though they were complete.
  if (continuations.failed()) return dbkey_list::failure();
  for (const dbkey continuation : continuations) {
    records = concat_object_arrays(std::move(records), related(db, continuation, model.references));
  }
  return records;
}

bool is_joblib_dd(cs_handle* db, dbkey dd) {
  return is_joblib_key(read_record_key(db, dd).value_or(""));
}

void drop_joblib_dds(cs_handle* db, dbkey_list& records) {
  // An unreadable key drops the record here, whereas `is_joblib_dd` answers false for it.
  records.keep_if([&](dbkey record) {
    const std::optional<std::string> key = read_record_key(db, record);
    return key && !is_joblib_key(*key);
  });
}

bool has_step_library(cs_handle* db, dbkey record) {
  return has_related(db, record, model.usesStepLib);
}

std::optional<std::string> step_key_of_dd(cs_handle* db, dbkey dd) {
  const std::string key = read_record_key(db, dd).value_or("");
  // The key `SYSIN STEP1 JOB1` gives `STEP1 JOB1`. An unreadable key is taken as empty, has no
  // blank and so gives nothing.
  const std::optional<std::string_view> tail = text_after(key, ' ');
  if (!tail) return std::nullopt;
  return std::string(*tail);
}

bool key_tail_matches(cs_handle* db, dbkey step, dbkey dd) {
  const std::optional<std::string> step_key = read_record_key(db, step);
  // The first test is needed because two empty optionals compare equal: a step and a DD that both
  // cannot be read would otherwise match.
  return step_key && step_key == step_key_of_dd(db, dd);
}

bool dd_references_program(cs_handle* db, dbkey dataset, dbkey file, unresolved_names names) {
  const dbkey_list sought = names == unresolved_names::included ? object_and_unresolved(db, dataset)
                                                                : single_object_array(dataset);
  const dbkey_list dds = with_concatenated_dds(db, related(db, file, model.isAssignedTo));
  return std::ranges::any_of(
      dds, [&](dbkey dd) { return arrays_intersect(related(db, dd, model.references), sought); });
}

// Starts from the step, which has few DDs; the file has one for every step that uses it.
bool assignment_defined_by(cs_handle* db, dbkey step, dbkey file) {
  return std::ranges::any_of(related(db, step, model.defines), [&](dbkey dd) {
    return array_contains(related(db, dd, model.assigns), file);
  });
}

dbkey_list programs_of_assigned(cs_handle* db, dbkey dd) {
  const dbkey_list files = related(db, dd, model.assigns);
  if (files.failed()) return dbkey_list::failure();
  dbkey_chain programs;
  for (const dbkey file : files) {
    // Each file contributes one program at most, the first that `isDefinedBy` leads to.
    add_to_chain(programs, first_related(db, file, model.isDefinedBy, model.Program));
  }
  return chain_to_array(std::move(programs));
}

}  // namespace qrx
