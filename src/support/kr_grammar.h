// What a parser-definition file holds: the yacc tables of a grammar and the names of its tokens.
#pragma once

#include <array>
#include <cstdint>
#include <string>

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

}  // namespace qrx
