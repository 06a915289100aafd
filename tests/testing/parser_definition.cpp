#include "testing/parser_definition.h"

#include <vector>

namespace qrx::testing {
namespace {

constexpr std::size_t block_size = 1024;

void put_number(std::string& bytes, std::integral auto number) {
  bytes += static_cast<char>(number >> 8);
  bytes += static_cast<char>(number);
}

std::string in_whole_blocks(std::string bytes) {
  bytes.resize((bytes.size() + block_size - 1) / block_size * block_size);
  return bytes;
}

void put_name(std::vector<std::string>& blocks, const token_name& name, int flags) {
  std::string entry;
  put_number(entry, name.value | flags);
  entry += static_cast<char>(name.text.size()) + name.text;
  if (blocks.empty() || blocks.back().size() + entry.size() > block_size) blocks.emplace_back(1, 0);
  ++blocks.back()[0];
  blocks.back() += entry;
}

std::string name_blocks(const grammar_tables& grammar) {
  std::vector<std::string> blocks;
  for (const token_name& name : grammar.token_names) put_name(blocks, name, 0);
  for (const token_name& name : grammar.keywords) put_name(blocks, name, 0x8000);
  std::string bytes;
  for (const std::string& block : blocks) bytes += in_whole_blocks(block);
  return bytes;
}

}  // namespace

// state 0  . list                 state 4  error . SEMICOLON    state 8   error SEMICOLON .
// state 1  list . statement       state 5  begin . list end     state 9   begin list . end
// state 2  list statement .       state 6  embed .              state 10  begin list end .
// state 3  WORD . SEMICOLON       state 7  WORD SEMICOLON .
grammar_tables statement_grammar() {
  using namespace statements;
  constexpr std::int16_t none = -1000;
  return {
      .keywords = {{"end", end}, {"EMBED", embed}, {"begin", begin}},
      .token_names = {{"WORD", word}, {"SEMICOLON", semicolon}},
      .exceptions = {-1, 1, 0, -1, -2, 0},
      .act = {4, 3, 0, 5, 6, 0,       // the shifts of state 1, from the error token on
              4, 3, 0, 5, 6, 10,      // those of state 9
              7, 8,                   // SEMICOLON in states 3 and 4
              1, 2, 0, 0, 0, 0,  9},  // the usual gotos of list and statement; list from state 5
      .pact = {none, 0 - error_token, none, 12 - semicolon, 13 - semicolon, none, none, none, none,
               6 - error_token, none},
      .pgo = {0, 14, 15},
      .r1 = {0, 1, 1, 2, 2, 2, 2},
      .r2 = {0, 0, 2, 2, 2, 3, 1},
      .chk = {none, -1, -2, word, error_token, begin, embed, semicolon, semicolon, -1, end},
      .def = {empty_list, -2, longer_list, 0, 0, empty_list, embed_statement, word_statement,
              error_statement, 0, block_statement},
      .width = 21,
  };
}

std::string parser_definition(const grammar_tables& grammar, const grammar_stamp& stamp) {
  std::string header = "\xCD\x34";
  std::string tables;
  for (const parser_table* table : {&grammar.exceptions, &grammar.act, &grammar.pact, &grammar.pgo,
                                    &grammar.r1, &grammar.r2, &grammar.chk, &grammar.def}) {
    put_number(header, table->size());
    for (const std::int16_t entry : *table) put_number(tables, entry);
    tables = in_whole_blocks(tables);
  }
  put_number(header, grammar.keywords.size() + grammar.token_names.size());
  put_number(header, grammar.keywords.size());
  put_number(header, grammar.token_names.size());
  put_number(header, grammar.width);
  header.append(stamp.begin(), stamp.end());
  return in_whole_blocks(header) + name_blocks(grammar) + tables;
}

}  // namespace qrx::testing
