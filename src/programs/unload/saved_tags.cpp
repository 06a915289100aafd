/*
 * Builds a block of lines from the constructs' types, texts and tags in memory and appends it to
 * the link file in one piece. The set of spent types in the block decides which word later
 * constructs get, so the chains and their constructs must be visited in order.
 */
#include "programs/unload/saved_tags.h"

#include <string>
#include <unordered_set>

#include "programs/common/link_file.h"
#include "programs/unload/construct_chains.h"
#include "repository/component_data.h"
#include "repository/component_keys.h"
#include "repository/component_model.h"

namespace qrx {
namespace {

const auto& model = component_schema;

struct tag_block {
  std::string lines;

  // A line names its construct's type only if the unload still has that type when it gets there.
  std::unordered_set<dbkey> spent_types;
};

// Takes the first word of the first type not yet spent. A type that doesn't last is spent by this
// very call, so the next construct with it falls through to another type or to DELETEDTYPE.
std::string take_type_word(const unload_context& context, record_ref construct, tag_block& block) {
  for (const record_ref type : related(context, construct, model.isIdentifiedAs)) {
    if (block.spent_types.contains(type.key)) continue;
    const std::string key = key_of(context, type);
    if (!is_lasting_type(key)) block.spent_types.insert(type.key);
    if (const auto word = cut_at_first_blank(key); !word.empty()) return std::string(word);
  }
  return "DELETEDTYPE";
}

bool is_anchor(std::string_view type_word, std::string_view text) {
  return type_word == procedure_header_type || type_word == paragraph_header_type ||
         (type_word == data_item_type && text.starts_with("01"));
}

void write_construct_links(const unload_context& context, record_ref construct, tag_block& block) {
  if (!is_usable(context, construct)) return;
  const std::optional<construct_data> data = read_construct(context.db, construct.key);
  if (!data) return;
  // Needed even for a construct without tags, because it spends the type for the constructs after
  // it.
  const std::string type_word = take_type_word(context, construct, block);
  if (is_anchor(type_word, data->text)) block.lines += anchor_line(type_word, data->text);
  for (const record_ref tag : related(context, construct, model.isCollectedBy)) {
    block.lines += collection_line(type_word, data->text, tag.key);
  }
}

}  // namespace

bool save_tags(const unload_context& context, std::string_view name, std::string_view directory) {
  tag_block block{header_line(name)};
  for (const record_ref start : chain_starts(context)) {
    for (const record_ref construct : chain_from(context, start, model.hasNext)) {
      write_construct_links(context, construct, block);
    }
    // Lasting types serve the whole first chain and count as spent from the second on.
    for (const record_ref type : lasting_types(context)) block.spent_types.insert(type.key);
  }
  // Nothing has been written up to here, so a fault leaves the link file untouched.
  return !saw_fault(context.faults) &&
         append_to_link_file(work_file_path(directory, name, link_file_extension), block.lines);
}

}  // namespace qrx
