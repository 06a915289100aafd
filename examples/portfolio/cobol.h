// COBOL programs and copybooks for the builder.
//
//   store_program(db, {.name = "PAY",
//                      .data = {{1, "GROSS", 0, 6}, {1, "NET", 6, 6}},
//                      .procedure = {paragraph("MAIN"),
//                                    {0, "IF", "IF GROSS > 0", {}, {"GROSS"}},
//                                    move(1, "GROSS", "NET"),
//                                    stop_run()}});
//
// Each entry is one construct on a line of its own. A program's lines are: PROGRAM-ID, a SELECT and
// an FD for each file, the data items, PROCEDURE DIVISION, the statements. A copybook's are its
// data items, then its statements.
//
// Keys, with P the program code (0 in a copybook) and F the code of the file that holds the text:
//
//   Program, FileDescription, Paragraph, Section    NAME P F
//   DataField, ConditionalValue                     NAME 0 P F   (1 for a second of that name ...)
//
// Readers take the last word of a program's key for its program code as well as for its file code,
// so a program is given its file's code.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/cs_types.h"

namespace qrx::portfolio {

struct copybook;

using names = std::vector<std::string>;

// A member of the nearest item of a lower level before it; level 88 is a condition name.
struct data_item {
  int level = 1;
  std::string name;
  std::uint16_t offset = 0;
  std::uint16_t length = 0;
  std::string redefines;
  std::string value;  // a literal as the source has it
  bool dead = false;
  const copybook* copy = nullptr;  // makes the entry a COPY statement
};

// Any other link of a statement. The name is that of a record of the type, which is stored as a
// placeholder where the type has those; with a null type it is one of the program's own names.
struct use {
  relation_type_handle relation = nullptr;
  entity_type_handle type = nullptr;
  std::string name;
};

// Of the names it modifies and references, one that begins with a quote or a digit is a `Literal`,
// and one that the program doesn't declare an `UnresolvedObject`. The program gets those links too.
//
// The scope of an IF or an ELSE is the run of deeper statements after it. A PERFORM or GOTO at a
// level above 0 is conditional. A paragraph falls into the next unless it ends in an unconditional
// GOTO or a STOP.
struct statement {
  int level = 0;
  std::string type;  // "IF", "ELSE", "EVALUATE", "WHEN", "END_EVALUATE", "MOVE" ...
  std::string text;
  names modifies;
  names references;
  names transfers_to;  // two make a PERFORM THRU, several a GO TO DEPENDING ON
  std::vector<use> uses;
  std::string declares;  // the paragraph or section of a header
  bool is_section = false;
  bool dead = false;
  const copybook* copy = nullptr;
};

// A program expands a copybook that is stored already. Otherwise it includes the placeholder NAME,
// and the description's lines are not used. A COPY within a copybook is linked but not expanded.
struct copybook {
  std::string name;  // stored as NAME.CPY, of the file type COPY
  std::vector<data_item> data;
  std::vector<statement> procedure;
};

struct file_description {
  std::string name;
  std::string dd_name;
  std::string record;  // a data item; may be empty
};

struct program {
  std::string name;  // stored as NAME.CBL, of the file type COBOL
  std::vector<file_description> files;
  std::vector<data_item> data;
  std::vector<statement> procedure;
  names dead_in_copybooks;  // copied data items, and the texts of copied statements, dead here
};

struct stored_cobol {
  dbkey file = 0;
  dbkey program = 0;
  std::map<std::string, dbkey> objects;     // data items, files and paragraphs by name
  std::map<std::string, dbkey> constructs;  // by text; of equal ones the first
};

stored_cobol store_copybook(cs_handle* db, const copybook& book);
stored_cobol store_program(cs_handle* db, const program& description);

// The common entries.
data_item copy_data(const copybook& book);
statement copy_statements(const copybook& book);
statement paragraph(const std::string& name);
statement section(const std::string& name);
statement move(int level, const std::string& from, const std::string& to);
statement perform(int level, const std::string& first, const std::string& last = {});
statement go_to(int level, const names& targets);
statement call(int level, const std::string& program_name);
statement stop_run();
statement dead(statement unreachable);

// A statement with one link: `acting(0, "READ PAY-FILE", {model.reads, nullptr, "PAY-FILE"})`. Its
// type is the text's first word.
statement acting(int level, const std::string& text, const use& link);

}  // namespace qrx::portfolio
