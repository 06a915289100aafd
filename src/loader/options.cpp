/*
 * Turns a program's arguments into the settings of a run and the list of its input files. The
 * global settings are reset first; then the arguments are read from left to right, options going
 * through a table to the routine that handles each, other words being kept as input names. A
 * routine that returns false ends the parse, and the caller gets nothing. Some settings are
 * written at once and stay after a refusal, while repository, owner and inputs wait in the parse
 * state until the whole line is accepted. Only then is the error handler installed, which reads
 * the token and input kept in the shared settings.
 */
#include "loader/options.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <utility>

#include "loader/command_line.h"
#include "loader/messages.h"
#include "repository/session.h"
#include "support/kr_text.h"

namespace qrx {
namespace {

constexpr std::size_t longest_option_word = 78;
constexpr std::size_t longest_file_type = 257;

// What the command line has given so far, beyond what is in `loader_options`.
struct parse_state {
  input_spec inputs;
  bool has_file_type = false;  // also when its value is empty
  std::optional<std::string> repository_name;
  std::optional<std::string> owner;
};

// The views point into the caller's arguments, so a setting that outlives the parse must copy
// them. The word is cut to `longest_option_word` characters before it is put in capitals; the
// argument is not cut.
struct option_use {
  std::string_view argument;  // as it was given
  std::string word;           // the same in capitals
  std::string_view value;
};

// Explains why the parse ends.
bool refuse(message reason, format_arguments arguments = {}) {
  kr_msg_log(reason, severity::information, arguments);
  return false;
}

bool refuse_repeat(const option_use& use) { return refuse(message::repeated_option, {use.word}); }

bool set_once(std::optional<std::string>& setting, const option_use& use) {
  if (setting) return refuse_repeat(use);
  setting = use.value;
  return true;
}

bool take_unsupported(parse_state& /*state*/, const option_use& use) {
  return refuse(message::refused_option, {use.argument});
}

bool take_file_type(parse_state& state, const option_use& use) {
  // The flag, not the text, shows a repeat: `-TYPE ""` leaves the type empty, yet a second TYPE is
  // still refused. A longer value is cut without a message.
  if (std::exchange(state.has_file_type, true)) return refuse_repeat(use);
  loader_options.file_type = use.value.substr(0, longest_file_type);
  return true;
}

bool take_list_file(parse_state& state, const option_use& use) {
  if (state.inputs.form == input_form::list_file) return refuse_repeat(use);
  // Covers file names that come before FILE. The opposite order is caught in `take_input_file`, so
  // the two forms cannot be mixed either way.
  if (!state.inputs.names.empty()) return refuse(message::files_and_list, {use.word});
  state.inputs = {.form = input_form::list_file, .names = {std::string(use.value)}};
  return true;
}

bool take_log(parse_state& /*state*/, const option_use& use) {
  // The open stream itself marks the option as used, which works because `start_run` closes the
  // stream of an earlier run. The new log takes effect at once: messages about later arguments go
  // there, those about earlier ones do not.
  if (log_stream) return refuse_repeat(use);
  log_stream = dos::open_stream(use.value, dos::stream_mode::append);
  return true;
}

bool take_output(parse_state& /*state*/, const option_use& use) {
  kr_msg_log(message::output_ignored, severity::information, {use.value});
  return true;
}

bool take_syntax_only(parse_state& /*state*/, const option_use& /*use*/) {
  loader_options.syntax_only = true;
  return true;
}

bool take_repository(parse_state& state, const option_use& use) {
  return set_once(state.repository_name, use);
}

bool take_help(parse_state& /*state*/, const option_use& /*use*/) {
  print_usage();
  return false;
}

bool take_owner(parse_state& state, const option_use& use) { return set_once(state.owner, use); }

bool take_k_flag(parse_state& /*state*/, const option_use& use) {
  // The first use finds false and succeeds; a second finds true and is refused.
  return !std::exchange(loader_options.k_flag, true) || refuse_repeat(use);
}

bool take_threshold(parse_state& /*state*/, const option_use& use) {
  // `std::size` counts the terminating null, so the subtraction leaves 2, the length of the
  // prefix. The threshold is part of the word itself: `-M2` gives "2", and no further argument is
  // taken.
  const std::string_view digits = std::string_view(use.word).substr(std::size("-M") - 1);
  if (!std::ranges::all_of(digits, is_digit)) return refuse(message::bad_threshold, {use.word});
  // The number is capped before the cast, so that 40000 becomes 32767. It applies at once, also to
  // messages about the arguments that follow.
  message_threshold = static_cast<severity>(
      std::min<std::int32_t>(leading_number(digits), std::numeric_limits<std::int16_t>::max()));
  return true;
}

// Every value but `none` makes the option consume the next argument. The kinds differ only in the
// message given when that argument is missing.
enum class option_value { none, type, file, owner };

struct option {
  std::string_view name;
  option_value value;
  bool (*take)(parse_state&, const option_use&);  // false ends the parse
};

// Options are matched by first letter alone, so each row needs a first letter of its own; a second
// row with the same letter would never be reached.
constexpr std::array<option, 13> option_table{{
    {"DEBUG", option_value::none, take_unsupported},
    {"TYPE", option_value::type, take_file_type},
    {"FILE", option_value::file, take_list_file},
    {"LOG", option_value::file, take_log},
    {"OUTPUT", option_value::file, take_output},
    {"SYNTAX", option_value::none, take_syntax_only},
    {"VER", option_value::none, take_unsupported},
    {"REPOS", option_value::file, take_repository},
    {"HELP", option_value::none, take_help},
    {"USER", option_value::owner, take_owner},
    {"Q", option_value::none, take_unsupported},
    {"K", option_value::none, take_k_flag},
    {"M", option_value::none, take_threshold},
}};

bool refuse_missing_value(option_value value, const option_use& use) {
  if (value == option_value::type) return refuse(message::no_file_type, {use.word});
  return refuse(message::missing_value,
                {value == option_value::owner ? "owner" : "file", use.word});
}

// Shortens the caller's span, which is how an option's value is kept from being read again as an
// argument. The span must not be empty.
std::string_view take_argument(std::span<const std::string>& arguments) {
  const std::string_view first = arguments.front();
  arguments = arguments.subspan(1);
  return first;
}

bool take_option(parse_state& state, std::string_view argument,
                 std::span<const std::string>& rest) {
  option_use use{.argument = argument, .word = upper_case(argument.substr(0, longest_option_word))};
  const std::string name = use.word.substr(1);
  // `-t`, `/Type` and `-TXT` all find the row TYPE. A lone `-` leaves an empty name, which matches
  // no row and is refused as unknown.
  const auto* known = std::ranges::find_if(
      option_table, [&](const option& row) { return name.starts_with(row.name.front()); });
  if (known == option_table.end()) return refuse(message::unknown_option, {name});
  if (known->value != option_value::none) {
    if (rest.empty()) return refuse_missing_value(known->value, use);
    // The next argument is taken whatever it looks like: in `-TYPE -K` the type is "-K" and the K
    // option is not set.
    use.value = take_argument(rest);
  }
  return known->take(state, use);
}

bool take_input_file(parse_state& state, std::string_view argument) {
  if (state.inputs.form == input_form::list_file) return refuse(message::files_and_list);
  state.inputs.names.emplace_back(argument);
  return true;
}

bool take_arguments(parse_state& state, std::span<const std::string> rest) {
  while (!rest.empty()) {
    const std::string_view argument = take_argument(rest);
    const bool is_option = argument.starts_with('-') || argument.starts_with('/');
    if (!(is_option ? take_option(state, argument, rest) : take_input_file(state, argument))) {
      return false;
    }
  }
  // These checks wait for the end because options and files may come in any order. A list file
  // counts as one name here. A run that checks syntax only needs no file type.
  if (state.inputs.names.empty()) return refuse(message::no_input_files);
  if (loader_options.file_type.empty() && !loader_options.syntax_only) {
    return refuse(message::no_file_type);
  }
  return true;
}

void start_run(std::string_view program_path) {
  message_threshold = severity::information;
  kr_debug = false;
  // Must come before the message file is loaded, so that a failure there is not written to the log
  // of an earlier run.
  log_stream.reset();
  loader_options = {.program_name = get_exe_basename(program_path),
                    .program_directory = load_program_messages(program_path),
                    .repository_name = get_repository_name()};
  // A plain text, since the numbered messages have no texts to draw on at this point.
  if (!loader_options.program_directory) log_printf("Error: cannot open message file\n");
  kr_pdf_dir = loader_options.program_directory.value_or("");
}

}  // namespace

std::optional<input_spec> parse_loader_options(std::span<const std::string> arguments) {
  start_run(arguments.empty() ? std::string() : arguments.front());
  // The program's path alone prints the usage; an empty span returns nothing without it.
  if (arguments.size() == 1) print_usage();
  parse_state state;
  if (arguments.size() <= 1 || !take_arguments(state, arguments.subspan(1))) return std::nullopt;

  // The default from `start_run` stays unless REPOS was given. The owner has no such default and
  // becomes empty.
  if (state.repository_name) loader_options.repository_name = *state.repository_name;
  loader_options.owner = state.owner.value_or("");
  kr_set_error_handler(report_syntax_error);
  return std::move(state.inputs);
}

void print_usage() {
  // The lower-case name stays in the settings after the usage is printed.
  loader_options.program_name = lower_case(loader_options.program_name);
  kr_msg_log(message::loader_usage, severity::information, {loader_options.program_name});
}

void report_syntax_error(std::string_view /*text*/) {
  static int reported_count = 0;
  // Compares the error count with that of the previous call and stores the new one in the same
  // step. If the count goes from 0 to 1, the first call logs and a second call at 1 does not. The
  // static count is not reset between runs.
  if (std::exchange(reported_count, kr_error_count) == kr_error_count) return;
  // An error may come before any token was read; an empty symbol then stands in, and likewise an
  // empty name when there is no input.
  const KR_SYMBOL token = loader_options.last_token ? *loader_options.last_token : KR_SYMBOL{};
  const KR_INPUT* input = loader_options.current_input;
  log_printf("ERROR #%d: found unexpected '%s' at row %ld column %d on %s \n",
             {kr_error_count, symbol_text(&token), token.line, token.column,
              input != nullptr ? input->file_name : std::string()});
}

}  // namespace qrx
