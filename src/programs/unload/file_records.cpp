#include "programs/unload/file_records.h"

#include <algorithm>
#include <vector>

#include "loader/checked_operations.h"
#include "programs/unload/construct_chains.h"
#include "programs/unload/records.h"
#include "programs/unload/usage.h"
#include "repository/component_data.h"
#include "repository/component_keys.h"
#include "repository/component_model.h"

namespace qrx {
namespace {

const auto& model = component_schema;

void report_line_failure(locator where = here()) {
  kr_msg_log(message::cannot_delete_line, severity::error, {cs_status, "LineNo", where});
}

// In line order. The line after the last line end has a record too. The count has only 16 bits, so
// the search goes on beyond it until ten lines in a row are missing.
std::vector<dbkey> find_lines(const unload_context& context) {
  constexpr std::int32_t longest_gap = 10;
  const std::int32_t counted = context.line_count > 0 ? context.line_count + 1 : 0;
  std::vector<dbkey> lines;
  std::int32_t last = counted;
  for (std::int32_t line = 1; line <= last + longest_gap && !saw_fault(context.faults); ++line) {
    const dbkey record =
        cs_find(context.db, model.LineNo, line_number_key(line, context.file_code));
    if (record != 0) {
      lines.push_back(record);
      last = std::max(last, line);
    } else if (line <= counted) {
      report_line_failure();
    }
  }
  return lines;
}

// The expansions of a copybook appear on no line, but stand next to a construct that does.
void unload_constructs_on(unload_context& context, const std::vector<dbkey>& lines) {
  record_list constructs;
  for (const dbkey line : lines) {
    for (const record_ref construct : related(context, refer_to(context, line), model.appearsAs)) {
      constructs.append(adjacent_expansions(context, construct, model.hasPrior));
      constructs.push_back(construct);
      constructs.append(adjacent_expansions(context, construct, model.hasNext));
    }
  }
  unload_constructs(context, constructs);
}

// To its type and code, to its constructs, to what it holds, and to the programs of a PSB.
bool is_own_link(const link_ref& link) {
  const relation_type_handle own[] = {model.identifies, model.isGranted, model.hasNext,
                                      model.contains, model.hasPSB};
  return std::ranges::any_of(
      own, [&](relation_type_handle relation) { return is_over(link, relation); });
}

// The own links go before the mark comes, so that an unload that is interrupted between the two
// is finished by the next: a marked file stays as it is.
void keep_for_users(unload_context& context, const link_ref_list& links) {
  for (const link_ref& link : links) {
    if (is_own_link(link)) remove_link(context, link);
  }
  mark_missing(context, context.source_file);
}

}  // namespace

void mark_unload_begun(const unload_context& context) {
  if (context.line_count == 0 || !is_usable(context, context.source_file)) return;
  write_checked(context.db, context.source_file.key, encode_counter(0), severity::error);
}

void delete_line_numbers(unload_context& context) {
  if (context.file_code == 0) return;
  std::vector<dbkey> lines = find_lines(context);
  if (context.line_count == 0) unload_constructs_on(context, lines);
  // From the end, so that an interruption leaves no gap before the lines that are left.
  for (; !lines.empty() && !saw_fault(context.faults); lines.pop_back()) {
    if (!cs_deletepos(context.db, lines.back())) report_line_failure();
  }
}

void delete_file_code(unload_context& context) {
  delete_object(context, first_related(context, context.source_file, model.isGranted), "FileCode");
}

void unload_file_type(unload_context& context) {
  const record_ref type = first_related(context, context.source_file, model.isIdentifiedAs);
  delete_if_sole_user(context, {context.source_file, model.isIdentifiedAs, type}, "FileType");
}

void delete_source_file_record(unload_context& context) {
  const link_ref_list links = links_of(context, context.source_file);
  if (first_related(context, context.source_file, model.isA).key != 0) {
    kr_msg_log(message::classified_file_kept, severity::error, {context.file_name, here()});
  } else if (!std::ranges::all_of(links, is_own_link)) {
    keep_for_users(context, links);
  } else {
    delete_object(context, context.source_file, "SourceFile");
  }
}

void delete_file_records(unload_context& context) {
  delete_line_numbers(context);
  delete_file_code(context);
  unload_file_type(context);
  delete_source_file_record(context);
}

}  // namespace qrx
