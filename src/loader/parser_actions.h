// Small helpers for the lexer and the action routines of a loader.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "support/kr_parser.h"
#include "support/kr_reader.h"
#include "support/kr_symbol.h"

namespace qrx {

// The text without a leading ' or ", and then without the same character at its end.
std::string_view unquote_text(std::string_view text);

bool has_non_blank(std::string_view text);

// Frees the node with the rest of its syntax list, or the node alone when no head leads to it.
// False, and nothing is freed, for null and for a node without a successor.
bool drop_syntax_nodes(KR_SYMBOL* node);

enum class rule_trace { off = 1501, on = 1502 };

// While tracing is on, `trace_rule` issues a message with its two numbers.
void set_rule_trace(rule_trace setting);
void trace_rule(int first, int second);

// Whether this very token has now come twenty times in a row.
bool loop_guard(const KR_SYMBOL& token);

// Nothing for what is no parser or has no current token.
std::optional<std::string_view> parser_token_text(const KR_PARSER* parser);

// The token's field that is the lexer's own.
std::int16_t token_field(const KR_SYMBOL& token);

// A token's offset is the input's position plus 1, and its mark the input's `caller_position`.
enum class token_tracking {
  push = 1501,  // a new token begins; gives 0
  newest_mark = 1502,
  newest_offset = 1503,
  previous_mark = 1504,
  previous_offset = 1505,
  restore_offset = 1506,  // the previous offset becomes the newest again, and is given
};

// Remembers where the last three tokens began. The four questions pass over a token that the parser
// has only looked ahead to. Gives 0 after a message for a null input or an unknown action.
std::int32_t track_token_position(const KR_PARSER* parser, const KR_INPUT* input,
                                  token_tracking action);

}  // namespace qrx
