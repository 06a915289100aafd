/*
 * Turns the names in the stored statements into links. Each statement is first linked to what it
 * uses and, if it opens a scope, to the end of that scope. One more walk in source order then
 * links the transfers of control and the paragraphs that fall into each other. Names are looked up
 * in `stored_cobol::objects`, which has to be complete by then.
 */
#include "portfolio/cobol_links.h"

#include <span>

#include "loader/loader_helpers.h"
#include "loader/placeholders.h"
#include "portfolio/source.h"
#include "repository/component_model.h"
#include "support/kr_text.h"

namespace qrx::portfolio {
namespace {

const auto& model = component_schema;

dbkey own_object(const stored_cobol& stored, const std::string& name) {
  const auto found = stored.objects.find(name);
  return found != stored.objects.end() ? found->second : 0;
}

bool has_placeholders(entity_type_handle type) {
  return type == model.UnqualifiedProgram || type == model.UnqualifiedBMSMap ||
         type == model.UnqualifiedBMSMapset;
}

// The order of the cases matters, for the last two apply just to a link without a type. There
// 'ABC' and 100 become literals, and GROSS is looked up among the file's own objects. A result of
// 0 means that the name is not declared.
dbkey partner_of(cs_handle* db, const stored_cobol& stored, const use& link) {
  if (has_placeholders(link.type)) return store_marked_missing(db, link.type, link.name);
  if (link.type != nullptr) return add_record(db, link.type, link.name);
  if (link.name.starts_with('\'') || is_digit(link.name[0])) return store_literal(db, link.name);
  return own_object(stored, link.name);
}

// Returns the partner.
dbkey link_construct(cs_handle* db, const stored_cobol& stored, dbkey construct, const use& link) {
  const dbkey partner = partner_of(db, stored, link);
  // The unresolved object is returned like any other partner, so that `link_use` can link the
  // program to it too.
  if (partner == 0) return link_unresolved_object(db, construct, link.name, link.relation);
  add_link(db, construct, link.relation, partner);
  return partner;
}

void link_use(cs_handle* db, const stored_cobol& stored, dbkey construct, const use& link) {
  const dbkey partner = link_construct(db, stored, construct, link);
  if (stored.program != 0) add_link(db, stored.program, link.relation, partner);
}

void link_uses(cs_handle* db, const stored_cobol& stored, const placed_statement& placed) {
  for (const std::string& name : placed.entry->references) {
    link_use(db, stored, placed.construct, {model.references, nullptr, name});
  }
  for (const std::string& name : placed.entry->modifies) {
    link_use(db, stored, placed.construct, {model.modifies, nullptr, name});
  }
  for (const use& link : placed.entry->uses) link_use(db, stored, placed.construct, link);
}

// `rest` begins with the statement.
void link_scope(cs_handle* db, std::span<const placed_statement> rest) {
  const statement& opener = *rest[0].entry;
  if (opener.type != "IF" && opener.type != "ELSE") return;
  // For an IF at level 0 followed by levels 1, 2 and 0, `last` stops at 2, the statement of level
  // 2. If nothing deeper follows, it stays 0 and the scope ends at the opener itself.
  std::size_t last = 0;
  while (last + 1 < rest.size() && rest[last + 1].entry->level > opener.level) ++last;
  add_link(db, rest[0].construct, model.scopeEndsAt, rest[last].construct);
}

// A GO TO with several targets counts as conditional even at level 0, because control passes to
// the next statement when the choice selects none of them. Two targets of a PERFORM are a range
// and change nothing.
bool is_conditional(const statement& transfer) {
  return transfer.level > 0 || (transfer.type == "GOTO" && transfer.transfers_to.size() > 1);
}

bool ends_flow(const statement& entry) {
  return (entry.type == "GOTO" || entry.type == "STOP") && !is_conditional(entry);
}

// A paragraph leads to its transfer statements over the relation that leads on to their targets.
void link_transfer(cs_handle* db, const stored_cobol& stored, dbkey paragraph,
                   const placed_statement& placed) {
  const statement& transfer = *placed.entry;
  const names& targets = transfer.transfers_to;
  const auto either = [&](relation_type_handle plain, relation_type_handle conditional) {
    return is_conditional(transfer) ? conditional : plain;
  };
  const auto link_target = [&](relation_type_handle relation, const std::string& target) {
    link_construct(db, stored, placed.construct, {relation, nullptr, target});
  };

  const bool is_perform = transfer.type == "PERFORM";
  const auto* relation = is_perform ? either(model.performs, model.condPerforms)
                                    : either(model.goesTo, model.condGoesTo);
  // Statements ahead of the first header belong to no paragraph, so just their own links to the
  // targets are made.
  if (paragraph != 0) add_link(db, paragraph, relation, placed.construct);
  if (is_perform && targets.size() == 2) {
    link_target(either(model.performsThruStart, model.condPerformsThruStart), targets[0]);
    link_target(either(model.performsThruEnd, model.condPerformsThruEnd), targets[1]);
  } else {
    // A GO TO with three targets gets three links of the same relation, whereas the range above
    // needs one relation for each end.
    for (const std::string& target : targets) link_target(relation, target);
  }
}

void link_flow(cs_handle* db, const stored_cobol& stored,
               const std::vector<placed_statement>& statements) {
  dbkey paragraph = 0;
  bool falls_through = false;
  for (const placed_statement& placed : statements) {
    const statement& entry = *placed.entry;
    if (!entry.declares.empty()) {
      const dbkey next = own_object(stored, entry.declares);
      // A header settles how the paragraph before it ended: after a closing PERFORM it falls
      // through, after STOP RUN it doesn't. Sections take part in the same way, as they declare a
      // name too.
      if (paragraph != 0 && falls_through) add_link(db, paragraph, model.fallsThru, next);
      paragraph = next;
      falls_through = true;
    }
    if (!entry.transfers_to.empty()) link_transfer(db, stored, paragraph, placed);
    // Stays false until the next header, so statements behind an unconditional GOTO don't bring
    // the fall-through back.
    if (ends_flow(entry)) falls_through = false;
  }
}

}  // namespace

void link_statements(cs_handle* db, const stored_cobol& stored,
                     const std::vector<placed_statement>& statements) {
  for (std::size_t i = 0; i < statements.size(); ++i) {
    link_uses(db, stored, statements[i]);
    link_scope(db, std::span(statements).subspan(i));
  }
  link_flow(db, stored, statements);
}

}  // namespace qrx::portfolio
