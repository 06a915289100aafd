// Record operations that report their failure: one message with the record's type and key and the
// engine's status, at the caller's severity and with the caller's locator. They then give 0, false
// or nothing. A failure to read or write the files is not reported here, but raises the severity
// all the same: the program reports it for the file that it was working on (`database_fault`).
#pragma once

#include <optional>
#include <string_view>

#include "engine/cs_records.h"
#include "engine/cs_types.h"
#include "loader/messages.h"

namespace qrx {

// The one record of a name, which is stored if there is none. These two report nothing.
dbkey find_or_store(cs_handle* db, entity_type_handle type, std::string_view key,
                    byte_view data = {});

// For a record that is expected to be new. It looks first all the same, because a store alone does
// not notice every duplicate.
dbkey store_or_find(cs_handle* db, entity_type_handle type, std::string_view key,
                    byte_view data = {});

dbkey create_checked(cs_handle* db, entity_type_handle type, std::string_view key, byte_view data,
                     severity level, locator where = here());
dbkey find_checked(cs_handle* db, entity_type_handle type, std::string_view key, byte_span data,
                   severity level, locator where = here());
dbkey find_or_create_checked(cs_handle* db, entity_type_handle type, std::string_view key,
                             byte_view data, severity level, locator where = here());
dbkey create_or_find_checked(cs_handle* db, entity_type_handle type, std::string_view key,
                             byte_view data, severity level, locator where = here());

// Reads a record for update. When that fails it reports, and gives what a plain read gives.
std::optional<cs_record> read_checked(cs_handle* db, dbkey record, byte_span data, severity level,
                                      locator where = here());
bool write_checked(cs_handle* db, dbkey record, byte_view data, severity level,
                   locator where = here());

bool relate_checked(cs_handle* db, relation_type_handle relation, dbkey from, dbkey to,
                    severity level, locator where = here());

// The message of `relate_checked`, for a link that has just failed.
void report_relate_failure(cs_handle* db, relation_type_handle relation, dbkey from, dbkey to,
                           severity level, locator where = here());

// Issues `number`, which takes the types and keys of a link's two records and the relation's name,
// and may go on to the engine's status and the locator.
void report_link(cs_handle* db, message number, relation_type_handle relation, dbkey from, dbkey to,
                 severity level, locator where = here());

}  // namespace qrx
