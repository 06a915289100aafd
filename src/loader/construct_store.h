// Writes what a loader found in a source file into the component database:
//
//   SourceFile     isGranted     FileCode
//   FileType       identifies    SourceFile
//   SourceFile     hasNext       the first Construct, and each Construct the next
//   ConstructType  identifies    Construct
//   LineNo         appearsAs     each Construct that starts on the line
//   Construct      isExpandedTo  its instance in each program that includes it
//
// A load is `store_source_file`; `store_line_number` for each line and `store_construct` for each
// statement; `chain_pending_links`; `store_line_count`. A step that fails is reported as an error,
// and after a fatal message no step does anything.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/cs_types.h"
#include "loader/order_list.h"
#include "support/kr_reader.h"
#include "support/kr_tree.h"

namespace qrx {

// A file whose text has been left for that of a copybook.
struct block_node {
  std::int16_t file_code = 0;
  dbkey last_construct = 0;
};

// The state of one load: of a file, with the copybooks that it includes. It needs no options, and
// must not outlive the database: `construct_store store{.db = db};`
struct construct_store {
  cs_handle* db = nullptr;
  std::int16_t level = 0;      // the loader's to set: the nesting level of the constructs to come
  std::int16_t file_code = 0;  // set by `store_source_file`; keys the lines and the construct types

  // The store's own.
  kr_tree construct_types = kr_tinit();  // key -> dbkey
  block_node context;                    // the file that a program's text now comes from
  std::vector<block_node> enclosing;
  bool first_link_pending = false;
};

// A loader counts the offsets into a file from 1, with 0 for none; records count them from 0.
constexpr std::int32_t stored_offset(std::int32_t offset) { return offset > 0 ? offset - 1 : 0; }

// What `store_source_file` does with a file that is loaded already.
enum class reload { refused, allowed };

struct stored_source_file {
  dbkey record = 0;       // 0 when the file was refused or could not be stored
  bool reloaded = false;  // it was loaded before, and keeps its record and file code
};

// Stores a new `SourceFile`, or takes over a placeholder, and grants it the next file code.
stored_source_file store_source_file(construct_store& store, std::string_view name,
                                     std::string_view file_type, reload again = reload::refused,
                                     std::uint16_t initial_line_count = 0);

// Stores a line of the current file, unless it is there already, and enters it in `lines`. The
// offset is that of its first character.
bool store_line_number(construct_store& store, std::int32_t line, std::int32_t offset,
                       order_list* lines);

// Writes the low 16 bits of the count, or of the input's line counter, into the `SourceFile`.
bool store_line_count(cs_handle* db, std::int32_t line_count, dbkey source_file);
inline bool store_line_count(cs_handle* db, const KR_INPUT& input, dbkey source_file) {
  return store_line_count(db, input.line, source_file);
}

struct construct_descriptor {
  std::string_view type_name;
  std::string_view text;  // a construct without one is not stored

  order_list* positions = nullptr;   // the file's constructs that wait to be chained
  order_list* lines = nullptr;       // from `store_line_number`; lines that are done are dropped
  order_list* expansions = nullptr;  // the instances that wait to be chained

  std::int32_t start_offset = 0;
  std::int32_t end_offset = 0;

  dbkey previous_record = 0;  // what the file's chain hangs from; without it constructs are queued
  dbkey block_record = 0;     // what the last call returned; 0 at first

  std::int16_t file_code = 0;
  std::int16_t included_file_code = 0;  // of the copybook that the text comes from, if any
  std::int16_t program_code = 0;        // 0 outside any program

  std::int32_t line = 0;  // both count from 1
  std::int32_t column = 0;
  std::uint8_t sequence = 0;  // tells apart the expansions of one copybook in one program

  std::int32_t line_start = 0;  // the loader's own
};

// A copybook's text within a program, which has both an included file code and a program code, is
// stored twice: as the copybook's construct, and as an instance without text in the program's
// chain.
enum class construct_kind {
  queued = 0,            // finds or stores them, to be chained later in order of position
  chained = 1,           // stores them and chains them, after those queued at earlier positions
  chained_instance = 2,  // the construct is there already: stores and chains only the instance
  queued_instance = 3,   // likewise, but finds or stores the instance and queues it
};

// Returns the end of the chain, which is the next call's block record: the construct or instance
// that was chained, else the block record given. A list refuses a position that it holds, and the
// one that it chained last. Outside a program the two instance kinds just find the construct.
dbkey store_construct(construct_store& store, const construct_descriptor& construct,
                      construct_kind kind);

}  // namespace qrx
