// A fixture for tests that lay out a few records and links by hand.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine/cs_links.h"
#include "engine/cs_records.h"
#include "repository/component_data.h"
#include "repository/component_model.h"
#include "repository/components.h"
#include "repository/navigation.h"
#include "testing/scratch_repository.h"

namespace qrx::testing {

class small_inventory : public ::testing::Test {
 protected:
  using texts = std::vector<std::string>;

  // A dbkey at which no record lies.
  static constexpr dbkey nowhere = 0x7FFF'FF00;

  // Found or stored.
  dbkey record(entity_type_handle type, std::string_view key, byte_view data = {}) {
    dbkey found = cs_find(db, type, key);
    if (found == 0) found = cs_store(db, type, key, data);
    EXPECT_NE(found, 0U) << key;
    return found;
  }

  // Gives `to`.
  dbkey link(dbkey from, relation_type_handle relation, dbkey to) {
    EXPECT_TRUE(cs_relate(db, relation, from, to)) << relation->name;
    return to;
  }

  dbkey file(std::string_view name, std::string_view code) {
    return link(record(model.FileCode, code), model.isGrantedTo, record(model.SourceFile, name));
  }

  // A program, its twin and its file NAME.CBL. The code is that of the program and of the file.
  dbkey program(const std::string& name, const std::string& code) {
    const dbkey stored = record(model.Program, name + " " + code + " " + code);
    link(file(name + ".CBL", code), model.contains, stored);
    link(stored, model.isGranted, record(model.ProgramCode, code));
    return link(record(model.UnqualifiedProgram, name), model.hasInstances, stored);
  }

  dbkey construct(std::string_view key, const std::string& text) {
    return record(model.Construct, key, encode_construct({.text = text}));
  }

  dbkey missing(entity_type_handle type, std::string_view name) {
    return link(missing_component_mark(db), model.are, record(type, name));
  }

  texts keys(const dbkey_list& records) {
    if (records.failed()) return {"(failed)"};
    texts found;
    for (const dbkey entry : records) found.push_back(read_record_key(db, entry).value_or("?"));
    return found;
  }

  scratch_repository repository;
  cs_handle* db = repository.db();
  const component_model& model = component_schema;
};

}  // namespace qrx::testing
