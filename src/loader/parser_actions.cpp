/*
 * Helpers for the actions of a grammar: they unquote token text, release syntax nodes, trace
 * rules, notice a parser that is stuck on one token, and remember where recent tokens stood.
 * Tracing, the loop guard and the token places share one static state, so all parsers in the
 * program use the same one. Places must be pushed as tokens are read, before an action asks about
 * them; a place not yet pushed reads as 0.
 */
#include "loader/parser_actions.h"

#include <algorithm>
#include <array>
#include <tuple>

#include "loader/messages.h"
#include "support/kr_text.h"

namespace qrx {
namespace {

struct token_place {
  std::int32_t offset = 0;
  std::int32_t mark = 0;
};

struct {
  rule_trace tracing = rule_trace::off;
  KR_SYMBOL guarded_token{};
  int sightings = 0;                  // of that token, in a row
  std::array<token_place, 3> places;  // the newest first
} actions;

// Line and column are left out, so equal tokens at different places count as the same. The result
// holds references and must be compared while the token exists.
auto identity_of(const KR_SYMBOL& token) {
  return std::tie(token.next, token.link, token.type, token.caller_value, token.value, token.text);
}

}  // namespace

std::string_view unquote_text(std::string_view text) {
  if (!text.starts_with('\'') && !text.starts_with('"')) return text;
  const char quote = text.front();
  text.remove_prefix(1);
  // Only a quote like the opening one is removed: `'abc'` gives abc, but `"abc'` keeps its last
  // character. A lone quote gives an empty text.
  if (text.ends_with(quote)) text.remove_suffix(1);
  return text;
}

bool has_non_blank(std::string_view text) { return !trim_start(text).empty(); }

bool drop_syntax_nodes(KR_SYMBOL* node) {
  // A null or last node is left alone, and false tells the caller that nothing was released.
  if (node == nullptr || node->next == nullptr) return false;
  if (node->link == nullptr) {
    kr_free_symbol(node);
    return true;
  }
  KR_SYMBOL* last = node;
  while (last->next != nullptr) last = last->next;
  kr_delete_syntax(node, last);
  return true;
}

void set_rule_trace(rule_trace setting) { actions.tracing = setting; }

void trace_rule(int first, int second) {
  if (actions.tracing != rule_trace::on) return;
  kr_msg_log(message::rule_trace, severity::information, {first, second});
}

bool loop_guard(const KR_SYMBOL& token) {
  constexpr int sightings_of_a_loop = 20;
  if (identity_of(token) != identity_of(actions.guarded_token)) {
    actions.guarded_token = token;
    actions.sightings = 0;
  }
  // The count stops at the limit, so the answer is true from the 20th sighting in a row until a
  // different token arrives.
  if (actions.sightings < sightings_of_a_loop) ++actions.sightings;
  return actions.sightings == sightings_of_a_loop;
}

std::optional<std::string_view> parser_token_text(const KR_PARSER* parser) {
  if (!is_parser(parser) || parser->token == nullptr) return std::nullopt;
  return symbol_text(parser->token);
}

std::int16_t token_field(const KR_SYMBOL& token) { return token.caller_value; }

std::int32_t track_token_position(const KR_PARSER* parser, const KR_INPUT* input,
                                  token_tracking action) {
  if (input == nullptr) {
    kr_msg_log(message::no_input_to_track, severity::error, {here()});
    return 0;
  }
  auto& places = actions.places;
  if (action == token_tracking::push) {
    // The newest place moves in at the front and the oldest of the three drops out.
    places = {{{input->position + 1, input->caller_position}, places[0], places[1]}};
    return 0;
  }
  if (action == token_tracking::restore_offset) return places[0].offset = places[1].offset;

  struct token_question {
    token_tracking action;
    std::size_t back;  // from the newest token
    std::int32_t token_place::*answer;
  };
  static constexpr std::array<token_question, 4> questions{{
      {token_tracking::newest_mark, 0, &token_place::mark},
      {token_tracking::newest_offset, 0, &token_place::offset},
      {token_tracking::previous_mark, 1, &token_place::mark},
      {token_tracking::previous_offset, 1, &token_place::offset},
  }};
  const auto* question = std::ranges::find(questions, action, &token_question::action);
  if (question == questions.end()) {
    kr_msg_log(message::bad_tracking_action, severity::error, {action, here()});
    return 0;
  }
  // A token that the parser has only looked ahead to is passed over.
  const std::size_t lookahead = kr_parser_has_lookahead(parser) ? 1 : 0;
  // Three places are enough because the furthest reach is one back plus one for lookahead. After
  // pushes at positions 10, 25 and 40 the offsets are 41, 26 and 11: `previous_offset` gives 26,
  // or 11 with a lookahead token.
  return places[question->back + lookahead].*question->answer;
}

}  // namespace qrx
