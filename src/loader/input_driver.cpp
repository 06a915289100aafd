/*
 * Expands an input specification into file names and handles them one after another, by parsing
 * the file or by calling the call-back. Names flow from `handle_inputs` through the argument or
 * list loop, with wildcards expanded on the way, into the handler that `process_input_files`
 * builds. The current input, the parser stack and the last token live in the shared
 * `loader_options`, which `parse_input_file` fills and empties again for each file. The loops ask
 * `run_is_stopped` after a name has been handled, so a stop takes effect between files.
 */
#include "loader/input_driver.h"

#include <utility>

#include "loader/load_session.h"
#include "loader/messages.h"
#include "platform/dos/paths.h"
#include "support/kr_error.h"
#include "support/kr_files.h"
#include "support/kr_memory.h"
#include "support/kr_text.h"

namespace qrx {
namespace {

using file_handler = std::function<void(std::string_view file_name)>;

// Gives false so that a caller can report and fail in one statement.
bool report_missing(std::string_view name) {
  kr_msg_log(message::cannot_open_file, severity::warning, {name});
  return false;
}

// Each of the next three gives false when an input was not to be found.
bool handle_matches(std::string_view pattern, const file_handler& handle) {
  // Up to the last of '\', '/' and ':', as the unload and qrxdel cut a name too.
  const std::string_view prefix = dos::directory_prefix(pattern);
  file_match_list matches;
  std::optional<std::string> name = expand_wildcard(pattern, matches);
  if (!name) return report_missing(pattern);
  // The search gives bare names, so the prefix goes back on: `C:\SRC\*.CBL` with the match `A.CBL`
  // is handled as `C:\SRC\A.CBL`.
  for (; name; name = next_file_match(matches)) {
    handle(std::string(prefix) + *name);
    if (run_is_stopped()) break;
  }
  // A stopped run also ends here with true, since the input itself was found.
  return true;
}

bool handle_arguments(const std::vector<std::string>& arguments, const file_handler& handle) {
  for (const std::string& argument : arguments) {
    // A plain name that cannot be opened is reported by `parse_input_file`, whose result the
    // driver drops, so the next argument still gets its turn. A wildcard without a match ends the
    // loop.
    if (!dos::has_wildcard(argument)) {
      handle(argument);
    } else if (!handle_matches(argument, handle)) {
      return false;
    }
    if (run_is_stopped()) break;
  }
  return true;
}

bool handle_list(std::string_view list_name, const file_handler& handle) {
  const dos::stream list = dos::open_stream(list_name, dos::stream_mode::read);
  if (!list) return report_missing(list_name);
  while (const std::optional<std::string> word = read_list_word(list.get())) {
    // A word with a slash or backslash is handed over unexpanded, even with a wildcard; `*.CBL`
    // and `D:*.CBL` are expanded.
    if (!dos::has_wildcard(*word) || word->find_first_of("\\/") != std::string::npos) {
      handle(*word);
    } else if (!handle_matches(*word, handle)) {
      return false;
    }
    if (run_is_stopped()) break;
  }
  // The loop ends alike at the end of the list and on a read error; `ferror` tells the two apart.
  return std::ferror(list.get()) == 0 || report_missing(list_name);
}

bool handle_inputs(const std::optional<input_spec>& inputs, const file_handler& handle) {
  if (!inputs) {
    kr_msg_log(message::no_input_spec, severity::fatal);
    return false;
  }
  if (inputs->form == input_form::file_arguments) return handle_arguments(inputs->names, handle);
  // A list form with no name or with several falls through to `bad_input_form`.
  if (inputs->form == input_form::list_file && inputs->names.size() == 1) {
    return handle_list(inputs->names.front(), handle);
  }
  kr_msg_log(message::bad_input_form, severity::warning, {here()});
  return false;
}

// The messages go before the log, because `kr_msg_unload` may itself write a message, which would
// land on standard output once `log_stream` is empty.
void end_run() {
  if (loader_options.program_directory) kr_msg_unload(message_file_name);
  log_stream.reset();
  loader_options.program_name.clear();
  loader_options.program_directory.reset();
}

void close_parsers_and_inputs() {
  loader_settings& run = loader_options;
  while (run.current_parser != nullptr) run.current_parser = kr_pop_parser(run.current_parser);
  while (run.current_input != nullptr) run.current_input = kr_close_input(run.current_input);
  // Otherwise a next file without tokens would take its line count from this one's last token.
  run.last_token = nullptr;
}

}  // namespace

driver_result process_input_files(input_mode mode, const std::optional<input_spec>& inputs,
                                  const file_callback& callback, kr_lexer lexer, kr_action action) {
  const bool all_found = handle_inputs(inputs, [&](std::string_view name) {
    if (mode == input_mode::parse) parse_input_file(name, callback, lexer, action);
    if (mode == input_mode::call_back) callback(name);
  });
  // Clearing the mark can log a fatal message, so it comes before the severity is read, and before
  // `end_run` unloads the texts.
  clear_in_use_mark();
  const bool failed = is_failure_severity(kr_max_severity);
  end_run();
  // A failure outranks a missing input when both occurred.
  if (failed) return driver_result::failed;
  return all_found ? driver_result::done : driver_result::input_missing;
}

bool parse_input_file(std::string_view file_name, const file_callback& callback, kr_lexer lexer,
                      kr_action action) {
  loader_settings& run = loader_options;
  KR_INPUT* input = kr_open_input(run.current_input, file_name);
  if (input == nullptr) return report_missing(file_name);
  run.current_input = input;

  KR_PARSER* parser = kr_push_parser(run.current_parser, run.program_name, lexer, action);
  // The input is already open and current at this point, so it has to be closed here too.
  if (parser == nullptr) {
    kr_msg_log(message::no_grammar, severity::fatal, {run.program_name});
    close_parsers_and_inputs();
    return false;
  }
  run.current_parser = parser;

  const bool accepted = callback(file_name);
  if (accepted) kr_parse(run.current_parser);
  const std::int32_t lines = run.last_token != nullptr ? run.last_token->line - 1 : 0;
  close_parsers_and_inputs();
  if (!is_failure_severity(kr_max_severity)) {
    kr_msg_log(message::lines_read, severity::information, {lines, file_name});
  }
  return accepted;
}

// `std::exchange` moves `node` on to its successor before the old node is deleted, so no freed
// node is read.
bool free_file_matches(file_match_node* node) {
  if (node == nullptr) return false;
  while (node != nullptr) zone_delete(std::exchange(node, node->next));
  return true;
}

std::optional<std::string> expand_wildcard(std::string_view pattern, file_match_list& list) {
  static int list_number = 1;
  const int number = list_number++;
  list.reset();
  file_match_node* last = nullptr;
  // The search functions take no handle, so the whole search is run and closed here, before the
  // first name is handled.
  for (auto name = kr_findfirst(pattern); name; name = kr_findnext()) {
    auto* node = zone_new<file_match_node>(number, nullptr, std::move(*name));
    if (last == nullptr) {
      // The list owns the first node, and through `next` the rest; `last` merely marks where to
      // append.
      list.reset(node);
    } else {
      last->next = node;
    }
    last = node;
  }
  kr_findclose();
  return list ? std::optional(list->name) : std::nullopt;
}

std::optional<std::string> next_file_match(file_match_list& list) {
  if (!list) return std::nullopt;
  // The rest is cut off first, because `reset` frees the old head with all that still hangs from
  // it. From here until `reset`, nothing owns `next`, hence the explicit free in the error branch.
  file_match_node* next = std::exchange(list->next, nullptr);
  if (next != nullptr && next->list_number != list->list_number) {
    free_file_matches(next);
    kr_msg_log(message::broken_match_list, severity::warning, {here()});
    kr_exit(1);
  }
  list.reset(next);
  return list ? std::optional(list->name) : std::nullopt;
}

std::optional<std::string> read_list_word(std::FILE* list) {
  while (const std::optional<std::string> line = dos::read_text_line(list)) {
    const std::vector<std::string_view> words = split_words(*line);
    // The words are views into `line`, so the first is copied before the line goes away.
    if (!words.empty()) return std::string(words.front());
  }
  return std::nullopt;
}

}  // namespace qrx
