/*
 * Matches saved tags with the constructs of a new load by the constructs' text.
 * `relink_constructs` cuts a block at its anchors; for each stretch `restore_tags` gathers the
 * tags in a tree keyed by text, and `apply_along_chain` walks the constructs from the anchor on
 * and hands each one the tags of its text. Each use lowers a node's count and the last one deletes
 * the node, so whatever the tree still holds after the walk is reported as not restored.
 */
#include "programs/relink/tags.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "programs/common/loaded_files.h"
#include "programs/relink/anchors.h"
#include "programs/relink/saved_links.h"
#include "repository/component_data.h"
#include "repository/component_model.h"
#include "repository/components.h"
#include "repository/navigation.h"
#include "support/kr_tree.h"

namespace qrx {
namespace {

const auto& model = component_schema;

// The data of a tag tree's node, whose key is a construct's text. There is one node for each tag
// that was saved for the text.
struct saved_tag {
  dbkey tag = 0;
  std::size_t times = 0;
};

// Relies on nodes of equal key standing side by side along `next`: the first other key ends the
// run.
KR_TNODE* next_of_same_text(const KR_TNODE& node) {
  return node.next != nullptr && std::string_view(node.next->key) == node.key ? node.next : nullptr;
}

// A tag whose key can't be read is still reported, with an empty name.
void report_left_over(cs_handle* db, std::string_view text, dbkey tag) {
  kr_msg_log(message::tag_not_restored, severity::warning,
             {text, read_record_key(db, tag).value_or("")});
}

// One tag saved three times for a text gives one node with `times` 3; two different tags for that
// text give two nodes.
void collect_tag(cs_handle* db, KR_TREE* tags, const xtr_record& line) {
  if (!read_saved_record(db, line.saved, {model.Tag})) return;
  for (KR_TNODE* node = kr_tfind(tags, line.text); node != nullptr;
       node = next_of_same_text(*node)) {
    auto& saved = node_value<saved_tag>(*node);
    if (saved.tag != line.saved) continue;
    ++saved.times;
    return;
  }
  // The expansion of a copybook's construct has no text to be known by.
  if (kr_tstore_value(tags, line.text, saved_tag{line.saved, 1}, duplicates::allowed) == nullptr) {
    report_left_over(db, line.text, line.saved);
  }
}

void apply_tags(cs_handle* db, KR_TREE* tags, dbkey construct, std::string_view text) {
  for (KR_TNODE* node = kr_tfind(tags, text); node != nullptr;) {
    // Fetched before the node may be deleted below, since the walk could not go on from a deleted
    // one.
    KR_TNODE* const next = next_of_same_text(*node);
    auto& saved = node_value<saved_tag>(*node);
    // Asked of the construct, which has few links where a tag may have very many.
    relate_if_missing(db, model.isCollectedBy, construct, saved.tag);
    // One construct takes each tag once. A count of 2 falls to 1 and leaves the node for the next
    // construct of this text; a count of 1 falls to 0 and the node goes.
    if (--saved.times == 0) kr_tdelete(tags, node);
    node = next;
  }
}

// From the first construct up to and including the one that has the last text, if any.
void apply_along_chain(cs_handle* db, KR_TREE* tags, dbkey first,
                       std::optional<std::string_view> last_text) {
  const cs_fault_watch faults;
  std::unordered_set<dbkey> seen;
  // `seen` ends the walk when the chain leads back to a construct already visited; otherwise such
  // a loop would go round for as long as tags remain.
  for (dbkey at = first; at != 0 && seen.insert(at).second && !saw_fault(faults);
       at = list_or_report(db, at, model.hasNext).first()) {
    const std::optional<construct_data> construct = read_construct(db, at);
    if (!construct) {
      kr_msg_log(message::cannot_read_record, severity::error, {cs_status, here()});
      return;
    }
    apply_tags(db, tags, at, construct->text);
    // Tested after the tags are applied, so the construct with the last text gets its own. Without
    // a last text the comparison never holds, and the walk goes on until the tags or the chain run
    // out.
    if (construct->text == last_text || kr_tfirst(tags) == nullptr) return;
  }
}

void restore_tags(const reloaded_file& file, const xtr_record& anchor,
                  std::span<const xtr_record> collections,
                  std::optional<std::string_view> next_anchor_text) {
  const cs_fault_watch faults;
  const kr_tree tags = kr_tinit();
  for (const xtr_record& line : collections) collect_tag(file.db, tags.get(), line);
  if (kr_tfirst(tags.get()) == nullptr) return;
  apply_along_chain(file.db, tags.get(), find_anchor_construct(file, anchor), next_anchor_text);
  // After a fault the walk may have ended early, so a tag still in the tree doesn't show that its
  // construct is missing.
  if (saw_fault(faults)) return;
  for (const KR_TNODE& node : nodes_of(tags.get())) {
    const auto& saved = node_value<saved_tag>(node);
    for (std::size_t i = 0; i < saved.times; ++i) report_left_over(file.db, node.key, saved.tag);
  }
}

}  // namespace

bool relink_constructs(cs_handle* db, std::span<const xtr_record> block,
                       std::string_view file_name) {
  const cs_fault_watch faults;
  const std::optional<loaded_file> loaded = find_loaded_file(db, file_name);
  if (!loaded || is_missing_component(db, loaded->record)) return false;
  const reloaded_file file{db, loaded->record, read_file_code(db, loaded->record)};

  xtr_record anchor{.form = xtr_form::header};
  // A block T1, A1, T2, T3 with A1 as its anchor makes two stretches: T1 under the header form
  // with A1's text as the limit, then T2 and T3 under A1 with no limit.
  for (auto first = block.begin(); !saw_fault(faults);) {
    const auto next = std::ranges::find(first, block.end(), xtr_form::anchor, &xtr_record::form);
    if (next == block.end()) {
      restore_tags(file, anchor, {first, next}, std::nullopt);
      break;
    }
    restore_tags(file, anchor, {first, next}, next->text);
    anchor = *next;
    first = next + 1;
  }
  return true;
}

}  // namespace qrx
