// The token of the grammar run time, and the two kinds of list that chain tokens.
#pragma once

#include <cstdint>
#include <string_view>

namespace qrx {

struct KR_SYMBOL {
  KR_SYMBOL* next;
  KR_SYMBOL** link;  // the pointer that points here: a list head or the previous symbol's `next`
  std::int16_t type;
  std::int16_t caller_value;
  std::int32_t value;
  char* text;  // owned by the symbol; null until it is set
  std::int32_t line;
  std::int16_t column;
};

// Zero-filled. Released by `kr_free_symbol`, or with its list by `kr_delete_syntax`.
KR_SYMBOL* kr_new_symbol();

// Each returns what it stored.
std::string_view kr_set_symbol_text(KR_SYMBOL& symbol, std::string_view text);
std::int32_t kr_set_symbol_value(KR_SYMBOL& symbol, std::int32_t value);

// Empty for a null symbol and for one without a text.
std::string_view symbol_text(const KR_SYMBOL* symbol);

// Copies the links and the text pointer too, so only one of the two may be freed with that text.
void kr_copy_symbol(KR_SYMBOL& to, const KR_SYMBOL& from);

// A syntax list hangs from a head pointer, which must stay where it is. False for a null argument.
bool kr_push_syntax(KR_SYMBOL* node, KR_SYMBOL** head);
bool kr_link_syntax_before(KR_SYMBOL* node, KR_SYMBOL* successor);
bool kr_unlink_syntax(KR_SYMBOL* node);

// Cuts the run out of its list and frees it. Broken links end the program.
void kr_delete_syntax(KR_SYMBOL* first, KR_SYMBOL* last);

// A symbol list has no head: its first symbol has no link. Null arguments are ignored.
void kr_link_symbol_before(KR_SYMBOL* symbol, KR_SYMBOL* successor);
void kr_link_symbol_after(KR_SYMBOL* symbol, KR_SYMBOL* predecessor);

// These serve both kinds of list. An unlinked symbol keeps its own links as they were.
void kr_unlink_symbol(KR_SYMBOL* symbol);
void kr_free_symbol(KR_SYMBOL* symbol);

}  // namespace qrx
