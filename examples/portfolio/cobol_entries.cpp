/*
 * Builds the common COBOL entries as plain values for a description; nothing is stored here. The
 * texts made here are also the keys under which `stored_cobol::constructs` lists the statements.
 */
#include "portfolio/cobol.h"
#include "repository/component_keys.h"
#include "repository/component_model.h"

namespace qrx::portfolio {

// Keeps the address and no copy, so the copybook must outlive every description that holds the
// entry.
data_item copy_data(const copybook& book) { return {.copy = &book}; }

statement copy_statements(const copybook& book) { return {.copy = &book}; }

statement paragraph(const std::string& name) {
  return {.type = std::string(paragraph_header_type), .text = name + ".", .declares = name};
}

statement section(const std::string& name) {
  statement header = paragraph(name);
  header.text = name + " SECTION.";
  header.is_section = true;
  return header;
}

statement move(int level, const std::string& from, const std::string& to) {
  // The first list is what the statement modifies, the second what it references.
  return {level, "MOVE", "MOVE " + from + " TO " + to, {to}, {from}};
}

statement perform(int level, const std::string& first, const std::string& last) {
  if (last.empty()) return {level, "PERFORM", "PERFORM " + first, {}, {}, {first}};
  return {level, "PERFORM", "PERFORM " + first + " THRU " + last, {}, {}, {first, last}};
}

statement go_to(int level, const names& targets) {
  std::string text = "GO TO";
  for (const std::string& target : targets) text += " " + target;
  // Two targets A and B give "GO TO A B DEPENDING ON CHOICE". CHOICE is part of the text only and
  // is not listed among the references.
  if (targets.size() > 1) text += " DEPENDING ON CHOICE";
  return {level, "GOTO", text, {}, {}, targets};
}

statement call(int level, const std::string& program_name) {
  const auto& model = component_schema;
  return acting(level, "CALL '" + program_name + "'",
                {model.calls, model.UnqualifiedProgram, program_name});
}

statement stop_run() { return {0, "STOP", "STOP RUN."}; }

statement dead(statement unreachable) {
  unreachable.dead = true;
  return unreachable;
}

statement acting(int level, const std::string& text, const use& link) {
  return {
      .level = level, .type = std::string(cut_at_first_blank(text)), .text = text, .uses = {link}};
}

}  // namespace qrx::portfolio
