// What a parser-definition file holds: the yacc tables of a grammar and the names of its tokens.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "support/kr_memory.h"

namespace qrx {

// Ties a parser-definition file to the action routine that was compiled with its grammar.
using grammar_stamp = std::array<std::uint8_t, 4>;

struct token_name {
  std::string text;
  std::int16_t value = 0;
};

using parser_table = zone_vector<std::int16_t>;

struct grammar_tables {
  zone_vector<token_name> keywords;  // sorted by their small letters
  zone_vector<token_name> token_names;

  parser_table exceptions;  // for each state that has any: (-1, state), then (token, action) pairs
  parser_table act;         // the states that shifts and gotos lead to
  parser_table pact;        // by state: where its shifts begin in `act`
  parser_table pgo;         // by nonterminal: where its gotos begin in `act`
  parser_table r1;          // by rule: its nonterminal
  parser_table r2;          // by rule: its length
  parser_table chk;         // by state: the token, or minus the nonterminal, that leads to it
  parser_table def;         // by state: the rule it reduces by default
  int width = 0;            // the part of `act` that is in use
};

// Whether there is a start state, and each entry that names a state, a rule, a nonterminal or a
// place in `act` names one that exists.
bool tables_add_up(const grammar_tables& grammar);

// The first keyword that does not sort before the text.
zone_vector<token_name>::const_iterator keyword_place(const grammar_tables& grammar,
                                                      std::string_view text);

// Reading the tables. They come from a file, so every index is checked.

inline constexpr int error_token = 256;

// Tables that take more steps than this over one token are going round in a circle.
inline constexpr int most_steps_for_a_token = 100'000;

// Whether the state shifts any token; one that does not can act without reading a lookahead.
bool has_shifts(const grammar_tables& grammar, int state);

// The state that shifting the token leads to; nothing when this state does not shift it.
std::optional<int> state_after_shift(const grammar_tables& grammar, int state, int token);

// Whether `default_action` depends on the token.
bool has_exceptions(const grammar_tables& grammar, int state);

// What a state does with a token that it does not shift: above 0 it reduces by that rule, 0 is a
// syntax error, below 0 it accepts. Nothing when the tables are damaged.
std::optional<int> default_action(const grammar_tables& grammar, int state, int token);

struct reduction {
  std::size_t length;  // the states to pop
  int state;           // the one to go to
};

// For a stack of states, its top last. Nothing when the tables are damaged.
std::optional<reduction> reduction_by(const grammar_tables& grammar, int rule,
                                      std::span<const std::int16_t> states);

}  // namespace qrx
