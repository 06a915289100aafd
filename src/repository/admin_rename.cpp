/*
 * Gives administration records new keys by storing a copy under the new key, linking it to the old
 * record's partners and then deleting the old record. `rename_state` first plans the state and its
 * views, tests all the wanted keys and only then starts replacing. `rename_record` handles one
 * record of a type listed in `data_sizes`. It wraps its work in `in_transaction`, while
 * `rename_state` begins no transaction itself.
 */
#include "repository/admin_rename.h"

#include <algorithm>
#include <set>
#include <vector>

#include "engine/cs_links.h"
#include "engine/cs_records.h"
#include "repository/admin_operation.h"
#include "repository/navigation.h"

namespace qrx {
namespace {

using enum admin_reason;

const auto& model = admin_schema;

struct data_size {
  std::string_view type_name;
  std::size_t size;
};

// The table also decides what `rename_record` accepts: a type without a row has no size and is
// turned away. A size of 0 is a valid row, for records that are copied without data.
constexpr data_size data_sizes[] = {
    {"SecurityLevel", sizeof(admin_value)},
    {"State", 0},
    {"User", sizeof(user_record)},
    {"UserParameter", sizeof(admin_value)},
    {"SourceFile", sizeof(admin_source_file_record)},
    {"Panel", 0},
    {"Script", sizeof(script_record)},
    {"GlobalParameter", sizeof(admin_value)},
    {"FileTypeTdx", sizeof(admin_value)},
    {"ORVALoader", sizeof(loader_record)},
};

// A link of this relation stays behind.
constexpr std::string_view system_relation = "ENT_SYS";

// Stops at the first link that cannot be made; an empty list succeeds. A record linked to itself
// under relation ids 7 and -7 appears twice, and just the entry with 7 relates the copy to itself,
// so the link is not made twice.
bool copy_links(cs_handle* db, const link_list& links, dbkey record, dbkey copy) {
  return std::ranges::all_of(links, [&](const typed_link& link) {
    if (link.relation->name == system_relation) return true;
    if (link.partner != record) return cs_relate(db, link.relation, copy, link.partner);
    // A link to itself is listed in both its directions.
    return link.relation->id < 0 || cs_relate(db, link.relation, copy, copy);
  });
}

// `data` stays empty for the states and views planned by `rename_state`; `rename_record` fills it
// from the old record.
struct replacement {
  dbkey record;
  entity_type_handle type;
  std::string new_key;
  std::vector<std::uint8_t> data;
};

// The old record goes only when the new one is complete. Gives the reason of a failure.
admin_reason replace_record(cs_handle* db, const replacement& change) {
  // The links are listed before anything is stored, so a failure here leaves nothing to undo.
  const link_list links = cs_findall(db, change.record, with_relations);
  if (links.failed()) return links_not_listed;
  const dbkey copy = cs_store(db, change.type, change.new_key, change.data);
  if (copy == 0) return state_not_stored;
  // Until the links are complete the old record is untouched, so dropping the copy is enough to go
  // back.
  if (!copy_links(db, links, change.record, copy)) {
    cs_deletepos(db, copy);
    return relate_failed;
  }
  return cs_deletepos(db, change.record) ? none : delete_failed;
}

// Adds one step for each view of the state and changes nothing in the database. The part of the
// view's key before the colon is kept: a view "ANNA:DRAFT" is planned with the key that
// `user_view_key` makes of "ANNA" and the new name.
bool plan_view_renames(cs_handle* db, dbkey state, std::string_view new_name,
                       std::vector<replacement>& plan) {
  const dbkey_list views = related(db, state, model.isActiveFor);
  if (views.failed()) return refuse(partners_not_listed);
  for (const dbkey view : views) {
    const std::optional<std::string> key = read_record_key(db, view);
    if (!key) return refuse(partner_not_read);
    if (!text_after(*key, ':')) return false;
    plan.push_back({view, model.UserView, user_view_key(text_before(*key, ':'), new_name)});
  }
  return true;
}

// Two steps can want one key: after `rename_record` of a state, a user may have two views of it.
bool are_new_keys_free(cs_handle* db, const std::vector<replacement>& plan) {
  // The set holds views into the strings of `plan`, which must not change while it is in use.
  std::set<std::string_view> wanted;
  return std::ranges::all_of(plan, [&](const replacement& change) {
    // The database cannot show a clash inside the plan, because none of its keys is stored yet. If
    // two views both lead to the same new key, the second insert fails.
    return wanted.insert(change.new_key).second && is_key_free(db, change.type, change.new_key);
  });
}

}  // namespace

bool rename_state(cs_handle* db, dbkey state, std::string_view new_name) {
  if (new_name.empty()) return refuse(missing_argument);
  std::vector<replacement> plan{{state, model.State, std::string(new_name)}};
  if (!plan_view_renames(db, state, new_name, plan)) return false;
  if (!are_new_keys_free(db, plan)) return refuse(state_not_stored);
  // `replace_record` lists the links afresh at each step. The state comes first in the plan, so a
  // view replaced later also carries over its link to the state's copy.
  for (const replacement& change : plan) {
    if (const admin_reason reason = replace_record(db, change); reason != none) {
      return refuse(reason);
    }
  }
  return true;
}

// No value means that the type is not offered here, which differs from 0, a known type without
// data.
std::optional<std::size_t> admin_data_size(repository_database database, entity_type_handle type) {
  if (database != repository_database::administration || type == nullptr) return std::nullopt;
  const auto* found = std::ranges::find(data_sizes, type->name, &data_size::type_name);
  if (found == std::end(data_sizes)) return std::nullopt;
  return found->size;
}

bool rename_record(cs_handle* db, repository_database database, entity_type_handle type,
                   std::string_view old_key, std::string_view new_key) {
  const std::optional<std::size_t> size = admin_data_size(database, type);
  if (db == nullptr || !size || new_key.empty() || !is_key_free(db, type, new_key)) return false;
  return in_transaction(db, [&] {
    // The buffer must have the size of the type's data, because what `cs_findupd` reads into it is
    // stored again under the new key.
    std::vector<std::uint8_t> data(*size);
    const dbkey record = cs_findupd(db, type, old_key, data);
    return record != 0 && replace_record(db, {record, type, std::string(new_key), data}) == none;
  });
}

}  // namespace qrx
