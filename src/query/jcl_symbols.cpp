/*
 * Splits text at its symbols, replaces them from a symbol tree and uses the resulting names to
 * point alias cells at datasets. next_jcl_symbol is the scanner: it shortens the caller's view
 * with each call, and with_symbols_replaced repeats it until no more is reported.
 * collect_designated_symbols fills the tree, so it has to run before the cells are resolved with
 * it. collect_alias_lines and is_alias_line work on a result's items instead and share its
 * alias_lines.
 */
#include "query/jcl_symbols.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "engine/cs_records.h"
#include "repository/component_data.h"
#include "repository/component_keys.h"
#include "repository/component_model.h"
#include "repository/navigation.h"
#include "support/kr_text.h"

namespace qrx {
namespace {

const auto& model = component_schema;

constexpr std::size_t none = std::string_view::npos;

// Gives the position of the first '&' that begins a symbol, or none. A double one is skipped
// whole: in A&&B&C the search passes 1 and 2 and gives 4.
std::size_t find_symbol_start(std::string_view text) {
  std::size_t start = text.find('&');
  while (start != none && text.substr(start).starts_with("&&")) start = text.find('&', start + 2);
  return start;
}

// Nothing when the tree lacks one of the symbols.
std::optional<std::string> with_symbols_replaced(std::string_view text, const KR_TREE* symbols) {
  std::string replaced;
  for (bool more = true; more;) {
    const jcl_piece piece = next_jcl_symbol(text);
    more = piece.more;
    replaced += piece.prefix;
    // A piece without a symbol adds only its prefix. The loop then goes on or ends by the flag set
    // above.
    if (piece.symbol.empty()) continue;
    const KR_TNODE* value = kr_tfind(symbols, piece.symbol);
    if (value == nullptr) return std::nullopt;
    replaced += node_text(*value);
  }
  return replaced;
}

}  // namespace

jcl_piece next_jcl_symbol(std::string_view& text) {
  // The text is emptied at once, so it is used up on each path that does not set it again below.
  const std::string_view scanned = std::exchange(text, {});
  const std::size_t start = find_symbol_start(scanned);
  if (start == none) return {.prefix = scanned};

  const std::string_view rest = scanned.substr(start + 1);
  const std::size_t end = rest.find_first_of("&(),.");
  // A period is dropped with the name, while any other delimiter stays for the next piece:
  // &HLQ..DATA leaves .DATA, and &LIB(X) leaves (X).
  if (end != none) text = rest.substr(rest[end] == '.' ? end + 1 : end);
  // The flag can be set with no text left, as after a closing period. The next call then gives an
  // empty piece that ends the loop.
  return {.prefix = scanned.substr(0, start), .symbol = rest.substr(0, end), .more = end != none};
}

std::string substitute_jcl_symbols(std::string_view text, const KR_TREE* symbols,
                                   std::size_t capacity) {
  if (symbols == nullptr) return {};
  const std::string replaced = with_symbols_replaced(text, symbols).value_or(std::string(text));
  // The cut to the capacity comes first, so leading periods and anything from a '(' or ',' on
  // still count towards it.
  std::string_view name = std::string_view(replaced).substr(0, capacity);
  name = name.substr(0, name.find_first_of("(,"));
  const std::string_view trimmed = trim_start(name, ".");
  // A name made up only of periods is kept as it is, not turned into an empty one.
  return std::string(trimmed.empty() ? name : trimmed);
}

bool collect_designated_symbols(cs_handle* db, KR_TREE* symbols, dbkey record) {
  const dbkey_list designated = related(db, record, model.designates);
  if (symbols == nullptr || designated.failed()) return false;
  for (const dbkey symbol : designated) {
    symbol_data value{};
    const std::optional<cs_record> found = read_record(db, symbol, value);
    // Symbols stored before the failure stay in the tree.
    if (!found) return false;
    if (found->type != model.Symbol) continue;
    kr_tstore_text(symbols, cut_at_first_blank(found->name), decode_symbol(value));
  }
  return true;
}

void resolve_alias_cells(cs_handle* db, result_tree_node& node, const KR_TREE* symbols) {
  // Only the node's own cells are looked at, not the nodes below them.
  for (const auto& cell : node.cells) {
    const std::optional<cs_record> alias = read_record(db, cell->object);
    if (!alias || alias->type != model.DatasetAlias) continue;
    const std::string name = substitute_jcl_symbols(alias->name, symbols);
    if (const dbkey dataset = cs_find(db, model.Dataset, name)) repoint_cell(node, *cell, dataset);
  }
}

bool collect_alias_lines(cs_handle* db, query_result& result) {
  result.alias_lines.clear();
  zone_vector<std::int32_t> lines;
  for (std::size_t index = 0; index < result.items.size(); ++index) {
    if (result.items[index].kind != line_kind::object) continue;
    const entity_type_handle type = type_of(db, result.items[index].line.object);
    if (type == nullptr) return false;
    if (type == model.DatasetAlias || type == model.ProgramAlias) {
      // The indexes are added in rising order, which the binary search in is_alias_line depends
      // on.
      lines.push_back(static_cast<std::int32_t>(index));
    }
  }
  result.alias_lines = std::move(lines);
  return !result.alias_lines.empty();
}

bool is_alias_line(const query_result& result, std::int32_t item) {
  return std::ranges::binary_search(result.alias_lines, item);
}

}  // namespace qrx
