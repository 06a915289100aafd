// The table-driven LR parser. A parser runs the tables of one grammar, calling a lexer for tokens
// and an action routine for each reduction.
//
// Parsers nest. An action that meets an embedded language pushes a parser for it into the variable
// that `kr_parse` was given, and an action of that parser pops it again.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/kr_grammar.h"
#include "support/kr_symbol.h"

namespace qrx {

struct KR_PARSER;

// Returns the type of the next token, which it hands over with `kr_set_token`. 0 or less ends the
// input. Tokens belong to the lexer; a parser never frees one. A lexer must not pop a parser.
using kr_lexer = int (*)();

// Called with the rule just reduced; its result is not used. While the tables are being loaded it
// is called once with `stamp_request`, and may answer by setting the parser's `action_stamp`.
using kr_action = int (*)(KR_PARSER* parser, int rule);
inline constexpr int stamp_request = -1;

inline constexpr std::uint16_t parser_magic = 0x8F83;
inline constexpr std::size_t parser_stack_depth = 300;
inline constexpr int no_lookahead = -1;

struct KR_PARSER {
  std::uint16_t magic = parser_magic;
  std::string name;
  KR_SYMBOL* token = nullptr;  // the current token
  KR_SYMBOL* value = nullptr;  // of the token last shifted or the rule last reduced
  grammar_tables grammar;
  grammar_stamp action_stamp{};  // all zero fits any file

  int lookahead = no_lookahead;
  int error_count = 0;
  int recovery_countdown = 0;  // the tokens still to be shifted before errors are reported again
  int state = 0;
  bool state_is_stacked = false;

  std::array<std::int16_t, parser_stack_depth> states{};
  std::array<KR_SYMBOL*, parser_stack_depth> values{};
  std::size_t depth = 0;
  std::size_t depth_before_reduction = 0;

  kr_lexer lexer = nullptr;
  kr_action action = nullptr;
  KR_PARSER* child = nullptr;
  KR_PARSER* parent = nullptr;
};

inline bool is_parser(const KR_PARSER* parser) {
  return parser != nullptr && parser->magic == parser_magic;
}

// Where the parser-definition files are, with a final separator; empty for the current directory.
inline std::string kr_pdf_dir;

// Fills the parser's grammar from the file "p_<name>.pdf". False when the file is missing, does not
// add up, or bears another stamp than the action routine.
bool kr_load_pdf(std::string_view grammar_name, KR_PARSER& parser, kr_action action);

// A new parser, the child of `current` unless that is null. Null when an argument is missing,
// `current` is no parser, or the tables cannot be loaded.
KR_PARSER* kr_push_parser(KR_PARSER* current, std::string_view grammar_name, kr_lexer lexer,
                          kr_action action);

// Frees the parser and returns its parent, if any, which goes on with this parser's current token
// and without a lookahead.
KR_PARSER* kr_pop_parser(KR_PARSER* parser);

enum class parse_result {
  no_parser = -1,
  accepted = 0,  // or the last parser was popped
  failed = 1,  // a syntax error without recovery, a stack overflow, damaged tables, a fatal message
};

parse_result kr_parse(KR_PARSER*& current);

// For an action: the value of one of the rule's symbols, counted back from its last, which is 0.
KR_SYMBOL* kr_rule_value(const KR_PARSER* parser, std::size_t from_last);

// The routines below give false or nothing for what is no parser.
bool kr_set_token(KR_PARSER* parser, KR_SYMBOL* token);
bool kr_parser_has_lookahead(const KR_PARSER* parser);
std::optional<std::string_view> kr_parser_name(const KR_PARSER* parser);

// Whether the parser would shift a token of this type next. A yes counts as a shift for the
// recovery countdown; nothing else changes.
bool kr_parser_accepts(KR_PARSER* parser, int token_type);

// The token type of a keyword, and of a token's name. Case is ignored.
std::optional<int> kr_keyword_value(const KR_PARSER* parser, std::string_view text);
std::optional<int> kr_token_value(const KR_PARSER* parser, std::string_view name);

}  // namespace qrx
