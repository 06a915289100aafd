// The builder stores source files as a language loader would, from a description instead of their
// text. This header is its base, and serves any language:
//
//   source dbd = begin_source(db, "PAYDB.DBD", "DBD");
//   dbkey statement = add_construct(dbd, "DBD", "DBD NAME=PAYDB");
//   dbkey database = declare(dbd, statement, model.IMSDbd, model.UnqualifiedIMSDbd, "PAYDB");
//   add_link(db, dbd.file, model.contains, database);
//   finish_source(dbd);
//
// Every failure is reported as a numbered message, so `kr_max_severity` tells how it went.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/cs_types.h"
#include "loader/construct_store.h"

namespace qrx::portfolio {

// A source file while it is being stored.
struct source {
  cs_handle* db = nullptr;
  dbkey file = 0;
  construct_store store;
  std::int16_t program_code = 0;

  dbkey chain_start = 0;  // the file, or its program
  dbkey chain_end = 0;
  std::int32_t line_count = 0;
  owned_order_list positions = kr_order_new();
  owned_order_list lines = kr_order_new();
};

source begin_source(cs_handle* db, std::string_view name, std::string_view file_type);

// Returns the `SourceFile`.
dbkey finish_source(source& file);

// Stores a construct on the next line, in column 8 and three further for each level.
dbkey add_construct(source& file, std::string_view type_word, std::string_view text, int level = 0);

// Chains an instance of the construct that `add_construct` stored on a line of a copybook.
dbkey add_expansion(source& program, std::int16_t copybook_code, int sequence, std::int32_t line,
                    int level);

// The key of an object that belongs to this load: "NAME program-code file-code".
std::string qualified_key(const source& file, std::string_view name);

// Stores an object under that key, which the construct `declares`. With a twin type it becomes an
// instance of the twin of its name.
dbkey declare(source& file, dbkey construct, entity_type_handle type, entity_type_handle twin_type,
              std::string_view name, byte_view data = {});

// Makes the object an instance of the twin of that name, which is then no longer missing.
void add_instance(cs_handle* db, entity_type_handle twin_type, std::string_view name, dbkey object);

// The record of that key, which is stored if there is none.
dbkey add_record(cs_handle* db, entity_type_handle type, std::string_view key, byte_view data = {});

// Links two records unless they are linked so already.
void add_link(cs_handle* db, dbkey from, relation_type_handle relation, dbkey to);

}  // namespace qrx::portfolio
