/*
 * Chains tokens in lists where each token holds the address of the pointer that leads to it,
 * instead of the previous token. Inserting and removing therefore work alike at a head pointer and
 * in mid-list, all through `link_at` and `cut_out`. The functions for symbol lists rest on those
 * for syntax lists. Freeing cuts tokens out first and then releases each with its text.
 */
#include "support/kr_symbol.h"

#include <utility>

#include "support/kr_error.h"
#include "support/kr_memory.h"

namespace qrx {
namespace {

// The first symbol of a symbol list has no link, and the last of any list no successor.
void link_at(KR_SYMBOL** link, KR_SYMBOL* symbol, KR_SYMBOL* successor) {
  symbol->link = link;
  symbol->next = successor;
  // Pushing A on a head that leads to B sets A.link = head, *head = A and B.link = &A.next.
  if (link != nullptr) *link = symbol;
  if (successor != nullptr) successor->link = &symbol->next;
}

// The outer links of the run itself stay as they were, so `kr_delete_syntax` can still read
// `last->next` after the cut.
void cut_out(const KR_SYMBOL& first, const KR_SYMBOL& last) {
  if (first.link != nullptr) *first.link = last.next;
  if (last.next != nullptr) last.next->link = first.link;
}

void release(KR_SYMBOL* symbol) {
  if (symbol->text != nullptr) kr_freemem(symbol->text);
  zone_delete(symbol);
}

// The run's true end: `last`, or the end of the list when that comes first.
KR_SYMBOL* checked_end_of_run(KR_SYMBOL* first, const KR_SYMBOL* last) {
  KR_SYMBOL* symbol = first;
  for (; symbol != last && symbol->next != nullptr; symbol = symbol->next) {
    // Checked for the whole run before anything is cut or freed.
    if (symbol->next->link != &symbol->next) kr_abort("kr_delete_syntax out of sync");
  }
  return symbol;
}

}  // namespace

KR_SYMBOL* kr_new_symbol() { return zone_new<KR_SYMBOL>(); }

std::string_view kr_set_symbol_text(KR_SYMBOL& symbol, std::string_view text) {
  // The copy comes first, for the new text may be a piece of the old.
  char* former = std::exchange(symbol.text, kr_strdup(text));
  if (former != nullptr) kr_freemem(former);
  return symbol.text;
}

std::int32_t kr_set_symbol_value(KR_SYMBOL& symbol, std::int32_t value) {
  return symbol.value = value;
}

std::string_view symbol_text(const KR_SYMBOL* symbol) {
  return symbol != nullptr && symbol->text != nullptr ? symbol->text : "";
}

void kr_copy_symbol(KR_SYMBOL& to, const KR_SYMBOL& from) { to = from; }

bool kr_push_syntax(KR_SYMBOL* node, KR_SYMBOL** head) {
  if (node == nullptr || head == nullptr) return false;
  link_at(head, node, *head);
  return true;
}

bool kr_link_syntax_before(KR_SYMBOL* node, KR_SYMBOL* successor) {
  if (node == nullptr || successor == nullptr) return false;
  // A successor that comes first in a symbol list has a null link; the node takes that over and
  // becomes the first.
  link_at(successor->link, node, successor);
  return true;
}

bool kr_unlink_syntax(KR_SYMBOL* node) {
  if (node == nullptr) return false;
  cut_out(*node, *node);
  return true;
}

void kr_delete_syntax(KR_SYMBOL* first, KR_SYMBOL* last) {
  if (first == nullptr || last == nullptr) return;
  last = checked_end_of_run(first, last);
  cut_out(*first, *last);
  for (const KR_SYMBOL* beyond = last->next; first != beyond;) {
    release(std::exchange(first, first->next));
  }
}

void kr_link_symbol_before(KR_SYMBOL* symbol, KR_SYMBOL* successor) {
  kr_link_syntax_before(symbol, successor);
}

void kr_link_symbol_after(KR_SYMBOL* symbol, KR_SYMBOL* predecessor) {
  // The predecessor's `next` serves as the head of the rest of the list.
  if (predecessor != nullptr) kr_push_syntax(symbol, &predecessor->next);
}

void kr_unlink_symbol(KR_SYMBOL* symbol) { kr_unlink_syntax(symbol); }

void kr_free_symbol(KR_SYMBOL* symbol) {
  if (kr_unlink_syntax(symbol)) release(symbol);
}

}  // namespace qrx
