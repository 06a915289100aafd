#include "programs/unload/handlers.h"

#include <algorithm>

#include "programs/common/loaded_files.h"
#include "programs/unload/construct_chains.h"
#include "programs/unload/file_records.h"
#include "repository/component_model.h"
#include "repository/source_files.h"

namespace qrx {
namespace {

const auto& model = component_schema;

void delete_text_construct(unload_context& context, record_ref construct) {
  delete_object(context, construct, "Construct");
}

// Nobody knows what the constructs of such a file are linked to, so they stay.
void unload_other_file(unload_context& context) {
  if (context.file_code != 0) report_missing("loader that qrxunld knows", "file type");
  delete_line_numbers(context);
  delete_file_code(context);
  delete_source_file_record(context);
}

using enum unload_kind;
using enum file_chains;

constexpr unload_handler handlers[] = {
    {cobol_program, "QRXCOB", one_per_program, unload_program_file, unload_cobol_construct},
    {cobol_copybook, "QRXCOB", every, unload_copybook_file, unload_copybook_construct},
    {text, "QRXTXT", first, unload_plain_file, delete_text_construct},
    {bms, "QRXBMS", every, unload_plain_file, unload_bms_construct},
    {jcl, "QRXJCL", first, unload_plain_file, unload_jcl_construct},
    {mfs, "QRXMFS", first, unload_plain_file, unload_mfs_construct},
    {psb, "QRXPSB", first, unload_psb_file, unload_psb_construct},
    {dbd, "QRXDBD", first, unload_plain_file, unload_dbd_construct},
    {db2, "QRXDB2", first, unload_db2_file, unload_db2_construct},
    {cics_tables, "QRXCIC", first, unload_cics_file, unload_cics_construct},
};

constexpr unload_handler other_handler = {other, "", none, unload_other_file,
                                          unload_cobol_construct};

}  // namespace

const unload_handler& handler_of(unload_kind kind) {
  const auto* handler = std::ranges::find(handlers, kind, &unload_handler::kind);
  return handler != std::end(handlers) ? *handler : other_handler;
}

// The repository answers the same question for the query library under its other name.
bool file_runs_with_loader(const repository_session* session, std::string_view name,
                           std::string_view loader) {
  return is_file_run_by_loader(session, name, loader);
}

unload_kind choose_unload_kind(const repository_session* session, const unload_context& context) {
  const bool holds_program =
      first_related_is(context.db, context.source_file.key, model.contains, model.Program);
  for (const unload_handler& handler : handlers) {
    if (handler.kind == cobol_program && !holds_program) continue;
    if (file_runs_with_loader(session, context.file_name, handler.loader)) return handler.kind;
  }
  return other;
}

void unload_plain_file(unload_context& context) {
  unload_file_chains(context);
  delete_file_records(context);
}

}  // namespace qrx
