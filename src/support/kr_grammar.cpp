#include "support/kr_grammar.h"

#include <algorithm>

#include "support/kr_text.h"

namespace qrx {
namespace {

constexpr int no_shifts = -1000;      // in `pact`, this or less
constexpr int see_exceptions = -2;    // in `def`
constexpr int exceptions_begin = -1;  // in `exceptions`, before a state's number

std::optional<int> entry(const parser_table& table, std::int64_t index) {
  if (index < 0 || index >= std::ssize(table)) return std::nullopt;
  return table[static_cast<std::size_t>(index)];
}

// The rows of all states lie interleaved in `act`. An entry belongs to the row that is being read
// only when `chk` says that this symbol is the one that leads to the entry's state.
std::optional<int> state_reached_by(const grammar_tables& grammar, std::int64_t index, int symbol) {
  const auto state = index < grammar.width ? entry(grammar.act, index) : std::nullopt;
  return state && entry(grammar.chk, *state) == symbol ? state : std::nullopt;
}

std::optional<int> exceptional_action(const parser_table& pairs, int state, int token) {
  bool in_state = false;
  for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
    if (in_state && (pairs[i] < 0 || pairs[i] == token)) return pairs[i + 1];
    if (pairs[i] == exceptions_begin && pairs[i + 1] == state) in_state = true;
  }
  return std::nullopt;
}

bool all_within(const parser_table& table, std::ptrdiff_t least, std::ptrdiff_t limit) {
  return std::ranges::all_of(table, [&](int value) { return value >= least && value < limit; });
}

}  // namespace

bool tables_add_up(const grammar_tables& grammar) {
  const auto states =
      std::min({std::ssize(grammar.pact), std::ssize(grammar.chk), std::ssize(grammar.def)});
  const auto rules = std::min(std::ssize(grammar.r1), std::ssize(grammar.r2));
  return states > 0 && grammar.width >= 0 && grammar.width <= std::ssize(grammar.act) &&
         all_within(grammar.act, 0, states) && all_within(grammar.def, see_exceptions, rules) &&
         all_within(grammar.r1, 0, std::ssize(grammar.pgo)) &&
         all_within(grammar.pgo, 0, std::ssize(grammar.act));
}

zone_vector<token_name>::const_iterator keyword_place(const grammar_tables& grammar,
                                                      std::string_view text) {
  return std::ranges::lower_bound(
      grammar.keywords, lower_case(text), {},
      [](const token_name& keyword) { return lower_case(keyword.text); });
}

bool has_shifts(const grammar_tables& grammar, int state) {
  return entry(grammar.pact, state).value_or(no_shifts) > no_shifts;
}

std::optional<int> state_after_shift(const grammar_tables& grammar, int state, int token) {
  const auto row = entry(grammar.pact, state);
  if (!row || *row <= no_shifts) return std::nullopt;
  return state_reached_by(grammar, std::int64_t{*row} + token, token);
}

bool has_exceptions(const grammar_tables& grammar, int state) {
  return entry(grammar.def, state) == see_exceptions;
}

std::optional<int> default_action(const grammar_tables& grammar, int state, int token) {
  if (has_exceptions(grammar, state)) return exceptional_action(grammar.exceptions, state, token);
  const auto action = entry(grammar.def, state);
  return action >= 0 ? action : std::nullopt;
}

std::optional<reduction> reduction_by(const grammar_tables& grammar, int rule,
                                      std::span<const std::int16_t> states) {
  const auto length = entry(grammar.r2, rule);
  const auto nonterminal = entry(grammar.r1, rule);
  if (!length || *length < 0 || *length >= std::ssize(states) || !nonterminal) return std::nullopt;
  const auto row = entry(grammar.pgo, *nonterminal);
  if (!row) return std::nullopt;

  const auto popped = static_cast<std::size_t>(*length);
  const int uncovered = states[states.size() - popped - 1];
  auto state = state_reached_by(grammar, *row + uncovered + 1, -*nonterminal);
  if (!state) state = entry(grammar.act, *row);
  if (!state) return std::nullopt;
  return reduction{popped, *state};
}

}  // namespace qrx
