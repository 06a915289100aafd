// COBOL data fields, conditions and file descriptions.
#include <algorithm>
#include <initializer_list>
#include <set>

#include "loader/checked_operations.h"
#include "programs/common/loaded_files.h"
#include "programs/unload/cobol.h"
#include "programs/unload/shared_objects.h"
#include "programs/unload/usage.h"
#include "repository/component_data.h"
#include "repository/component_keys.h"
#include "repository/component_model.h"

namespace qrx {
namespace {

// Deletes data fields, conditions and file descriptions, and gives uses that outlast them to an
// `UnresolvedObject` of the same name. The deleting functions read the record's key first, hand
// over uses while its links still exist, and delete the record last. The rules for a field's
// partners lead on to conditions and file descriptions, so these usually go with their field. When
// a copybook is unloaded, the copies that including programs hold are found through a shared twin
// record, and a group reaching across files loses its stored length.
const auto& model = component_schema;

bool is_copybook(const unload_context& context) {
  return context.kind == unload_kind::cobol_copybook;
}

// Which users of a record that goes are linked to the `UnresolvedObject` of its name instead.
struct lasting_users {
  // Named as seen from the record that goes, for example `isModifiedBy` rather than `modifies`.
  std::initializer_list<relation_type_handle> relations;
  std::int32_t own_file_code = 0;  // the statements of all other files last
  // Set when the using programs stay loaded, as they do while a copybook goes.
  bool programs = false;
};

// A user that can't be read doesn't count as lasting, so its link isn't handed over.
bool is_lasting_use(const unload_context& context, const link_ref& use,
                    const lasting_users& users) {
  const auto is_over_it = [&](relation_type_handle relation) { return is_over(use, relation); };
  if (std::ranges::none_of(users.relations, is_over_it)) return false;
  const std::optional<cs_record> user = read_record(context, use.partner);
  if (!user) return false;
  if (user->type == model.Program) return users.programs;
  // With an own code of 12, a statement whose key ends in 12 goes with its file, while one ending
  // in 15 keeps its use.
  return user->type == model.Construct && last_number(user->name) != users.own_file_code;
}

void hand_over_uses(unload_context& context, record_ref record, std::string_view key,
                    const lasting_users& users) {
  for (const link_ref& use : links_of(context, record)) {
    if (!is_lasting_use(context, use, users)) continue;
    // The name is the part of the key before the first blank, so a key "TOTAL 7 12" gives "TOTAL".
    // Several uses of one name share one record.
    const dbkey unresolved = find_or_create_checked(context.db, model.UnresolvedObject,
                                                    cut_at_first_blank(key), {}, severity::error);
    // The old link is not removed here; it goes when the caller deletes the record.
    add_link(context, {refer_to(context, unresolved), use.relation, use.partner});
  }
}

std::set<std::int32_t> including_program_codes(const unload_context& context) {
  std::set<std::int32_t> codes;
  for (const record_ref includer : related(context, context.source_file, model.isIncludedBy)) {
    if (is_of_type(context, includer, model.Program)) {
      codes.insert(granted_program_code(context, includer));
    }
  }
  // Code 0 stands for a program without a granted code, but statements outside any program have it
  // too. Left in, it would make such items look like copies in an including program.
  codes.erase(0);
  return codes;
}

bool is_declared_in_other_file(const unload_context& context, record_ref item) {
  return std::ranges::any_of(related(context, item, model.isDeclaredBy), [&](record_ref declarer) {
    return is_of_type(context, declarer, model.Construct) &&
           file_code_of(context, declarer) != context.file_code;
  });
}

// Removes the copies that including programs have of a copybook's field or condition. An item that
// merely has the same name there stays.
void move_copybook_field_uses(unload_context& context, record_ref item, std::string_view key) {
  const std::set<std::int32_t> programs = including_program_codes(context);
  // Items of one name are instances of the same twin, so the copies are reached by going up to it
  // and down again.
  const record_ref twin = first_related(context, item, model.isInstanceOf);
  for (const record_ref copy : related(context, twin, model.hasInstances)) {
    // The item itself is left to the caller, which still needs it.
    if (copy.key == item.key || !programs.contains(program_code_of(context, copy)) ||
        is_declared_in_other_file(context, copy)) {
      continue;
    }
    // The key is that of the copybook's item, so its last number excludes the copybook's own
    // statements, while those of the including program last.
    hand_over_uses(context, copy, key,
                   {.relations = {model.isModifiedBy, model.isReferencedBy},
                    .own_file_code = last_number(key),
                    .programs = true});
    delete_object(context, copy, "DataField/ConditionalValue");
  }
}

// While a copybook goes, a program's FD whose record the copybook holds, or a program's condition
// under the copybook's last field, loses only its link to the field.
void unload_field_partner(unload_context& context, const link_ref& link,
                          void (*unload_own)(unload_context&, record_ref)) {
  // Deleting the partner here would take a record from a program that stays loaded.
  if (is_copybook(context) && belongs_to_other_file(context, link.partner)) {
    remove_link(context, link);
  } else {
    unload_own(context, link.partner);
  }
}

void unload_field_condition(unload_context& context, const link_ref& link) {
  unload_field_partner(context, link, unload_conditional_value);
}

void unload_field_file(unload_context& context, const link_ref& link) {
  unload_field_partner(context, link, unload_file_description);
}

constexpr partner_rule field_rules[] = {
    {&model.ConditionalValue, any_link, unload_field_condition},
    {&model.Literal, any_link, delete_or_unlink, "Literal"},
    {&model.FileDescription, any_link, unload_field_file},
};

}  // namespace

void unload_declared_data_field(unload_context& context, record_ref field) {
  const std::string key = key_of(context, field);
  // Without a key there is no name to hand the uses over to.
  if (key.empty()) return;
  // Has to come before the delete, because the topmost group is found through the field's own
  // links.
  if (is_copybook(context)) clear_group_flag(context, field, group_member::data_field);
  unload_partners(context, field, field_rules);
  if (is_copybook(context) || context.kind == unload_kind::cobol_program) {
    hand_over_uses(context, field, key,
                   {.relations = {model.isModifiedBy, model.isReferencedBy},
                    .own_file_code = context.file_code,
                    .programs = is_copybook(context)});
  }
  if (is_copybook(context)) move_copybook_field_uses(context, field, key);
  delete_instance(context, field, "DataField");
}

void unload_conditional_value(unload_context& context, record_ref condition) {
  const std::string key = key_of(context, condition);
  if (key.empty()) return;
  if (is_copybook(context)) {
    clear_group_flag(context, condition, group_member::condition);
    hand_over_uses(
        context, condition, key,
        {.relations = {model.isReferencedBy}, .own_file_code = last_number(key), .programs = true});
    move_copybook_field_uses(context, condition, key);
  }
  // The literals are reached through the condition's links, so they are seen to while it still
  // exists.
  unload_literals(context, condition, model.hasValue);
  delete_instance(context, condition, "ConditionalValue");
}

void unload_file_description(unload_context& context, record_ref description) {
  const std::string key = key_of(context, description);
  if (key.empty()) return;
  // Done for every kind of unload, but links of programs are not handed over, only those of
  // statements in other files.
  hand_over_uses(context, description, key,
                 {.relations = {model.isReadBy, model.isUpdatedBy, model.isReferencedBy},
                  .own_file_code = context.file_code});
  delete_object(context, description, "FileDescription");
}

void clear_group_flag(const unload_context& context, record_ref member, group_member kind) {
  // A condition is not itself a member of a group, so the climb begins at the field it belongs to.
  const record_ref start =
      kind == group_member::condition ? first_related(context, member, model.is88LevelOf) : member;
  const record_list groups = chain_from(context, start, model.isMemberOf);
  // The chain begins with the member itself, so a single entry means that no group lies above it.
  if (groups.size() < 2) return;
  const record_ref top = groups[groups.size() - 1];
  // A field before a COPY statement can be in the same file as its group, so comparing file codes
  // would miss that the group goes on in the copybook.
  const bool spans_files = kind == group_member::field_before_copy ||
                           file_code_of(context, top) != file_code_of(context, start);
  if (!spans_files || !is_usable(context, top)) return;
  const std::optional<data_field_data> data = read_data_field(context.db, top.key);
  // A length that is already 0 is not written again. A failed read and a failed write are both
  // only logged, and the unload goes on.
  if (!data || (data->storage_length != 0 && !clear_storage_length(context.db, top.key))) {
    kr_msg_log(message::cannot_read_record, severity::error, {cs_status, here()});
  }
}

}  // namespace qrx
