// The parser-definition file: blocks of 1024 bytes, with 16-bit numbers stored high byte first.
//
//   header   | 0xCD34 | 8 table sizes | names | keywords | token names | width | 4-byte stamp |
//   names    | count | entry | entry | ...        as many blocks as the names need
//   entry    | value, bit 15 for a keyword | length byte | text |
//   tables   512 numbers a block; each table begins a block of its own
#include <algorithm>
#include <cstdio>

#include "platform/dos/stream.h"
#include "support/kr_bytes.h"
#include "support/kr_error.h"
#include "support/kr_parser.h"

namespace qrx {
namespace {

using pdf_block = std::array<std::uint8_t, 1024>;

constexpr std::size_t number_size = 2;
constexpr std::uint16_t pdf_magic = 0xCD34;
constexpr std::uint16_t keyword_bit = 0x8000;

namespace header_at {
constexpr std::size_t magic = 0;
constexpr std::size_t table_sizes = 2;
constexpr std::size_t name_count = 18;
constexpr std::size_t keyword_count = 20;
constexpr std::size_t token_name_count = 22;
constexpr std::size_t width = 24;
constexpr std::size_t stamp = 26;
}  // namespace header_at

constexpr std::array tables_in_file_order = {
    &grammar_tables::exceptions, &grammar_tables::act, &grammar_tables::pact, &grammar_tables::pgo,
    &grammar_tables::r1,         &grammar_tables::r2,  &grammar_tables::chk,  &grammar_tables::def};

std::uint16_t word_at(byte_view bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] << 8 | bytes[offset + 1]);
}

std::int16_t number_at(byte_view bytes, std::size_t offset) {
  return static_cast<std::int16_t>(word_at(bytes, offset));
}

bool read_block(std::FILE* file, pdf_block& block) {
  return std::fread(block.data(), block.size(), 1, file) == 1;
}

void add_name(grammar_tables& grammar, std::uint16_t value, std::string_view text) {
  token_name name{std::string(text), static_cast<std::int16_t>(value & ~keyword_bit)};
  if ((value & keyword_bit) == 0) {
    grammar.token_names.push_back(std::move(name));
  } else {
    grammar.keywords.insert(keyword_place(grammar, text), std::move(name));
  }
}

bool add_names(grammar_tables& grammar, const pdf_block& block) {
  constexpr std::size_t text_at = number_size + 1;
  byte_view rest = byte_view(block).subspan(1);
  for (int count = block[0]; count > 0; --count) {
    if (rest.size() < text_at) return false;
    const std::size_t length = rest[number_size];
    if (rest.size() < text_at + length) return false;
    add_name(grammar, word_at(rest, 0), chars_of(rest.subspan(text_at, length)));
    rest = rest.subspan(text_at + length);
  }
  return true;
}

bool read_names(std::FILE* file, const pdf_block& header, grammar_tables& grammar) {
  const int total = number_at(header, header_at::name_count);
  const auto names_read = [&] {
    return std::ssize(grammar.keywords) + std::ssize(grammar.token_names);
  };
  for (pdf_block block; names_read() < total;) {
    if (!read_block(file, block) || !add_names(grammar, block)) return false;
  }
  return names_read() == total &&
         std::ssize(grammar.keywords) == number_at(header, header_at::keyword_count) &&
         std::ssize(grammar.token_names) == number_at(header, header_at::token_name_count);
}

bool read_table(std::FILE* file, int size, parser_table& table) {
  for (pdf_block block; std::ssize(table) < size;) {
    if (!read_block(file, block)) return false;
    for (std::size_t at = 0; at < block.size() && std::ssize(table) < size; at += number_size) {
      table.push_back(number_at(block, at));
    }
  }
  return size >= 0;
}

bool read_tables(std::FILE* file, const pdf_block& header, grammar_tables& grammar) {
  grammar.width = number_at(header, header_at::width);
  std::size_t size_at = header_at::table_sizes;
  for (const auto table : tables_in_file_order) {
    if (!read_table(file, number_at(header, size_at), grammar.*table)) return false;
    size_at += number_size;
  }
  return true;
}

bool fits_action(const pdf_block& header, KR_PARSER& parser, kr_action action) {
  const grammar_stamp& stamp = parser.action_stamp = {};
  if (action != nullptr) action(&parser, stamp_request);
  return stamp == grammar_stamp{} ||
         std::ranges::equal(stamp, byte_view(header).subspan(header_at::stamp, stamp.size()));
}

}  // namespace

bool kr_load_pdf(std::string_view grammar_name, KR_PARSER& parser, kr_action action) {
  const std::string path = formatted("%sp_%s.pdf", kr_pdf_dir, grammar_name);
  const auto refuse = [&](std::string_view format) {
    print_console(format, {path});
    return false;
  };
  const dos::stream file = dos::open_stream(path, dos::stream_mode::read);
  if (!file) return refuse("Error: Unable to open pdf file \"%s\"\n");
  pdf_block header;
  if (!read_block(file.get(), header)) return refuse("Error: Incorrect pdf file \"%s\"\n");
  if (!fits_action(header, parser, action)) {
    return refuse("Error: Pdf file \"%s\" doesn't match its action file\n");
  }
  grammar_tables grammar;
  if (word_at(header, header_at::magic) != pdf_magic || !read_names(file.get(), header, grammar) ||
      !read_tables(file.get(), header, grammar) || !tables_add_up(grammar)) {
    return refuse("Error: Incorrect Pdf file \"%s\"\n");
  }
  parser.grammar = std::move(grammar);
  return true;
}

}  // namespace qrx
