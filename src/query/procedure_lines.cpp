/*
 * Settles what the procedure and alias lines of an outline stand for. One function finds the
 * source file above a procedure line; given a source file and a procedure name, the other finds
 * the running step and redirects the alias lines to stored records. That second pass depends on
 * the order of the outline, because the symbols gathered at a top line serve the lines below it.
 */
#include "query/procedure_lines.h"

#include <cstddef>
#include <utility>

#include "engine/cs_records.h"
#include "query/jcl_execution.h"
#include "query/jcl_symbols.h"
#include "query/visible_lines.h"
#include "repository/component_keys.h"
#include "repository/component_model.h"
#include "repository/navigation.h"
#include "support/kr_tree.h"

namespace qrx {
namespace {

const auto& model = component_schema;

// A label at indent 0 does not count, so it never starts a new branch.
bool is_top_object(const result_line_item& item) {
  return item.kind == line_kind::object && item.line.indent == 0;
}

dbkey top_object_before(const query_result& result, std::int32_t index) {
  // The index is lowered before each look, so the line itself is not considered. From index 2 the
  // loop tries 1 and 0, then -1, where `item_at` gives null and ends it.
  while (const result_line_item* item = item_at(result, --index)) {
    if (is_top_object(*item)) return item->line.object;
  }
  return 0;
}

kr_tree symbols_in_force(cs_handle* db, dbkey step, dbkey member) {
  kr_tree symbols = kr_tinit();
  // Both calls fill the same tree, and the step must go first so that its symbols come before the
  // member's.
  collect_designated_symbols(db, symbols.get(), step);
  collect_designated_symbols(db, symbols.get(), member);
  return symbols;
}

// 0 when the alias names nothing that is stored.
dbkey record_meant_by(cs_handle* db, dbkey alias, const KR_TREE* symbols) {
  const std::optional<std::string> key = read_record_key(db, alias);
  if (!key) return 0;
  const std::string name = substitute_jcl_symbols(cut_at_first_blank(*key), symbols);
  // A dataset wins over a source file of the same name.
  if (const dbkey dataset = cs_find(db, model.Dataset, name)) return dataset;
  // The bare name is tried first: PAY is looked up as PAY, then PAY.CBL, then PAY.COB, and the
  // first hit is taken.
  for (const char* extension : {"", ".CBL", ".COB"}) {
    if (const dbkey file = cs_find(db, model.SourceFile, name + extension)) return file;
  }
  return 0;
}

}  // namespace

std::optional<std::string> source_of_procedure_line(cs_handle* db, const query_result& result,
                                                    std::int32_t visible_line) {
  const std::int32_t index = find_visible_line_item(result, visible_line);
  const result_line_item* item = item_at(result, index);
  if (item == nullptr || item->kind != line_kind::object) return std::nullopt;
  if (!is_of_type(db, item->line.object, model.UnqualifiedJCLProcedure)) return std::nullopt;

  std::optional<cs_record> top = read_record(db, top_object_before(result, index));
  if (!top || top->type != model.SourceFile) return std::nullopt;
  return std::move(top->name);
}

bool resolve_alias_lines(cs_handle* db, query_result& result, std::string_view source_file,
                         std::string_view procedure_name) {
  // The step is found before any line is touched, which is what leaves the result unchanged when
  // the answer is false.
  const dbkey step = step_executing_procedure(db, source_file, cut_at_first_blank(procedure_name));
  if (step == 0) return false;

  kr_tree symbols;
  for (std::int32_t index = 0; index < line_count(result); ++index) {
    result_line_item& item = result.items[static_cast<std::size_t>(index)];
    if (is_top_object(item)) {
      const dbkey_list members = related(db, item.line.object, model.contains);
      if (members.failed()) continue;
      // Each top line replaces the symbols of the branch before it, so one member's values do not
      // carry over into the next.
      symbols = symbols_in_force(db, step, members.first());
    }
    if (!is_alias_line(result, index)) continue;
    if (const dbkey meant = record_meant_by(db, item.line.object, symbols.get())) {
      // Only the object changes; the line's indent and display state stay as they were.
      item.line.object = meant;
    }
  }
  return true;
}

}  // namespace qrx
