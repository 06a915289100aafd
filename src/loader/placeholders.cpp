#include "loader/placeholders.h"

#include <optional>
#include <string>

#include "engine/cs_links.h"
#include "loader/checked_operations.h"
#include "repository/component_data.h"
#include "repository/component_model.h"
#include "repository/components.h"
#include "support/kr_text.h"

namespace qrx {
namespace {

const auto& model = component_schema;

dbkey find_or_store_reporting(cs_handle* db, entity_type_handle type, std::string_view name,
                              byte_view data = {}) {
  const dbkey record = find_or_store(db, type, name, data);
  if (record == 0) kr_msg_log(message::cannot_store, severity::error, {name, type->name});
  return record;
}

bool link_reporting(cs_handle* db, relation_type_handle relation, dbkey from, dbkey to) {
  if (cs_relate(db, relation, from, to)) return true;
  report_link(db, message::cannot_link, relation, from, to, severity::error);
  return false;
}

// The name under which a copybook is referred to; nothing for a file of another kind.
std::optional<std::string_view> copybook_member(std::string_view file_name) {
  constexpr std::size_t longest_name = 99;
  const std::string_view name = file_name.substr(0, longest_name);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return name;
  if (!equal_ignoring_case(name.substr(dot), ".CPY")) return std::nullopt;
  return name.substr(0, dot);
}

bool copy_links(cs_handle* db, dbkey placeholder, dbkey target) {
  const dbkey mark = missing_component_mark(db);
  const link_list links = cs_findall(db, placeholder, with_relations);
  for (const auto& [relation, partner] : links) {
    if (partner == mark) continue;
    if (!relate_checked(db, relation, target, partner, severity::error)) return false;
  }
  return !links.failed();
}

}  // namespace

dbkey store_marked_missing(cs_handle* db, entity_type_handle type, std::string_view name,
                           byte_view data) {
  if (const dbkey found = cs_find(db, type, name)) return found;
  const dbkey mark = missing_component_mark(db);
  const counter_data no_lines = encode_counter(0);
  if (type == model.SourceFile && data.empty()) data = no_lines;
  const dbkey record = find_or_store_reporting(db, type, name, data);
  return record != 0 && link_reporting(db, model.are, mark, record) ? record : 0;
}

dbkey find_or_store_unmarked(cs_handle* db, entity_type_handle type, std::string_view name,
                             byte_view data) {
  const dbkey record = find_or_store_reporting(db, type, name, data);
  if (record == 0 || !is_missing_component(db, record)) return record;
  return remove_missing_mark(db, record) ? record : 0;
}

bool remove_missing_mark(cs_handle* db, dbkey record) {
  const dbkey mark = missing_component_mark(db);
  if (cs_unrel(db, model.are, mark, record)) return true;
  report_link(db, message::cannot_unlink, model.are, mark, record, severity::error);
  return false;
}

dbkey find_program_source(cs_handle* db, std::string_view name) {
  const std::string stem = upper_case(name);
  for (const std::string& file_name : {std::string(name), stem + ".CBL", stem + ".COB"}) {
    if (const dbkey file = cs_find(db, model.SourceFile, file_name)) return file;
  }
  return store_marked_missing(db, model.SourceFile, name, encode_counter(0));
}

bool merge_copybook_placeholder(cs_handle* db, std::string_view copybook_name, dbkey target) {
  const std::optional<std::string_view> member = copybook_member(copybook_name);
  const dbkey placeholder = member ? cs_find(db, model.SourceFile, *member) : 0;
  if (placeholder == 0 || placeholder == target || !is_missing_component(db, placeholder)) {
    return false;
  }
  return copy_links(db, placeholder, target) && remove_missing_mark(db, placeholder) &&
         cs_deletepos(db, placeholder);
}

dbkey link_unresolved_object(cs_handle* db, dbkey from, std::string_view name,
                             relation_type_handle relation) {
  const dbkey object = find_or_store_reporting(db, model.UnresolvedObject, name);
  return object != 0 && link_reporting(db, relation, from, object) ? object : 0;
}

}  // namespace qrx
