// The parser driver: yacc's algorithm, a step at a time, on whichever parser is current.
#include <algorithm>
#include <utility>

#include "support/kr_error.h"
#include "support/kr_parser.h"

namespace qrx {
namespace {

constexpr int end_token = 0;
// The usual yacc rule: after an error, three tokens must be shifted before another error is
// reported.
constexpr int shifts_to_recover = 3;

// What a parser shares with those that are pushed on it.
struct parse_run {
  // Kept across parsers because a popped parser hands its current token to its parent, which may
  // stumble over the same place again.
  std::optional<std::pair<int, int>> last_reported;  // a line and a column
  // Bounds the work done without reading on, so that tables that reduce in a circle end the parse
  // instead of hanging it.
  int steps_for_this_token = 0;
};

// Nothing while the parse goes on.
using step_result = std::optional<parse_result>;

template <class... Args>
void trace(std::string_view format, const Args&... arguments) {
  if (kr_debug) kr_debug_printf(format, {arguments...});
}

bool is_stopped() { return kr_max_severity >= severity::fatal; }

parse_result damaged_tables() {
  krlib_error("parser tables are damaged");
  return parse_result::failed;
}

// Entering a state only notes it; the next step stacks it, together with the value that led to it.
void go_to(KR_PARSER& parser, int state) {
  parser.state = state;
  parser.state_is_stacked = false;
}

// Applies to the parser that kr_parse starts with. One pushed later begins with the same values
// from its member initializers.
void restart(KR_PARSER& parser) {
  parser.lookahead = no_lookahead;
  parser.error_count = parser.recovery_countdown = 0;
  parser.depth = parser.depth_before_reduction = 0;
  go_to(parser, 0);
}

bool stack_state(KR_PARSER& parser) {
  trace(parser.lookahead == no_lookahead ? "[%s] state %d\n" : "[%s] state %d, tok %d\n",
        parser.name, parser.state, parser.lookahead);
  // Checked before storing, as the arrays hold exactly this many entries.
  if (parser.depth == parser_stack_depth) {
    krlib_error("parser stack overflow");
    return false;
  }
  parser.states[parser.depth] = static_cast<std::int16_t>(parser.state);
  parser.values[parser.depth] = parser.value;
  ++parser.depth;
  parser.state_is_stacked = true;
  return true;
}

bool read_lookahead(parse_run& run, KR_PARSER& parser) {
  // Negative types become the end token, so a lexer's result cannot be mistaken for no_lookahead,
  // which is -1.
  parser.lookahead = std::max(parser.lexer(), end_token);
  // The lexer may itself have reported a fatal message.
  if (is_stopped()) return false;
  // The end token does not reset the count, so a parser that keeps reading at the end of input
  // still runs into the limit.
  if (parser.lookahead != end_token) run.steps_for_this_token = 0;
  if (has_shifts(parser.grammar, parser.state)) {
    trace("kr_debug: [%s] received token type %d, token (%s)\n", parser.name, parser.lookahead,
          symbol_text(parser.token));
  }
  return true;
}

void shift(KR_PARSER& parser, int state) {
  parser.lookahead = no_lookahead;
  parser.value = parser.token;
  if (parser.recovery_countdown > 0) --parser.recovery_countdown;
  go_to(parser, state);
  trace("kr_debug: shift to ");
}

// The action may pop the parser, so nothing touches it afterwards.
step_result reduce(KR_PARSER& parser, int rule) {
  trace("kr_debug: [%s] reduce by %d \n", parser.name, rule);
  // The current state is already stacked here, so the tables see the whole stack when they
  // determine the rule's length and the state to enter.
  const auto reduced = reduction_by(parser.grammar, rule, {parser.states.data(), parser.depth});
  if (!reduced) return damaged_tables();
  // Popping leaves the values in the array, and this depth lets kr_rule_value find them. With a
  // depth of 5 and a rule of 3 symbols, the new depth is 2 and the rule's values are still at 2, 3
  // and 4.
  parser.depth_before_reduction = parser.depth;
  parser.depth -= reduced->length;
  // As in yacc, the default value is that of the rule's first symbol; an empty rule has none. The
  // action may replace it.
  parser.value = reduced->length > 0 ? parser.values[parser.depth] : nullptr;
  // Must come before the action, which may ask what the parser accepts next or free the parser.
  go_to(parser, reduced->state);
  parser.action(&parser, rule);
  return std::nullopt;
}

void report_once(parse_run& run, const KR_SYMBOL* token) {
  std::pair<int, int> place;
  if (token != nullptr) place = {token->line, token->column};
  if (std::exchange(run.last_reported, place) != place) kr_error(token, "syntax error");
}

// Uncovers states until one can shift the error token. That state stays on the stack, and the
// lookahead is kept to be tried again after the error token.
step_result shift_error_token(KR_PARSER& parser) {
  parser.recovery_countdown = shifts_to_recover;
  for (; parser.depth > 0; --parser.depth) {
    const int top = parser.states[parser.depth - 1];
    if (const auto state = state_after_shift(parser.grammar, top, error_token)) {
      go_to(parser, *state);
      trace("kr_debug: sim shift to ");
      return std::nullopt;
    }
    trace("kr_debug: [%s] recovery pops %d, uncovers %d\n", parser.name, top,
          parser.depth > 1 ? parser.states[parser.depth - 2] : -1);
  }
  return parse_result::failed;
}

step_result discard_lookahead(KR_PARSER& parser) {
  trace("kr_debug: [%s] recovery discards tok %d\n", parser.name, parser.lookahead);
  // The end of input cannot be skipped: it would be read again and again.
  if (parser.lookahead == end_token) return parse_result::failed;
  parser.lookahead = no_lookahead;
  return std::nullopt;
}

step_result recover(parse_run& run, KR_PARSER& parser) {
  // A full countdown means that no token was shifted since the last error, so this lookahead is
  // what blocks the parser and has to go. At 1 or 2 recovery starts again, but without a report.
  if (parser.recovery_countdown == shifts_to_recover) return discard_lookahead(parser);
  if (parser.recovery_countdown == 0) {
    report_once(run, parser.token);
    ++parser.error_count;
  }
  return shift_error_token(parser);
}

step_result step(parse_run& run, KR_PARSER& parser) {
  if (++run.steps_for_this_token > most_steps_for_a_token) return damaged_tables();
  if (!parser.state_is_stacked && !stack_state(parser)) return parse_result::failed;

  const grammar_tables& grammar = parser.grammar;
  // A token is read only when the tables depend on it. Otherwise a default reduction runs first,
  // and its action can push another parser before the next token is fetched.
  const bool looks_ahead =
      has_shifts(grammar, parser.state) || has_exceptions(grammar, parser.state);
  if (looks_ahead && parser.lookahead == no_lookahead && !read_lookahead(run, parser)) {
    return parse_result::failed;
  }
  if (const auto state = state_after_shift(grammar, parser.state, parser.lookahead)) {
    shift(parser, *state);
    return std::nullopt;
  }
  const auto action = default_action(grammar, parser.state, parser.lookahead);
  if (!action) return damaged_tables();
  // A positive action is the rule to reduce by, 0 is a syntax error and a negative one accepts.
  if (*action > 0) return reduce(parser, *action);
  if (*action == 0) return recover(run, parser);
  trace("kr_debug: [%s] accept\n", parser.name);
  return parse_result::accepted;
}

}  // namespace

// Takes the variable by reference and looks at it anew before each step, since an action may have
// pushed or popped a parser. Null at the start is an error, but null later means that the last
// parser was popped.
parse_result kr_parse(KR_PARSER*& current) {
  if (!is_parser(current)) return parse_result::no_parser;
  restart(*current);
  parse_run run;
  while (!is_stopped()) {
    if (current == nullptr) return parse_result::accepted;
    if (!is_parser(current)) return parse_result::no_parser;
    if (const step_result result = step(run, *current)) return *result;
  }
  return parse_result::failed;
}

}  // namespace qrx
