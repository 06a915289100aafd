// Whether anything still needs a record: the test behind every choice between keeping and deleting.
#pragma once

#include <string_view>

#include "programs/unload/unload_context.h"

namespace qrx {

// Only `unreferenced` allows a delete.
enum class usage { referenced = -1, unreferenced = 0, unknown = 1 };

// Links to system records don't count. A record with more than two links in one of its parts counts
// as referenced, whatever they are.
usage is_referenced(const unload_context& context, record_ref record);

// The same for the link's partner, leaving that link out of account.
usage is_referenced_besides(const unload_context& context, const link_ref& link);

// The same, leaving the record's links to partners of that type out of account: they are records
// that depend on it. The count of links in a part decides nothing here.
usage is_referenced_apart_from(const unload_context& context, record_ref record,
                               entity_type_handle dependents);

void delete_if_unreferenced(unload_context& context, record_ref record,
                            std::string_view class_word);

// These four delete the link's partner when the link is all that refers to it. They differ in what
// becomes of the link: it stays with a partner that stays; it goes when the partner is referenced,
// and stays when that could not be told; it goes whenever the partner stays; or it goes before the
// test.
void delete_if_sole_user(unload_context& context, const link_ref& link,
                         std::string_view class_word);
void delete_or_unlink(unload_context& context, const link_ref& link, std::string_view class_word);
void delete_else_unlink(unload_context& context, const link_ref& link, std::string_view class_word);
void unlink_and_release(unload_context& context, const link_ref& link, std::string_view class_word);

}  // namespace qrx
