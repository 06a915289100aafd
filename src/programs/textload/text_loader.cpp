/*
 * Loads a text file as constructs, one for each line that isn't blank. `scan_text_file` opens the
 * file, and `scan_open_file` either only reads it through in a syntax run or calls
 * `store_text_file`. There `start_text_scan`, `store_lines` and `finish_text_scan` work in that
 * order on one `text_scan`, whose `last_construct` ties each construct to the one before. The
 * start of the following line is stored before the construct of the line just read.
 */
#include "programs/textload/text_loader.h"

#include <string>

#include "loader/construct_chain.h"
#include "loader/construct_store.h"
#include "loader/load_session.h"
#include "loader/messages.h"
#include "loader/options.h"
#include "loader/scan_buffer.h"
#include "programs/common/loader_program.h"
#include "programs/textload/text_lines.h"
#include "repository/component_keys.h"
#include "support/kr_error.h"

namespace qrx {
namespace {

// The load of one file.
struct text_scan {
  construct_store store;
  owned_order_list lines = kr_order_new();
  owned_order_list positions = kr_order_new();
  dbkey source_file = 0;
  dbkey last_construct = 0;
  cs_fault_watch faults;
};

bool must_stop(const text_scan& scan) { return saw_fault(scan.faults) || run_is_stopped(); }

bool start_text_scan(text_scan& scan, std::string_view file_name) {
  // Names that agree in their first `text_file_key_length` characters give the same key.
  const std::string key = source_file_name(file_name).substr(0, text_file_key_length);
  scan.source_file = store_source_file(scan.store, key, loader_options.file_type).record;
  if (scan.source_file == 0) return false;
  store_line_number(scan.store, 1, 0, scan.lines.get());
  return true;
}

// Stores the line that begins where the input stands.
void note_new_line(text_scan& scan, const KR_INPUT& input) {
  store_line_number(scan.store, input.line + 1, input.position + 1, scan.lines.get());
}

void store_text_line(text_scan& scan, const text_line& line) {
  if (line.text.empty()) {
    // Only a construct drops the lines before it, and a run of blank lines must not pile up.
    kr_order_cut(scan.lines.get(), line_order_key(line.number));
    return;
  }
  // The argument `block_record` takes the old `last_construct` before the result replaces it; for
  // the file's first construct it is 0.
  scan.last_construct = store_construct(scan.store,
                                        {.type_name = "TEXT",
                                         .text = line.text,
                                         .positions = scan.positions.get(),
                                         .lines = scan.lines.get(),
                                         .start_offset = line.start_offset,
                                         .end_offset = line.end_offset,
                                         .previous_record = scan.source_file,
                                         .block_record = scan.last_construct,
                                         .file_code = scan.store.file_code,
                                         .line = line.number,
                                         .column = line.column},
                                        construct_kind::chained);
}

void finish_text_scan(text_scan& scan, const KR_INPUT& input) {
  // A file of blank lines alone has no construct, so its pending links are chained to the source
  // file's record.
  const dbkey end = scan.last_construct != 0 ? scan.last_construct : scan.source_file;
  chain_pending_links(scan.store.db, scan.positions.get(), end);
  store_line_count(scan.store.db, input, scan.source_file);
}

// A load that stops early leaves its line count 0, and the unload program then seeks the lines out.
void store_lines(text_scan& scan, text_file& file) {
  while (!must_stop(scan)) {
    const text_line line = read_line(file);
    if (line.has_line_end) note_new_line(scan, *file.input);
    // Asked again because storing the new line may itself have raised a fault.
    if (!must_stop(scan)) store_text_line(scan, line);
    // A file that closes with a line end gives one more line, empty and without an end: "a" and a
    // line end make two reads, and the second leaves the loop.
    if (!line.has_line_end) break;
  }
  if (!must_stop(scan)) finish_text_scan(scan, *file.input);
}

// A file that is loaded already is left alone, which is no failure.
bool store_text_file(text_file& file) {
  load_session session = open_load_session(loader_options.repository_name);
  if (!session) return false;
  text_scan scan;
  scan.store.db = session->components.get();
  const bool started = start_text_scan(scan, file.input->file_name);
  if (started) store_lines(scan, file);
  // The session is closed first, whether or not the start succeeded. A load that didn't start then
  // counts as a failure only if an error was reported, which is how a file loaded earlier passes.
  return close_load_session(session.release()) && (started || kr_max_severity < severity::error);
}

bool scan_open_file(text_file& file) {
  // `store_text_file` judges by this value, so an error from an earlier input file must not carry
  // over.
  kr_max_severity = severity::none;
  kr_msg_log(message::scan_started, severity::none, {"TEXT Scanner", file.input->file_name});
  control_scan_buffer(buffer_action::clear);
  kr_set_error_handler(report_syntax_error);
  if (!loader_options.syntax_only) {
    if (!store_text_file(file)) return false;
  } else {
    while (read_line(file).has_line_end) continue;
  }
  // Asked only after the reading, because a failed read would otherwise pass for the end of the
  // file.
  if (!kr_input_failed(file.input.get())) return true;
  kr_msg_log(message::cannot_read_file, severity::error, {file.input->file_name});
  return false;
}

file_outcome scan_text_file(std::string_view file_name) {
  std::optional<text_file> file = open_text_file(file_name);
  if (!file) kr_msg_log(message::cannot_open_file, severity::warning, {file_name});
  const bool done = file && scan_open_file(*file);
  // Given for success and failure alike, with 0 lines for a file that couldn't be opened.
  kr_msg_log(message::lines_read, severity::information, {file ? file->input->line : 0, file_name});
  return done ? file_outcome::done : file_outcome::failed;
}

}  // namespace

int text_loader_main(const task::start_values& start) {
  return run_loader_program(
      start, {.process_file = scan_text_file, .has_syntax_run = true, .yields_at_end = false});
}

}  // namespace qrx
