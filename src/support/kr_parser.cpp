// The parser object: its life, and what lexers and actions ask of it.
#include "support/kr_parser.h"

#include <vector>

#include "support/kr_error.h"
#include "support/kr_text.h"

namespace qrx {
namespace {

// Plays through the reductions that the token would cause, on a copy of the state stack and
// without calling actions, until the token is shifted or no reduction is left.
bool would_shift(const KR_PARSER& parser, int token) {
  std::vector<std::int16_t> states(parser.states.data(), parser.states.data() + parser.depth);
  // The loop stacks the current state itself, so one that is already stacked is taken off first to
  // avoid having it twice.
  if (parser.state_is_stacked && !states.empty()) states.pop_back();
  int state = parser.state;
  for (int steps = 0; steps < most_steps_for_a_token && states.size() < parser_stack_depth;
       ++steps) {
    if (state_after_shift(parser.grammar, state, token)) return true;
    states.push_back(static_cast<std::int16_t>(state));
    // An error, an acceptance or a missing action all become 0 or less, and end the search with no
    // shift.
    const int rule = default_action(parser.grammar, state, token).value_or(0);
    const auto reduced = rule > 0 ? reduction_by(parser.grammar, rule, states) : std::nullopt;
    if (!reduced) return false;
    states.resize(states.size() - reduced->length);
    state = reduced->state;
  }
  return false;
}

}  // namespace

KR_PARSER* kr_push_parser(KR_PARSER* current, std::string_view grammar_name, kr_lexer lexer,
                          kr_action action) {
  if (grammar_name.empty() || lexer == nullptr || action == nullptr) return nullptr;
  if (current != nullptr && !is_parser(current)) return nullptr;
  auto parser = make_zone<KR_PARSER>();
  // Runs before the parser is linked, so on failure the owner frees it and the current parser is
  // unchanged. The name and the action are passed along because the parser's own fields are not
  // set yet.
  if (!kr_load_pdf(grammar_name, *parser, action)) return nullptr;
  parser->name = grammar_name;
  parser->lexer = lexer;
  parser->action = action;
  parser->parent = current;
  // The caller still has to store the result in the variable that kr_parse watches; the link alone
  // does not switch parsers.
  if (current != nullptr) current->child = parser.get();
  if (kr_debug) kr_debug_printf("kr_debug: ***** push parser %s\n", {grammar_name});
  return parser.release();
}

KR_PARSER* kr_pop_parser(KR_PARSER* parser) {
  if (!is_parser(parser)) return nullptr;
  // Frees the parser on each return below, while its fields stay readable until then.
  const zone_ptr<KR_PARSER> popped(parser);
  if (kr_debug) kr_debug_printf("kr_debug: ***** pop parser %s\n", {parser->name});
  KR_PARSER* parent = parser->parent;
  // A parser can be taken out of the middle of the chain, so its child and parent are joined.
  if (parser->child != nullptr) parser->child->parent = parent;
  if (parent == nullptr) return nullptr;
  parent->child = parser->child;
  parent->token = parser->token;
  // Makes the parent call its own lexer before it decides on anything that needs a token.
  parent->lookahead = no_lookahead;
  return parent;
}

// With a depth of 5 before the reduction, 0 gives the value at index 4 and 2 the one at index 2.
// The rule's length is not checked, so a larger number reaches the values stacked before the rule.
// The next state to be stacked may overwrite these entries, so call it from within the action.
KR_SYMBOL* kr_rule_value(const KR_PARSER* parser, std::size_t from_last) {
  if (!is_parser(parser) || from_last >= parser->depth_before_reduction) return nullptr;
  return parser->values[parser->depth_before_reduction - 1 - from_last];
}

bool kr_set_token(KR_PARSER* parser, KR_SYMBOL* token) {
  if (!is_parser(parser)) return false;
  parser->token = token;
  return true;
}

bool kr_parser_has_lookahead(const KR_PARSER* parser) {
  return is_parser(parser) && parser->lookahead != no_lookahead;
}

std::optional<std::string_view> kr_parser_name(const KR_PARSER* parser) {
  if (!is_parser(parser)) return std::nullopt;
  return parser->name;
}

bool kr_parser_accepts(KR_PARSER* parser, int token_type) {
  if (!is_parser(parser) || !would_shift(*parser, token_type)) return false;
  if (parser->recovery_countdown > 0) --parser->recovery_countdown;
  return true;
}

std::optional<int> kr_keyword_value(const KR_PARSER* parser, std::string_view text) {
  if (!is_parser(parser)) return std::nullopt;
  const auto keyword = keyword_place(parser->grammar, text);
  // The place found may hold a different keyword, so the text is compared as well.
  if (keyword == parser->grammar.keywords.end() || !equal_ignoring_case(keyword->text, text)) {
    return std::nullopt;
  }
  return keyword->value;
}

std::optional<int> kr_token_value(const KR_PARSER* parser, std::string_view name) {
  if (!is_parser(parser)) return std::nullopt;
  // The first entry that fits wins.
  for (const token_name& token : parser->grammar.token_names) {
    if (equal_ignoring_case(token.text, name)) return token.value;
  }
  return std::nullopt;
}

}  // namespace qrx
