// A small grammar, and the writer of parser-definition files.
#pragma once

#include <string>

#include "support/kr_grammar.h"

namespace qrx::testing {

// The tokens and rules of `statement_grammar`.
namespace statements {

enum token { word = 257, semicolon = 258, begin = 259, embed = 260, end = 261 };

enum rule {
  empty_list = 1,       // list      :
  longer_list = 2,      //           | list statement
  word_statement = 3,   // statement : WORD SEMICOLON
  error_statement = 4,  //           | error SEMICOLON
  block_statement = 5,  //           | begin list end
  embed_statement = 6,  //           | embed
};

}  // namespace statements

// A list of statements. Every reduction is made without a lookahead.
grammar_tables statement_grammar();

// The content of a file "p_<name>.pdf".
std::string parser_definition(const grammar_tables& grammar, const grammar_stamp& stamp = {});

}  // namespace qrx::testing
