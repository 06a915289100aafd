// The objects that several languages have: constructs, literals, datasets, and the instances of an
// unqualified twin, which is the one record that stands for a name.
#pragma once

#include <string_view>

#include "programs/unload/rules.h"

namespace qrx {

// Also deletes the unresolved objects, classes and source files that nothing else refers to. The
// three classes that every database has always stay.
void delete_construct(unload_context& context, record_ref construct);

// A construct and its partners, in either order. Once the construct is gone, the rules don't count
// it among a partner's users.
void unload_partners_then_construct(unload_context& context, record_ref construct,
                                    rule_table rules);
void unload_construct_then_partners(unload_context& context, record_ref construct,
                                    rule_table rules);

// Deletes the record, and its twin when nothing refers to that any more. The class word is the
// twin's.
void delete_instance(unload_context& context, record_ref record, std::string_view class_word);

// The same, and a twin that has lost its last instance but is still referred to becomes a
// placeholder.
void delete_instance_or_mark_missing(unload_context& context, record_ref record,
                                     std::string_view class_word);

// A program name without instances becomes a placeholder or, if nothing refers to it, goes.
void unload_unqualified_program(unload_context& context, record_ref program);
void unlink_unqualified_program(unload_context& context, const link_ref& call);

// Whether a statement of another file, other than `besides`, declares, defines or creates the
// record. That file stays loaded, and the record is its own.
bool belongs_to_other_file(const unload_context& context, record_ref record,
                           record_ref besides = {});

// Deletes the link's partner unless it belongs to another file, which then keeps it without the
// link.
void delete_unless_other_files(unload_context& context, const link_ref& link,
                               std::string_view class_word);

void unload_literals(unload_context& context, record_ref owner, relation_type_handle relation);

// All the literals that the link's owner references.
void unload_referenced_literals(unload_context& context, const link_ref& link);

// Whether anything but the user, and what the alias resolves to, is linked to a JCL alias. Members
// of other files that spell a name the same way share its alias.
bool is_alias_used_besides(const unload_context& context, record_ref alias, record_ref user);

// The link's partner is the dataset.
void unload_dataset(unload_context& context, const link_ref& use);

}  // namespace qrx
